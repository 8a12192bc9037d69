#!/usr/bin/env bash
# The editions as readers get them. qmpack publish of tests/issue2 with the
# build trees' readers (the Windows one where make windows built it) writes
# every edition and SHA256SUMS that sha256sum -c accepts; the Linux tarball's
# reader, unpacked in a fresh folder and started from another, reaches issue
# 2's main menu under Xvfb with its own libraries (LD_LIBRARY_PATH unset,
# the source and build trees hidden); the web edition shows issue 2's menu
# in headless Chromium; the zip's reader under Wine opens issue 2's main
# menu. Then make package's Debian package passes lintian with no error, and
# its reader, unpacked with dpkg-deb -x into a folder, and the sample
# issue's tarball's reader reach the main menu the same way.
#
#   tests/publish/publish_test.sh LINUX-BUILD WEB-SITE [WINDOWS-BUILD]
set -uo pipefail

LINUX=$(cd "$1" && pwd)
SITE=$(cd "$2" && pwd)
WIN=
[ -n "${3:-}" ] && WIN=$(cd "$3" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
T=$(mktemp -d /tmp/quillmar-publish-test-XXXXXX)
export WINEPREFIX=$T/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
XVFB_PID=
cleanup() {
  [ -n "$WIN" ] && wineserver -k 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

passed=0
failed=0
check() { # what command...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

exec 5>"$T/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$T/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$T/display")
mkdir -p "$T/elsewhere"

# Starts a reader (the command after the name) with no issue named, from a
# folder of its own, answers the sound prompt in its window and waits for
# the main menu; writes the window's title and where SDL2 and libopenmpt
# were loaded from to $T/NAME.result. Where a mount namespace can be had,
# the source tree and the build tree are out of reach (an empty tmpfs over
# each) and LD_LIBRARY_PATH is unset.
drive() {
  local name=$1
  shift
  local hide="mount -t tmpfs tmpfs '$SRC' &&"
  case $LINUX/ in "$SRC"/*) ;; *) hide="$hide mount -t tmpfs tmpfs '$LINUX' &&" ;; esac
  local script="cd '$T/elsewhere' || exit 1
env -u LD_LIBRARY_PATH SDL_AUDIODRIVER=dummy $(printf "'%s' " "$@") </dev/null >'$T/$name.out' 2>'$T/$name.err' &
pid=\$!
w=
for i in \$(seq 100); do w=\$(xdotool search --onlyvisible --name '^Quillmar' 2>/dev/null | head -1); [ -n \"\$w\" ] && break; sleep 0.2; done
[ -n \"\$w\" ] && sleep 1 && xdotool key --window \"\$w\" 0
title=
for i in \$(seq 100); do title=\$(xdotool getwindowname \"\$w\" 2>/dev/null); case \$title in *'Main Menu'*) break;; esac; sleep 0.2; done
echo \"title=\$title\" >'$T/$name.result'
grep -E 'libSDL2|libopenmpt' /proc/\$pid/maps | awk '{print \"lib=\" \$6}' | sort -u >>'$T/$name.result'
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null; true"
  if unshare -m true 2>/dev/null; then
    unshare -m --propagation private bash -c "$hide $script"
  else
    echo "  (no mount namespace: the trees stay in reach)"
    bash -c "$script"
  fi
}
title_is() { grep -qx "title=$2" "$T/$1.result" || { cat "$T/$1.result" "$T/$1.err" 2>/dev/null | head -5; false; }; }
# Every library SDL2 and libopenmpt were loaded from lies under prefix.
libraries_from() {
  local lines
  lines=$(grep '^lib=' "$T/$1.result")
  [ -n "$lines" ] && ! grep '^lib=' "$T/$1.result" | grep -v "^lib=$2" || { echo "$lines"; false; }
}

# ---- qmpack publish of issue 2.
OUT=$T/out
N=lighthouse-review-2
args=(--linux "$LINUX/dist/linux" --web "$SITE")
[ -n "$WIN" ] && args+=(--windows "$WIN/reader")
"$LINUX/qmpack" publish "$SRC/tests/issue2" "$OUT" "${args[@]}" >"$T/publish.txt" 2>&1
code=$?
cat "$T/publish.txt"
written() {
  local f
  for f in "$N-linux-x86_64.tar.gz" "$N-web/index.html" "$N-web.zip" "$N-html/index.html" "$N-text.zip" SHA256SUMS \
    RELEASE.txt ${WIN:+"$N-windows-x64.zip"}; do
    [ -s "$OUT/$f" ] || { echo "missing: $f"; return 1; }
  done
}
check "qmpack publish writes every edition (exit $code)" written
check "sha256sum -c accepts its SHA256SUMS" bash -c "cd '$OUT' && sha256sum --quiet -c SHA256SUMS"

# ---- The tarball's reader, unpacked in a fresh folder.
mkdir -p "$T/fresh"
tar -C "$T/fresh" -xzf "$OUT/$N-linux-x86_64.tar.gz"
drive tarball "$T/fresh/$N-linux-x86_64/quillmar"
check "the tarball's reader opens issue 2's main menu" title_is tarball "Lighthouse Review #2 - Main Menu"
check "with the libraries beside it" libraries_from tarball "$T/fresh/$N-linux-x86_64/lib/"

# ---- The web edition in headless Chromium.
node "$SRC/tests/publish/web_menu.mjs" "$OUT/$N-web" "Welcome Aboard" >"$T/web.txt" 2>&1
code=$?
cat "$T/web.txt"
check "the web edition shows issue 2's menu, its page named after the issue (exit $code)" \
  [ $code = 0 -a "$(sed -n 2p "$T/web.txt")" = "Lighthouse Review #2" ]

# ---- The Windows zip's reader under Wine, started with no arguments.
if [ -n "$WIN" ] && command -v wine >/dev/null; then
  python3 -m zipfile -e "$OUT/$N-windows-x64.zip" "$T/unzipped"
  timeout 180 wineboot -i >/dev/null 2>&1
  (cd "$T/elsewhere" && exec wine "$T/unzipped/$N-windows-x64/quillmar.exe" </dev/null >/dev/null 2>"$T/wine.err") &
  reader=$!
  w=
  for _ in $(seq 240); do
    w=$(xdotool search --onlyvisible --name '^Quillmar' 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.25
  done
  title=
  if [ -n "$w" ]; then
    sleep 1
    xdotool windowfocus --sync "$w" 2>/dev/null
    xdotool key 0
    for _ in $(seq 120); do
      title=$(xdotool getwindowname "$w" 2>/dev/null)
      case $title in *"Main Menu"*) break ;; esac
      sleep 0.25
    done
  fi
  kill $reader 2>/dev/null
  wineserver -k 2>/dev/null
  check "the zip's reader under Wine opens issue 2's main menu (title: $title)" \
    [ "$title" = "Lighthouse Review #2 - Main Menu" ]
else
  echo "skipped: the Windows zip under Wine (no Windows build or no Wine)"
fi

# ---- make package: the Debian package and the sample issue's tarball.
DEB=$(ls "$LINUX"/packages/quillmar_*_amd64.deb 2>/dev/null | head -1)
TARBALL=$(ls "$LINUX"/packages/quillmar-*-linux-x86_64.tar.gz 2>/dev/null | head -1)
if [ -n "$DEB" ] && [ -n "$TARBALL" ]; then
  if command -v lintian >/dev/null; then
    lintian --fail-on error "$DEB" >"$T/lintian.txt" 2>&1
    code=$?
    grep -E '^[EW]:' "$T/lintian.txt"
    check "lintian finds no error in $(basename "$DEB") (exit $code)" [ $code = 0 ]
  else
    echo "skipped: lintian (make deps installs it)"
  fi
  dpkg-deb -x "$DEB" "$T/root"
  drive deb "$T/root/usr/bin/quillmar"
  check "the unpacked package's reader reaches the main menu" title_is deb "Quillmar Issue #1 - Main Menu"
  mkdir -p "$T/sample"
  tar -C "$T/sample" -xzf "$TARBALL"
  top=$(basename "$TARBALL" .tar.gz)
  drive sample "$T/sample/$top/quillmar"
  check "the sample issue's tarball's reader reaches the main menu" title_is sample "Quillmar Issue #1 - Main Menu"
  check "with the libraries beside it" libraries_from sample "$T/sample/$top/lib/"
else
  echo "skipped: make package's files (no $LINUX/packages/quillmar_*.deb and tarball: make package makes them)"
fi

echo "publish-test: $passed passed, $failed failed"
[ $failed = 0 ]
