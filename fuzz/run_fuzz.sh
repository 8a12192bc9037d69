#!/usr/bin/env bash
# Runs every fuzz target (or those named) for SECONDS, JOBS of them at a time
# (default: the number of processors), and prints the executions per target. The committed seeds in
# fuzz/corpus/<target>/ are read only; what a run learns goes to
# BUILD/fuzz/work/<target>/, findings to BUILD/fuzz/findings/<target>/.
# Exits 1 when any target found a crash, a leak or a hang.
#   fuzz/run_fuzz.sh BUILD SECONDS [TARGET...]
set -u
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:?seconds}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do [ -x "$exe" ] && targets+=("${exe##*/fuzz_}"); done
fi
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets in $build/fuzz" >&2; exit 1; fi

jobs=${JOBS:-$(nproc)}
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a positive number" >&2; exit 1; }

# The longest input each target is given: the lengths its inputs have, so
# that a fault only a long input shows can be found (libFuzzer's default is
# the longest seed, or 4,096 bytes).
max_len() {
  case $1 in
    module) echo 4194305 ;;   # songs up to the sound kit's 4 MB limit, and one byte past it
    weighing) echo 262144 ;;  # XM and IT headers of thousands of patterns
    manifest) echo 65536 ;;   # a manifest of a few kilobytes, with room for long keys and deep headers
    index) echo 65536 ;;      # 66 entries of two 255-byte lines and two numbers: about 35 KB
    layout) echo 16384 ;;     # at most 42 text lines of 258 bytes and 243 number lines: about 12 KB
    picture) echo 307969 ;;   # a picture file of 307,968 bytes, and one byte more
    png) echo 1048576 ;;      # a 640x480 PNG, even one barely compressed
    page) echo 65536 ;;       # an article's records, several pages of them
    driver) echo 4097 ;;      # the kit's 4,096-byte limit, and one byte past it
    *) echo 0 ;;              # libFuzzer's own choice
  esac
}

# Each target's exit code goes to BUILD/fuzz/logs/<target>.rc.
run_one() {
  local t=$1 work="$build/fuzz/work/$1" findings="$build/fuzz/findings/$1"
  mkdir -p "$work" "$findings" "$build/fuzz/logs"
  rm -f "$build/fuzz/logs/$t.rc"
  # Absolute paths: the targets work in a scratch folder of their own.
  # The memory limit stays: an input that makes a parser take gigabytes is a finding.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -max_len="$(max_len "$t")" \
    -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$here/corpus/$t" >"$build/fuzz/logs/$t.log" 2>&1
  echo $? >"$build/fuzz/logs/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

failed=0
printf '%-10s %14s %10s %8s  %s\n' target executions exec/s corpus result
for t in "${targets[@]}"; do
  rc=$(cat "$build/fuzz/logs/$t.rc" 2>/dev/null || echo 1)
  log="$build/fuzz/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  files=$(find "$build/fuzz/work/$t" -type f | wc -l)
  if [ "$rc" -eq 0 ]; then result=ok; else result="FOUND (exit $rc): see $log"; failed=1; fi
  printf '%-10s %14s %10s %8s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$files" "$result"
done
exit $failed
