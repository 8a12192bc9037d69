#!/usr/bin/env bash
# The host reader's CPU time while it idles on its main menu: build/quillmar
# in the sample issue (build/issue) under Xvfb, no sound card chosen, the
# CPU time it uses over SECONDS measured from /proc once the menu is up.
# Prints one line of JSON: {"name": "host_idle", "seconds": S, "cpu_percent": P}.
#   tools/bench/host_idle.sh [BUILD] [SECONDS]
set -eu
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
[ -x "$build/quillmar" ] || { echo "host_idle: no $build/quillmar" >&2; exit 1; }
[ -f "$build/issue/quillmar.dt0" ] || { echo "host_idle: no sample issue in $build/issue" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "host_idle: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/quillmar-idle-XXXXXX)
xvfb_pid="" reader_pid=""
cleanup() {
  set +e
  if [ -n "$reader_pid" ]; then kill "$reader_pid" 2>/dev/null; wait "$reader_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  exec 3>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 4>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "host_idle: Xvfb did not start" >&2; exit 1; }
display=":$(head -1 "$work/display")"

# Keys through a FIFO held open, so that the reader never sees its input end.
cp -r "$build/issue" "$work/issue"
mkfifo "$work/keys"
(cd "$work/issue" && DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec "$build/quillmar" \
   <"$work/keys" >"$work/out.txt" 2>&1) &
reader_pid=$!
exec 3<>"$work/keys"  # read-write: never blocks, whether or not the reader has opened it
sleep 1
printf 0 >&3  # no sound card
sleep 4       # the picture, the fade-in: the main menu is up

ticks() { awk '{print $14 + $15}' "/proc/$reader_pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks)
t0=$(date +%s.%N)
sleep "$seconds"
end=$(ticks)
t1=$(date +%s.%N)
kill -0 "$reader_pid" 2>/dev/null || { echo "host_idle: the reader ended early:" >&2; cat "$work/out.txt" >&2; exit 1; }
awk -v a="$start" -v b="$end" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
  'BEGIN { s = t1 - t0; printf "{\"name\": \"host_idle\", \"seconds\": %.2f, \"cpu_percent\": %.3f}\n", s, 100 * (b - a) / hz / s }'
