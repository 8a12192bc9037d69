#!/usr/bin/env bash
# Runs every fuzz target (or those named) for SECONDS, all at once, one job
# each, and prints the executions per target. The committed seeds in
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

pids=()
for t in "${targets[@]}"; do
  work="$build/fuzz/work/$t" findings="$build/fuzz/findings/$t"
  mkdir -p "$work" "$findings" "$build/fuzz/logs"
  # Absolute paths: the targets work in a scratch folder of their own.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$here/corpus/$t" >"$build/fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-10s %14s %10s %8s  %s\n' target executions exec/s corpus result
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  log="$build/fuzz/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  files=$(find "$build/fuzz/work/$t" -type f | wc -l)
  if [ "$rc" -eq 0 ]; then result=ok; else result="FOUND (exit $rc): see $log"; failed=1; fi
  printf '%-10s %14s %10s %8s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$files" "$result"
done
exit $failed
