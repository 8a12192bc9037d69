#!/usr/bin/env bash
# The Windows edition under Wine, from its zip alone, in a fresh Wine prefix
# under Xvfb: the unit tests built for Windows; qmpack.exe builds the sample
# issue byte for byte as the Linux build's qmpack does; the reader started
# with no arguments shows the sound prompt in its window, keys typed there
# choose no sound, the main menu, a section and the closing screen equal the
# simulated PC's screens of the same inputs, the closing screen equals the
# Linux reader's, a key closes it, exit code 0; Ctrl+Break in the window
# stops it (255);
# on a read-only issue folder the menu file is made in
# %LOCALAPPDATA%\Quillmar (and removed at the end); --help is the Windows
# edition's; the manifest declares per-monitor DPI awareness; with standard
# input on NUL or none at all (started as Explorer starts it) the reader rests
# at the prompt; at 200 % its window is 2x; a sound card that does not respond
# says why in the title.
#
#   tests/windows/windows_test.sh WINDOWS-BUILD LINUX-BUILD
#
# Runs in a mount namespace of its own where it can (a read-only bind mount
# stands for a read-only folder, which root would otherwise write into).
set -uo pipefail

WIN=$(cd "$1" && pwd)
LINUX=$(cd "$2" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${QM_WINDOWS_TEST_NS:-}" ] && unshare -m true 2>/dev/null; then
  exec env QM_WINDOWS_TEST_NS=1 unshare -m --propagation private "$0" "$@"
fi

T=$(mktemp -d /tmp/quillmar-windows-test-XXXXXX)
export WINEPREFIX=$T/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
XVFB_PID=
XVFB2_PID=
cleanup() {
  wineserver -k 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "$XVFB2_PID" ] && kill "$XVFB2_PID" 2>/dev/null
  mountpoint -q "$T/ro-issue" 2>/dev/null && umount "$T/ro-issue"
  rm -rf "$T"
}
trap cleanup EXIT

passed=0
failed=0
ok() {
  passed=$((passed + 1))
  echo "ok: $1"
}
not_ok() {
  failed=$((failed + 1))
  echo "FAILED: $1"
}
check() { # what command...
  local what=$1
  shift
  if "$@"; then ok "$what"; else not_ok "$what"; fi
}

ZIP=$(ls "$WIN"/quillmar-*-windows-x64.zip | head -1)
python3 -m zipfile -e "$ZIP" "$T/unzipped"
PKG=$(ls -d "$T"/unzipped/quillmar-*-windows-x64)
echo "package: $(basename "$ZIP") ($(stat -c %s "$ZIP") bytes)"

# A display of our own, and a fresh prefix.
exec 5>"$T/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$T/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$T/display")
start=$(date +%s)
timeout 180 wineboot -i >/dev/null 2>&1
echo "fresh Wine prefix in $(($(date +%s) - start)) s"

# ---- The unit tests built for Windows.
(cd "$LINUX" && timeout 300 wine "$WIN/dist/windows/quillmar_unit_tests.exe" >"$T/unit.txt" 2>&1)
code=$?
tail -n 3 "$T/unit.txt"
check "the unit tests pass under Wine (exit $code)" [ $code = 0 ]

# ---- qmpack.exe builds the sample issue as the Linux build's qmpack does.
(cd "$T" && timeout 300 wine "$PKG/qmpack.exe" build "Z:$SRC/issue" "Z:$T/issue-win" >"$T/qmpack.txt" 2>&1)
code=$?
same=true
for f in "$LINUX"/issue/quillmar.dt? "$LINUX"/issue/*.DAT "$LINUX"/issue/sources.toml; do
  cmp -s "$f" "$T/issue-win/$(basename "$f")" || { same=false; echo "differs: $(basename "$f")"; }
done
[ "$(ls "$T/issue-win" | sort)" = "$(cd "$LINUX/issue" && ls quillmar.dt? *.DAT sources.toml | sort)" ] || same=false
check "qmpack.exe builds the sample issue byte for byte as on Linux (exit $code)" $same

# ---- The zip's licences: a file for each library linked in, and SDL2's
# for each notice of the code it carries.
licensed=true
for name in SDL2 libopenmpt libpng zlib libimagequant tomlplusplus gcc-runtime mingw-w64-runtime fonts; do
  [ -s "$PKG/licenses/$name.txt" ] || { licensed=false; echo "no licence: $name"; }
done
for notice in "src/hidapi" "Sun Microsystems" "SDL_yuv_sw.c" "SDL_qsort.c"; do
  grep -q "$notice" "$PKG/licenses/SDL2.txt" || { licensed=false; echo "SDL2.txt lacks: $notice"; }
done
check "licenses\\ names each library and each notice SDL2 carries" $licensed

# ---- qmpack.exe: its help points to the guide beside it, it has the
# reader's version information, and it makes a web edition from the web
# build beside it (no path of this machine compiled in).
(cd "$T" && timeout 120 wine "$PKG/qmpack.exe" --help >"$T/qmpack-help.txt" 2>&1)
guided() { grep -q "AUTHORING.md, beside qmpack.exe" "$T/qmpack-help.txt" && [ -s "$PKG/AUTHORING.md" ]; }
check "qmpack.exe --help points to AUTHORING.md, which is in the zip" guided
version=$(sed -n 's/^project(Quillmar VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
versioned() { strings -el "$PKG/qmpack.exe" | grep -qx "$version" && strings -el "$PKG/qmpack.exe" | grep -qx "qmpack.exe"; }
check "qmpack.exe carries version information ($version)" versioned
(cd "$T" && timeout 300 wine "$PKG/qmpack.exe" site "Z:$LINUX/issue" "Z:$T/site-win" >"$T/site.txt" 2>&1)
code=$?
check "qmpack.exe site makes a web edition from web\\ beside it (exit $code)" \
  [ $code = 0 -a -s "$T/site-win/quillmar.data.gz" -a -s "$T/site-win/quillmar.wasm" ]

# ---- --help: the Windows edition's own options, one line a paragraph (a
# message box wraps them to its width): no --watch, no Linux clock or
# install, and every line ends a sentence.
(cd "$T" && timeout 60 wine "$PKG/quillmar.exe" --help >"$T/help.txt" 2>&1)
code=$?
help_is_windows() {
  grep -q "the issue folder beside quillmar.exe" "$T/help.txt" &&
    ! grep -qE -- "--watch|CLOCK_MONOTONIC|installed with the reader" "$T/help.txt" &&
    ! tr -d '\r' <"$T/help.txt" | grep -vE '^$|[].]$' | grep -q .
}
check "--help is the Windows edition's, unwrapped (exit $code)" help_is_windows

# ---- The manifest in quillmar.exe's resources: aware of each monitor's scale.
manifest_per_monitor() {
  python3 "$SRC/tests/windows/pe_resource.py" "$PKG/quillmar.exe" 24 1 >"$T/manifest.xml" &&
    python3 - "$T/manifest.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET
found = {e.tag.split("}")[1]: e.text.strip() for e in ET.parse(sys.argv[1]).iter()
         if e.tag.endswith("}dpiAwareness") or e.tag.endswith("}dpiAware")}
sys.exit(0 if found.get("dpiAwareness", "").startswith("PerMonitorV2") and found.get("dpiAware") == "true/pm" else 1)
PY
}
check "quillmar.exe's manifest declares per-monitor DPI awareness" manifest_per_monitor

# The clock at rest in a --timing log: at least two waits for input, and no
# frame presented after the first.
rests() { # timing-file
  local log
  log=$(tr -d '\r' <"$1")
  [ "$(grep -c '^wait ' <<<"$log")" -ge 2 ] &&
    [ -z "$(sed -n '/^wait /,$p' <<<"$log" | grep '^present ')" ]
}

# ---- The simulated PC's screens for the same inputs.
mkdir -p "$T/sim"
cp "$LINUX"/issue/quillmar.dt? "$LINUX"/issue/*.DAT "$T/sim/"
cat >"$T/sim/script.txt" <<'EOF'
shot prompt.png
key 0
wait 240
point 300 152
wait 30
shot main.png
point 300 200
wait 30
click left
wait 60
shot section.png
click right
wait 60
EOF
(cd "$T/sim" && "$LINUX/quillmar-sim" --script script.txt >/dev/null)

# The window's picture (its client area) as PNG.
grab() { import -window "$1" "$2" 2>/dev/null; }
# Pixels that differ between two pictures (at most `limit` in a region).
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Waits up to 30 s until the window's picture equals reference (in the box
# given: WxH+X+Y of the window, and of the reference at +0+0), with at most
# `allowed` pixels apart (the text cursor's blink); keeps the last grab.
wait_equal() { # window reference box refbox allowed name
  local n=0 d=
  for n in $(seq 60); do
    grab "$1" "$T/grab.png"
    if [ -s "$T/grab.png" ]; then
      convert "$T/grab.png" -crop "$3" +repage "$T/grab-crop.png" 2>/dev/null
      convert "$2" -crop "$4" +repage "$T/ref-crop.png" 2>/dev/null
      d=$(differing "$T/grab-crop.png" "$T/ref-crop.png")
      if [ -n "$d" ] && [ "$d" -le "$5" ] 2>/dev/null; then
        cp "$T/grab.png" "$T/$6.png"
        echo "  $6: $d pixels apart"
        return 0
      fi
    fi
    sleep 0.5
  done
  cp "$T/grab.png" "$T/$6.png" 2>/dev/null
  echo "  $6: $d pixels apart after 30 s"
  [ -n "${QM_WINDOWS_SHOTS:-}" ] && cp "$T"/*.png "$QM_WINDOWS_SHOTS/" 2>/dev/null
  return 1
}
window_of() { # pid-file: waits for the reader's window
  local id=
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --name '^Quillmar' 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.25
  done
  return 1
}
wait_exit() { # pid: its exit code, or 124 after 30 s
  for _ in $(seq 120); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.25
  done
  kill "$1" 2>/dev/null
  return 124
}

# The pointer to the menu's first line once the menu has faded in (the
# driver takes the host pointer's motion from then on).
point_at_menu() {
  wait_equal "$W" "$T/sim/main.png" $SCREEN $SCREEN 2000 fading >/dev/null
  sleep 1
  xdotool mousemove --window "$W" 310 160 sleep 0.2 mousemove --window "$W" 300 152
}
# From a section back to the main menu (right button), and from there the
# right button quits.
back_and_quit() {
  xdotool click 3
  point_at_menu
  wait_equal "$W" "$T/sim/main.png" $SCREEN $SCREEN 0 back >/dev/null
  xdotool click 3
}

TEXT_BOX=640x400+0+40
TEXT_REF=640x400+0+0
SCREEN=640x480+0+0

# Waits up to 30 s until a file holds a text, then a moment for the screen.
wait_text() { # file text
  for _ in $(seq 120); do
    grep -q "$2" "$1" 2>/dev/null && { sleep 1; return 0; }
    sleep 0.25
  done
  return 1
}

# ---- The closing screen as the Linux reader shows it (the simulated PC
# ends with the program, before a shot of it can be taken).
mkdir -p "$T/elsewhere"
(cd "$T/elsewhere" && exec "$LINUX/quillmar" "$LINUX/issue" </dev/null >"$T/linux-mirror.txt" 2>/dev/null) &
reader=$!
W=$(window_of) || W=
if [ -n "$W" ]; then
  wait_text "$T/linux-mirror.txt" "Select Sound Card"
  xdotool windowfocus --sync "$W" 2>/dev/null
  xdotool key 0
  wait_equal "$W" "$T/sim/main.png" $SCREEN $SCREEN 100000 linux-main >/dev/null
  sleep 4
  xdotool mousemove --window "$W" 300 152 click 3
  wait_text "$T/linux-mirror.txt" "See you in Issue #2"
  grab "$W" "$T/linux-closing.png"
  xdotool key space
fi
wait_exit $reader >/dev/null

# ---- A session with the zip's reader, started with no arguments from
# another folder: it finds the issue beside it.
(cd "$T/elsewhere" && exec wine "$PKG/quillmar.exe" </dev/null >"$T/mirror.txt" 2>"$T/errors.txt") &
reader=$!
W=$(window_of) || W=
check "the reader's window opens" [ -n "$W" ]
if [ -n "$W" ]; then
  size=$(xdotool getwindowgeometry "$W" | awk '/Geometry/ {print $2}')
  check "the window's client area is 640x480 (1x): $size" [ "$size" = 640x480 ]
  check "the sound prompt in its window, as on the simulated PC" \
    wait_equal "$W" "$T/sim/prompt.png" $TEXT_BOX $TEXT_REF 32 prompt
  xdotool windowfocus --sync "$W" 2>/dev/null
  xdotool key 0
  point_at_menu
  check "keys choose no sound; the main menu equals the simulated PC's, pixel for pixel" \
    wait_equal "$W" "$T/sim/main.png" $SCREEN $SCREEN 0 main
  xdotool mousemove --window "$W" 300 200
  sleep 1
  xdotool click 1
  check "a section opens, as on the simulated PC" wait_equal "$W" "$T/sim/section.png" $SCREEN $SCREEN 0 section
  back_and_quit
  wait_text "$T/mirror.txt" "See you in Issue #2"
  check "quit shows the closing screen, as the Linux reader does" \
    wait_equal "$W" "$T/linux-closing.png" $SCREEN $SCREEN 32 closing
  sleep 0.5
  xdotool key space
fi
wait_exit $reader
code=$?
check "a key closes it: exit code 0 (was $code)" [ $code = 0 ]
mirrored() { grep -q "Select Sound Card" "$T/mirror.txt" && grep -q "See you in Issue #2" "$T/mirror.txt"; }
check "its console mirror has the prompt and the closing screen" mirrored

# ---- Ctrl+Break in the window at the sound prompt: "^C", and after a key
# the exit code 255.
# Standard input on NUL: the reader rests at the prompt once its cursor has
# blinked for 3 s.
(cd "$T/elsewhere" && exec wine "$PKG/quillmar.exe" --timing "Z:$T/break-timing.txt" </dev/null >"$T/break.txt" \
  2>/dev/null) &
reader=$!
W=$(window_of) || W=
if [ -n "$W" ]; then
  wait_text "$T/break.txt" "Select Sound Card"
  sleep 6
  check "with standard input on NUL the reader rests at the prompt" rests "$T/break-timing.txt"
  xdotool windowfocus --sync "$W" 2>/dev/null
  xdotool key ctrl+Pause
  wait_text "$T/break.txt" "\^C"
  xdotool key space
fi
wait_exit $reader
code=$?
check "Ctrl+Break in the window stops the reader with ^C, exit code 255 (was $code)" [ $code = 255 ]

# ---- A read-only issue folder: the menu file goes to the per-user folder.
if [ -n "${QM_WINDOWS_TEST_NS:-}" ]; then
  mkdir -p "$T/ro-issue"
  cp "$PKG"/issue/* "$T/ro-issue/"
  mount --bind "$T/ro-issue" "$T/ro-issue" && mount -o remount,bind,ro "$T/ro-issue"
  local_app=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
  per_user=$(winepath -u "$local_app\\Quillmar" 2>/dev/null)
  (cd "$T/elsewhere" && exec wine "$PKG/quillmar.exe" --exit-at-end "Z:$T/ro-issue" </dev/null >/dev/null 2>"$T/ro-errors.txt") &
  reader=$!
  W=$(window_of) || W=
  if [ -n "$W" ]; then
    wait_equal "$W" "$T/sim/prompt.png" $TEXT_BOX $TEXT_REF 32 ro-prompt >/dev/null
    xdotool windowfocus --sync "$W" 2>/dev/null
    xdotool key 0
    point_at_menu
    wait_equal "$W" "$T/sim/main.png" $SCREEN $SCREEN 0 ro-main >/dev/null
    xdotool mousemove --window "$W" 300 200
    sleep 1
    xdotool click 1
    check "on a read-only issue folder a section opens" wait_equal "$W" "$T/sim/section.png" $SCREEN $SCREEN 0 ro-section
    menu=$(ls "$per_user"/~menu~.tmp.* 2>/dev/null | head -1)
    check "its menu file is in %LOCALAPPDATA%\\Quillmar (${menu:-none})" [ -n "$menu" ]
    back_and_quit
  fi
  wait_exit $reader
  code=$?
  [ $code = 0 ] || tail -n 5 "$T/ro-errors.txt"
  check "the read-only run ends with exit code 0 (was $code) and removes its menu file" \
    [ $code = 0 -a -z "$(ls "$per_user"/~menu~.tmp.* 2>/dev/null)" ]
else
  echo "skipped: the read-only folder (no mount namespace to be had)"
fi

# ---- As Explorer starts it (start: no standard handles at all), on a screen
# of 2560 x 1600 at 200 % (192 dots per inch): the window at twice the
# screen's size, the 100 % look (3 would fit, but is no multiple of the
# screen's scale), and at the prompt the reader rests.
wineserver -k 2>/dev/null
exec 5>"$T/display2"
Xvfb -displayfd 5 -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
XVFB2_PID=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$T/display2" ] && break; sleep 0.1; done
FIRST_DISPLAY=$DISPLAY
export DISPLAY=:$(cat "$T/display2")
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
wineserver -w
(cd "$T/elsewhere" && wine start /unix "$PKG/quillmar.exe" --timing "Z:$T/explorer-timing.txt" >/dev/null 2>&1)
W=$(window_of) || W=
check "started as from Explorer, the window opens" [ -n "$W" ]
if [ -n "$W" ]; then
  size=$(xdotool getwindowgeometry "$W" | awk '/Geometry/ {print $2}')
  check "at 200 % the window is 1280x960 (2x): $size" [ "$size" = 1280x960 ]
  sleep 8
  check "with no standard input at all the reader rests at the prompt" rests "$T/explorer-timing.txt"
  xdotool windowfocus --sync "$W" 2>/dev/null
  xdotool key ctrl+Pause
  sleep 1
  xdotool key space
  for _ in $(seq 40); do xdotool search --onlyvisible --name '^Quillmar' >/dev/null 2>&1 || break; sleep 0.25; done
fi

# ---- A sound card that does not respond (SDL has no such audio driver):
# the design's message, exit code 0, and the reason in the title while the
# last screen waits for a key.
(cd "$T/elsewhere" && SDL_AUDIODRIVER=no-such-driver exec wine "$PKG/quillmar.exe" </dev/null >"$T/nocard.txt" \
  2>/dev/null) &
reader=$!
W=$(window_of) || W=
title=
if [ -n "$W" ]; then
  wait_text "$T/nocard.txt" "Select Sound Card"
  xdotool windowfocus --sync "$W" 2>/dev/null
  xdotool type 5xxx
  for _ in $(seq 80); do
    title=$(xdotool getwindowname "$W" 2>/dev/null)
    case "$title" in *"no sound device"*) break ;; esac
    sleep 0.25
  done
  xdotool key space
fi
wait_exit $reader
code=$?
check "a card that does not respond: its message, exit code 0 (was $code)" \
  [ $code = 0 -a -n "$(grep "Sound device does not respond" "$T/nocard.txt")" ]
says_why() { case "$title" in "Quillmar - no sound device: "*" - press a key to close") return 0 ;; esac; return 1; }
check "and the title says why: $title" says_why
kill "$XVFB2_PID" 2>/dev/null
export DISPLAY=$FIRST_DISPLAY

[ -n "${QM_WINDOWS_SHOTS:-}" ] && cp "$T"/*.png "$QM_WINDOWS_SHOTS/" 2>/dev/null
echo "windows-test: $passed passed, $failed failed"
[ $failed = 0 ]
