#!/usr/bin/env bash
# CPU used by the program while it waits for a key: it runs in a tmux pane
# (a private server), and once its main screen is up its CPU time is read
# from /proc over a few seconds, as a share of one core.
#   scripts/bench-idle.sh [PROGRAM] [SECONDS]
set -euo pipefail

program=$(realpath "${1:-build/vextral}")
seconds=${2:-5}
socket="vextral-idle-$$"
work=$(mktemp -d)
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# A settings file, so that the program starts straight on its main screen.
printf '10,9,100,6,888\r\n' >"$work/vextral.dat"
tmux_ new-session -d -x 80 -y 31 -c "$work" "exec '$program' --port=sim"

drawn=no
for _ in $(seq 200); do
  if tmux_ capture-pane -p 2>/dev/null | grep -q tikra; then drawn=yes; break; fi
  sleep 0.05
done
if [[ $drawn != yes ]]; then
  echo "idle: the program did not show its main screen" >&2
  exit 1
fi
pid=$(tmux_ list-panes -F '#{pane_pid}')

# Clock ticks of user and system time, and the scheduler's nanoseconds on a
# CPU over all threads (the finer count of the same thing).
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
ran_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{sum += $1} END {print sum}'; }
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status"; }

ticks0=$(ticks) ns0=$(ran_ns) switches0=$(switches) t0=$(date +%s%N)
sleep "$seconds"
ticks1=$(ticks) ns1=$(ran_ns) switches1=$(switches) t1=$(date +%s%N)

tmux_ send-keys x
hz=$(getconf CLK_TCK)
awk -v dt=$((t1 - t0)) -v dns=$((ns1 - ns0)) -v dticks=$((ticks1 - ticks0)) -v hz="$hz" \
  -v wakes=$((switches1 - switches0)) '
  BEGIN {
    wall = dt / 1e9
    share = 100 * dns / dt
    printf "idle: %.3f %% of a core over %.1f s (goal < 1 %%) %s\n", share, wall, share < 1 ? "ok" : "MISSED"
    printf "      utime+stime %d ticks of 1/%d s (%.2f %%); %.1f wake-ups a second\n",
      dticks, hz, 100 * dticks / hz / wall, wakes / wall
  }'
