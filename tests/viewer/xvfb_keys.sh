#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Both previews under a real X server (Xvfb with openbox), driven by keys as a user drives them:
# the built-in route's preview window and the template viewer of order 1002 (three pages), each
# shown with its thumbnails and continuous pages. End must show another part of the report and
# Home bring back exactly the first view; Ctrl+Plus must change the zoom and Ctrl+0 set it back;
# Ctrl+F, a name and Enter must move the view to the name's page. Screenshots: SHOTS/preview.png
# and SHOTS/viewer.png (for docs/).
#   bash tests/viewer/xvfb_keys.sh BUILD_DIR [SHOTS_DIR]
# Needs: xvfb openbox xdotool imagemagick; exit 77 without them.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:?usage: $0 BUILD_DIR [SHOTS_DIR]}" && pwd)
for tool in Xvfb openbox xdotool import compare iconv; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xvfb openbox xdotool imagemagick)"; exit 77; }
done
. "$SRC/tests/support/xsession.sh"
x_work xvfb-keys
SHOTS=${2:-$WORK}
mkdir -p "$SHOTS"
x_host
host_ini "$WORK/template.ini" YES
host_ini "$WORK/builtin.ini" NO

. "$SRC/tests/support/xdisplay.sh"
start_display || { echo "FAIL: Xvfb with openbox did not start"; exit 1; }
unset QT_QPA_PLATFORM
export OSTRIVAN_DRIVE_C="$WORK/drive_c"

fail=0
# The window below its toolbar (where a text box's blinking cursor would count as a change), once
# the picture holds still; given an earlier shot, first until it differs from that one. No fixed
# waits: a busy machine takes longer, a lost key ends in a failed check after 20 s.
grab() {
  import -window "$WID" "$WORK/$1.full.png"
  convert "$WORK/$1.full.png" -crop +0+40 +repage "$WORK/$1.png"
}
shot() { # name [changed-from]
  local name=$1 from=${2:-} tries=0
  grab "$name"
  if [ -n "$from" ]; then
    while same "$name" "$from" && [ $((tries += 1)) -lt 100 ]; do sleep 0.2; grab "$name"; done
  fi
  cp "$WORK/$name.png" "$WORK/$name.before.png"
  for _ in $(seq 100); do
    sleep 0.2
    grab "$name"
    same "$name" "$name.before" && return 0
    cp "$WORK/$name.png" "$WORK/$name.before.png"
  done
}
same() { [ "$(compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true)" = 0 ]; }
differs() { ! same "$1" "$2"; }
check() { # what, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}

drive() { # name ini
  local name=$1 ini=$2
  "$WORK/host/ostrivan-print" --kind 0 --id 1002 --mode 1 --ini "$ini" \
    --udl "$WORK/drive_c/valmo/orbeck.UDL" >"$WORK/$name.log" 2>&1 &
  local host=$!
  PIDS+=($host)
  WID=""
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --pid "$host" 2>/dev/null || true); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "${WIDTH:-0}" -gt 800 ] && WID=$w
    done
    [ -n "$WID" ] && break
    sleep 0.2
  done
  [ -n "$WID" ] || { echo "FAIL: no $name window appeared"; cat "$WORK/$name.log"; xdotool search --pid "$host" 2>&1; fail=1; return; }
  # The built-in preview opens in normal state; at full size the screenshot shows it all.
  xdotool windowsize "$WID" 1260 760 2>/dev/null || true
  xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID" 2>/dev/null || true
  # Up once a white page shows in the middle of the window.
  for _ in $(seq 100); do
    grab "$name-first"
    mean=$(convert "$WORK/$name-first.png" -gravity center -crop 300x200+0+0 -colorspace Gray -format '%[fx:mean]' info:)
    awk -v m="$mean" 'BEGIN { exit !(m > 0.8) }' && break
    sleep 0.2
  done
  shot "$name-first"
  cp "$WORK/$name-first.full.png" "$SHOTS/$name.png"
  xdotool key --window "$WID" End; shot "$name-end" "$name-first"
  xdotool key --window "$WID" Home; shot "$name-home" "$name-end"
  check "$name: End shows another part of the report" differs "$name-first" "$name-end"
  check "$name: Home brings back the first view" same "$name-first" "$name-home"
  xdotool key --window "$WID" ctrl+plus; shot "$name-zoomed" "$name-home"
  check "$name: Ctrl+Plus zooms" differs "$name-home" "$name-zoomed"
  xdotool key --window "$WID" ctrl+0; shot "$name-actual" "$name-zoomed"
  # Typed through the X server's own keyboard (XTEST) into the focused window, as a keyboard does.
  # xdotool puts each Chinese character on a spare key only while it types it, and a program busy
  # elsewhere may read that key under the old map: the name is typed again then (Ctrl+F selects
  # the search box's text, so the new name replaces what came through).
  for attempt in 1 2 3; do
    xdotool key --window "$WID" ctrl+f
    xdotool type --delay 40 "韩福来"; xdotool key Return; shot "$name-found" "$name-actual"
    same "$name-found" "$name-actual" || break
    echo "$name: the typed name found nothing (attempt $attempt); typing it again"
  done
  check "$name: Ctrl+F, a name and Enter move the view" differs "$name-actual" "$name-found"
  xdotool windowclose "$WID" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$host" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$host" 2>/dev/null && { echo "FAIL: the $name call did not end"; fail=1; }
  [ -n "${KEEP:-}" ] && cp "$WORK"/$name-*.png "$KEEP"/
  return 0
}

drive viewer "$WORK/template.ini"
drive preview "$WORK/builtin.ini"
echo "screenshots: $SHOTS/preview.png $SHOTS/viewer.png"
exit "$fail"
