#!/usr/bin/env bash
# CPU used and wake-ups of the program while it waits for a key, once its
# main screen is up, over a few seconds: in a tmux pane (a private server),
# headless with its keys from a pipe that stays open, as a service, and in a
# window. The goal is under 1 % of a core and no wake-ups at all.
#   scripts/bench-idle.sh [PROGRAM] [SECONDS]
set -euo pipefail

program=$(realpath "${1:-build-bench/vextral}")
seconds=${2:-5}
socket="vextral-idle-$$"
work=$(mktemp -d)
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
headless_pid=
xvfb_pid=
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  if [[ -n $headless_pid ]]; then kill "$headless_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A settings file, so that the program starts straight on its main screen.
printf '10,9,100,6,888\r\n' >"$work/vextral.dat"

# Prints the CPU share and wake-ups of process $1 over $seconds, as $2.
measure() {
  local pid=$1 label=$2
  # Clock ticks of user and system time, and the scheduler's nanoseconds on
  # a CPU over all threads (the finer count of the same thing); a wake-up is
  # a voluntary context switch, summed over the threads.
  ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
  ran_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{sum += $1} END {print sum}'; }
  switches() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {sum += $2} END {print sum}'; }
  local ticks0 ns0 switches0 t0 ticks1 ns1 switches1 t1
  ticks0=$(ticks) ns0=$(ran_ns) switches0=$(switches) t0=$(date +%s%N)
  sleep "$seconds"
  ticks1=$(ticks) ns1=$(ran_ns) switches1=$(switches) t1=$(date +%s%N)
  awk -v label="$label" -v dt=$((t1 - t0)) -v dns=$((ns1 - ns0)) -v dticks=$((ticks1 - ticks0)) \
    -v hz="$(getconf CLK_TCK)" -v wakes=$((switches1 - switches0)) '
    BEGIN {
      wall = dt / 1e9
      share = 100 * dns / dt
      rate = wakes / wall
      printf "idle, %s: %.3f %% of a core over %.1f s (goal < 1 %%) %s\n", label, share, wall, share < 1 ? "ok" : "MISSED"
      printf "      %.1f wake-ups a second (goal 0) %s; utime+stime %d ticks of 1/%d s (%.2f %%)\n",
        rate, wakes == 0 ? "ok" : "MISSED", dticks, hz, 100 * dticks / hz / wall
    }'
}

# Runs "$@" every 50 ms until it succeeds, for 10 s at the most; false when
# it never did.
eventually() {
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}
shows_main_screen() { tmux_ capture-pane -p 2>/dev/null | grep -q tikra; }
# Nothing to see on a headless run: it is up once it sleeps in its wait.
sleeps_in_poll() { grep -q poll "/proc/$1/wchan" 2>/dev/null; }
# Without a screen each client is one line on standard error.
four_connected() { [[ $(grep -c '^rigctl client .* connected$' "$work/stderr.txt" 2>/dev/null) -ge 4 ]]; }
# Sets port to where the server says it listens, after the words $1.
listening_port() {
  port=$(grep -o "$1 127\.0\.0\.1:[0-9]*" "$work/stderr.txt" 2>/dev/null | head -1 | sed 's/.*://' || true)
  [[ -n $port ]]
}

# The terminal.
tmux_ new-session -d -x 80 -y 31 -c "$work" "exec '$program' --port=sim"
if ! eventually shows_main_screen; then
  echo "idle: the program did not show its main screen" >&2
  exit 1
fi
measure "$(tmux_ list-panes -F '#{pane_pid}')" "terminal"
tmux_ send-keys x

# Headless: keys from a pipe held open by this script, the screen to a file.
mkfifo "$work/keys"
(cd "$work" && exec "$program" --port=sim <"$work/keys" >"$work/screen.txt" 2>"$work/stderr.txt") &
headless_pid=$!
exec 3>"$work/keys"
if ! eventually sleeps_in_poll "$headless_pid"; then
  echo "idle: the headless program never waited" >&2
  exit 1
fi
measure "$headless_pid" "headless"
printf x >&3
exec 3>&-
wait "$headless_pid" || true
headless_pid=

# Headless with the rig-control server and four clients connected that say
# nothing: the server's sockets are in the same wait.
printf '10,9,100,6,888\r\n' >"$work/vextral.dat"
(cd "$work" && exec "$program" --port=sim --listen=127.0.0.1:0 <"$work/keys" >"$work/screen.txt" 2>"$work/stderr.txt") &
headless_pid=$!
exec 3>"$work/keys"
port=
if ! eventually listening_port 'rigctl on'; then
  echo "idle: the server did not say where it listens" >&2
  exit 1
fi
exec 4<>"/dev/tcp/127.0.0.1/$port" 5<>"/dev/tcp/127.0.0.1/$port" 6<>"/dev/tcp/127.0.0.1/$port" 7<>"/dev/tcp/127.0.0.1/$port"
if ! eventually four_connected; then
  echo "idle: the four clients were not all taken" >&2
  exit 1
fi
measure "$headless_pid" "headless, 4 silent clients"
exec 4>&- 5>&- 6>&- 7>&-
printf x >&3
exec 3>&-
wait "$headless_pid" || true
headless_pid=

# The service, as systemd starts it (standard input on /dev/null, no screen),
# with four silent clients: it sleeps on its sockets and the signals alone.
rm -f "$work/vextral.dat"
(cd "$work" && exec "$program" --service --port=sim --listen=127.0.0.1:0 </dev/null >"$work/screen.txt" 2>"$work/stderr.txt") &
headless_pid=$!
port=
if ! eventually listening_port 'listening: rigctl on'; then
  echo "idle: the service did not say where it listens" >&2
  exit 1
fi
exec 4<>"/dev/tcp/127.0.0.1/$port" 5<>"/dev/tcp/127.0.0.1/$port" 6<>"/dev/tcp/127.0.0.1/$port" 7<>"/dev/tcp/127.0.0.1/$port"
if ! eventually four_connected || ! eventually sleeps_in_poll "$headless_pid"; then
  echo "idle: the service did not take the four clients" >&2
  exit 1
fi
measure "$headless_pid" "service, 4 silent clients"
exec 4>&- 5>&- 6>&- 7>&-
kill -TERM "$headless_pid"
wait "$headless_pid" || true
headless_pid=

# The window, on a virtual desktop of its own when Xvfb is there: it sleeps on
# its connection to the desktop, which says nothing while nothing happens.
if ! command -v Xvfb >/dev/null; then
  echo "idle, window: not measured (no Xvfb)"
  exit 0
fi
mkfifo "$work/display"
exec 8<>"$work/display"
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
xvfb_pid=$!
read -r -t 10 display <&8 || { echo "idle, window: Xvfb did not start" >&2; exit 1; }
exec 8>&-
printf '10,9,100,6,888\r\n' >"$work/vextral.dat"
(cd "$work" && DISPLAY=":$display" SDL_AUDIODRIVER=dummy exec "$program" --port=sim --window --listen=127.0.0.1:0 \
  </dev/null >"$work/screen.txt" 2>"$work/stderr.txt") &
headless_pid=$!
if ! eventually sleeps_in_poll "$headless_pid"; then
  echo "idle: the window never waited" >&2
  exit 1
fi
sleep 0.5  # the desktop's first events: mapping, exposure, focus
measure "$headless_pid" "window with --listen"
kill -TERM "$headless_pid"
wait "$headless_pid" || true
headless_pid=
