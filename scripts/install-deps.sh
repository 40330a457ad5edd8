#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, by group:
#   run    building and running the program (make, make run, make install)
#   test   the tests, the sanitizers and the fuzzers (make test)
#   bench  the benchmarks (make bench)
# Each group includes the run group. As root it installs what is missing;
# otherwise it prints the exact command and fails.
#   scripts/install-deps.sh [run|test|bench]...
set -euo pipefail

run=(
  g++ cmake ninja-build pkg-config make
  libncurses-dev
  # The window display (--window) and the console font it reads.
  libsdl2-dev libx11-dev zlib1g-dev console-data
  # FTDI USB adapters as the port (--port=ftdi).
  libftdi1-dev
  # The service tells systemd when it is ready (optional: it builds without).
  libsystemd-dev
)
test=(
  libgtest-dev libgmock-dev
  # Sanitizer and libFuzzer runtimes for clang (the fuzz build).
  clang libclang-rt-14-dev
  # Terminals and a desktop for the end-to-end tests.
  tmux ncurses-term xvfb xdotool x11-apps
  # Hamlib's rigctl and rigctld, real peers of the remote control.
  libhamlib-utils
  # sigrok's decoder reads the port traces back.
  sigrok-cli
  # System-call fault injection for the save and port tests.
  strace
  # systemd-analyze checks the unit, and man finds the page it names.
  systemd man-db
)
bench=(
  libbenchmark-dev
  # The idle script's terminal, and a rigctl client for the remote benchmark.
  tmux libhamlib-utils
)

packages=("${run[@]}")
for group in "$@"; do
  case $group in
    run) ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *) echo "install-deps.sh: no package group '$group' (run, test, bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0
# A package named in two groups is installed once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
