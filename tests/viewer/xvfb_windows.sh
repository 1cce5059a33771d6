#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Both previews' windows on the display of the fixture "xdisplay" (Xvfb with openbox), two orders
# in one host call (ostrivan-print --id 1002 --id 1001 --mode 1) as the host previews one after
# the other, driven by the X server's own keyboard and pointer: the built-in route's preview
# moved and resized, closed by Ctrl+W, and the next one opening with that size at that place; the
# template viewer opening maximised, restored (a double click on its title bar), moved and
# resized, closed by Ctrl+W, and the next one maximised again and, restored, at that size and place.
#   bash tests/viewer/xvfb_windows.sh BUILD_DIR
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
. "$SRC/tests/support/xsession.sh"
x_session "${1:-}" xvfb-windows
x_host
host_ini "$WORK/viewer.ini" YES
host_ini "$WORK/preview.ini" NO
export OSTRIVAN_DRIVE_C=$WORK/drive_c
x_home

# The host's large window (a message box would be small), other than the one given.
big_window() { # pid [not]
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    [ "$w" = "${2:-}" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "${WIDTH:-0}" -gt 500 ] && { FOUND=$w; return 0; }
  done
  return 1
}
geometry() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/^ *\(Position\|Geometry\): *\([0-9x,]*\).*/\2/p' | tr '\n' ' '; }
geometry_is() { [ "$(geometry "$1")" = "$2" ]; }
maximised() { # wid: as large as the screen is wide
  local WIDTH
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  [ "${WIDTH:-0}" -ge 1270 ]
}
restore() { # wid, maximised: a double click on its title bar, the screen's top line (openbox restores)
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  point $((X + WIDTH / 2)) 8
  xdotool click --repeat 2 --delay 80 1
}

drive() { # name ini
  local name=$1 host first second kept
  "$WORK/host/ostrivan-print" --kind 0 --id 1002 --id 1001 --mode 1 --ini "$2" \
    --udl "$WORK/drive_c/valmo/orbeck.UDL" >"$WORK/$name.log" 2>&1 &
  host=$!
  PIDS+=("$host")
  until_true big_window "$host" || { echo "FAIL: $name: no window"; cat "$WORK/$name.log"; fail=1; return; }
  first=$FOUND
  if [ "$name" = viewer ]; then
    check "$name: opens maximised" until_true maximised "$first"
    restore "$first"
    check "$name: a double click on its title bar restores it" until_true eval '! maximised "$first"'
  fi
  xdotool windowsize "$first" 1000 700
  xdotool windowmove "$first" 100 120
  sized() { [[ "$(geometry "$first")" == *" 1000x700 " ]] && [[ "$(geometry "$first")" != "0,"* ]]; }
  check "$name: moved and resized" until_true sized
  kept=$(geometry "$first")
  xdotool windowactivate --sync "$first" 2>/dev/null || true
  until_true focused_is "$first" || true
  keys ctrl+w
  until_true big_window "$host" "$first" || { echo "FAIL: $name: Ctrl+W did not close it (no second window)"; fail=1; return; }
  second=$FOUND
  check "$name: Ctrl+W closes it" until_true eval '! xdotool getwindowname "$first" >/dev/null 2>&1 || ! big_window "$host" "$second"'
  if [ "$name" = viewer ]; then
    check "$name: the next one opens maximised" until_true maximised "$second"
    restore "$second"
    check "$name: restored" until_true eval '! maximised "$second"'
  fi
  check "$name: the next one has its size and place ($kept)" until_true geometry_is "$second" "$kept"
  xdotool windowactivate --sync "$second" 2>/dev/null || true
  until_true focused_is "$second" || true
  keys ctrl+w
  check "$name: the call ends with the last window closed" until_true eval '! kill -0 $host 2>/dev/null'
}

drive preview "$WORK/preview.ini"
drive viewer "$WORK/viewer.ini"
exit "$fail"
