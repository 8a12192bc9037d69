#!/bin/bash
# `make run` builds only what it runs: every build step it would take (make
# -n, nothing done) names its targets, and only the reader, qmpack and the
# sample issue among them.
set -u
source_dir=$1
steps=$(make -n -s -C "$source_dir" run BUILD=/nonexistent/quillmar-build JOBS=1 2>&1 | grep -E '^cmake --build')
if [ -z "$steps" ]; then
  echo "make -n run takes no build step"
  exit 1
fi
status=0
while read -r step; do
  targets=${step#*--target}
  if [ "$targets" = "$step" ]; then
    echo "builds everything: $step"
    status=1
    continue
  fi
  for target in $targets; do
    case $target in
      quillmar | qmpack | sample_issue) ;;
      *) echo "builds $target: $step"; status=1 ;;
    esac
  done
done <<< "$steps"
exit $status
