#!/usr/bin/env bash
# The random-session test at a scale: SESSIONS sessions of FRAMES frames or
# more, half in the plain build and half under the sanitizers, each half
# spread over JOBS processes with seeds of their own (from 100000 on, apart
# from the test's). Prints the sessions, frames and outcomes; exits 1 when a
# session failed.
#   tools/soak/soak.sh BUILD ASAN-BUILD SESSIONS FRAMES JOBS
set -u
builds=("${1:?build}" "${2:?the sanitizers build}")
sessions=${3:?sessions}
frames=${4:?frames}
jobs=${5:-4}
logs=$(mktemp -d /tmp/quillmar-soak-XXXXXX)
start=$(date +%s)
half=$(((sessions + 1) / 2))
pids=()
seed=100000
for i in 0 1; do
  b=${builds[$i]}
  left=$half
  for ((shard = 0; shard < jobs && left > 0; shard++)); do
    count=$(((left + jobs - shard - 1) / (jobs - shard)))
    log="$logs/$i-$shard.log"
    QM_SESSIONS=$count QM_SESSION_FRAMES=$frames QM_FIRST_SEED=$seed \
      "$b/tests/quillmar_e2e_tests" --gtest_filter=RandomSessions.NoneCrashesHangsLeavesATrailOrAFileBehind \
      >"$log" 2>&1 &
    pids+=($!)
    seed=$((seed + count))
    left=$((left - count))
  done
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

printf '%-12s %9s %12s  %s\n' build sessions frames outcomes
for i in 0 1; do
  name=$(basename "${builds[$i]}")
  cat "$logs/$i"-*.log | awk -v name="$name" '
    /^sessions: / { s += $2; f += $4 }
    /^exit code / { sub(":", "", $3); c[$3] += $4 }
    END {
      out = ""
      for (k = 0; k < 256; k++) if (k in c) out = out sprintf("exit %d: %d  ", k, c[k])
      printf "%-12s %9d %12d  %s\n", name, s, f, out
    }'
done
grep -h -E "^\[  FAILED  \]|Failure" "$logs"/*.log | sort -u | head -20
echo "time: $(( $(date +%s) - start )) s; logs in $logs"
[ "$failed" -eq 0 ] && echo "result: every session ended as it should" || echo "result: FAILED"
exit $failed
