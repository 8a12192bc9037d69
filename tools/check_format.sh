#!/usr/bin/env bash
# The C++ tree as .clang-format lays it out: lists every file clang-format
# would change and exits 1 when there is one. `make format` fixes them.
#   tools/check_format.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$format" >/dev/null; then
  echo "check_format: $format not found (make deps installs it)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi
# clang-format names each file it would change ("code should be
# clang-formatted"); several at a time.
bad=$( (printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 8 "$format" --dry-run -Werror 2>&1 || true) |
      sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "$bad" | sed 's/^/not formatted: /'
fi
if [ -n "$bad" ]; then
  echo "run 'make format' to lay them out as .clang-format says" >&2
  exit 1
fi
echo "${#files[@]} files formatted"
