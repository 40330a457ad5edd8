#!/usr/bin/env bash
# Installs a build into a prefix of its own, as make install PREFIX=... does,
# and checks the systemd unit it installed: in the prefix's unit directory,
# ExecStart at the installed program, the service type the build supports,
# and systemd-analyze verify content with it (the man page it names found in
# the same prefix).
#   service_unit.sh BUILD_DIR WORK_DIR
set -euo pipefail

build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix=$work/usr

fail() {
  echo "service unit: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the install failed"; }
unit=$prefix/lib/systemd/system/vextral.service
[[ -f $unit ]] || fail "no unit in $prefix/lib/systemd/system"

grep -qx "ExecStart=$prefix/bin/vextral --service --listen" "$unit" ||
  { grep -n ExecStart "$unit" >&2; fail "ExecStart does not start the installed program"; }
[[ -x $prefix/bin/vextral ]] || fail "the program the unit starts is not installed"
# The tests are built with libsystemd, so the service says when it is ready.
grep -qx "Type=notify" "$unit" || fail "the unit does not wait for the service to say it is ready"

MANPATH=$prefix/share/man systemd-analyze verify "$unit" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "systemd-analyze verify refuses the unit"; }
# verify says what it dislikes and still succeeds for some of it.
[[ ! -s $work/verify.log ]] || { cat "$work/verify.log"; fail "systemd-analyze verify has remarks"; }
echo "service unit: installed at $unit, verified"
