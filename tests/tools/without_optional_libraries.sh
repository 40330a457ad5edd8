#!/usr/bin/env bash
# Builds the program as on a machine without SDL2, libftdi1 and libsystemd:
# configured in a build directory of its own with pkg-config unable to find
# them, then checks that the build has no window module and no FTDI code,
# that --window says so and goes on to the terminal, and that the systemd
# unit it installs does not wait for a readiness message the program cannot
# send.
#   without_optional_libraries.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1
build=$2
rm -rf "$build"
mkdir -p "$build/pkgconfig" "$build/run"

# Every pkg-config file of the system except SDL2's, libftdi1's and
# libsystemd's.
IFS=: read -ra pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
  [[ -d $dir ]] || continue
  for pc in "$dir"/*.pc; do
    case $(basename "$pc") in
      sdl2.pc | libftdi1.pc | libsystemd.pc) ;;
      *) [[ -e $pc ]] && ln -sf "$pc" "$build/pkgconfig/" ;;
    esac
  done
done
export PKG_CONFIG_LIBDIR=$build/pkgconfig PKG_CONFIG_PATH=

fail() {
  echo "build without optional libraries: $*" >&2
  exit 1
}

cmake -S "$source_dir" -B "$build/tree" -G Ninja -DVEXTRAL_TESTS=OFF -DVEXTRAL_BENCH=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; fail "configure failed"; }
grep -q "Building without the window display" "$build/configure.log" ||
  { cat "$build/configure.log"; fail "configure did not choose the build without the window"; }
grep -q "Building without the FTDI adapter port" "$build/configure.log" ||
  { cat "$build/configure.log"; fail "configure did not choose the build without FTDI adapters"; }
grep -q "Building without libsystemd" "$build/configure.log" ||
  { cat "$build/configure.log"; fail "configure did not choose the build without libsystemd"; }
cmake --build "$build/tree" --target vextral -j 4 >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; fail "the program did not build"; }
cmake --build "$build/tree" --target help | grep -q "vextral-window" &&
  fail "a window module is still among the targets"
grep -qE "ftdi_port\.cpp|libftdi1\.so|-lftdi1" "$build/tree/build.ninja" && fail "libftdi or the FTDI back end is still in the build"

program=$build/tree/vextral
"$program" --version | grep -q "^vextral " || fail "--version does not answer"
# No terminal here: the program says why there is no window and goes on
# without one. The simulated port keeps any real port out of reach.
(cd "$build/run" && timeout 20 "$program" --window --port=sim </dev/null >"$build/stdout" 2>"$build/stderr") || true
grep -q "^vextral: no window: this build has no window display;" "$build/stderr" ||
  { cat "$build/stderr"; fail "--window does not say that this build has no window"; }
# --port=ftdi is refused with the reason, and the program runs on.
(cd "$build/run" && printf '\rx' | timeout 20 "$program" --port=ftdi >"$build/stdout" 2>"$build/stderr") ||
  { cat "$build/stderr"; fail "--port=ftdi did not run on"; }
grep -qx "FTDI adapter refused: this build has no FTDI support (libftdi)" "$build/stderr" ||
  { cat "$build/stderr"; fail "--port=ftdi does not say that this build has no FTDI support"; }
cmake --install "$build/tree" --prefix "$build/installed" >"$build/install.log" 2>&1 ||
  { cat "$build/install.log"; fail "the install failed"; }
grep -qx "Type=exec" "$build/installed/lib/systemd/system/vextral.service" ||
  fail "the unit waits for a readiness message that this build cannot send"
echo "build without optional libraries: built, no window module, no FTDI, --window and --port=ftdi say so," \
  "the unit does not wait for readiness"
