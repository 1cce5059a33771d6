#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The designer as installed (a staged install of the build), a program of its own on the display of
# the fixture "xdisplay" (Xvfb with openbox), driven by the X server's pointer and keyboard as a
# user drives it: prjsend.rpt opened, its title label picked by a click, moved by the arrow keys,
# Ctrl+Z step by step, moved again, Ctrl+S; the window moved and resized, Ctrl+W; the file reopened, the window
# where it was, the label where it was put; F5 with the values typed in the preview's box, the
# template viewer's first page shown, Ctrl+W closing it; the saved file printed by
# `ostrivan-print --template`, the title 3 mm right and 1 mm down in the PDF (pdftotext -bbox).
# Where to click comes from the designer's screen map (OSTRIVAN_DESIGNER_SCREEN_MAP).
#   bash tests/designer/xvfb_edit.sh BUILD_DIR
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
. "$SRC/tests/support/xsession.sh"
x_session "${1:-}" designer-xvfb
x_designer
cp "$SRC/demo/report/prjsend.rpt" "$WORK/t/prjsend.rpt"
FILE=$WORK/t/prjsend.rpt

label_box() { map_box control QRLabel1; }
moved_right_of() { # "x y w h": the label right of it, nothing else changed
  local a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$(label_box)"
  [ "${b[0]}" -gt "${a[0]}" ] && [ "${b[1]}" = "${a[1]}" ] && [ "${b[2]}" = "${a[2]}" ] && [ "${b[3]}" = "${a[3]}" ]
}

start_designer "$FILE"
must "the designer shows prjsend.rpt" wait_window "prjsend.rpt - 报表设计器"
must "the title label is on the screen map" until_true map_has control QRLabel1
check "a click picks the title label" click_until "picked_is 0.2" control QRLabel1
before=$(label_box)
keys Right
check "an arrow key moves it right" until_true moved_right_of "$before"
check "the title marks the change" until_true has_title "prjsend.rpt* - 报表设计器"
one=$(label_box)
keys Right
check "a second one moves it further" until_true moved_right_of "$one"
keys ctrl+z
check "Ctrl+Z takes the second step back" until_true box_is control QRLabel1 "$one"
keys ctrl+z
check "Ctrl+Z again puts it back" until_true box_is control QRLabel1 "$before"
check "and the title is unmarked" until_true has_title "prjsend.rpt - 报表设计器"
keys Right Right Right Down
check "three right and one down mark the title again" until_true has_title "prjsend.rpt* - 报表设计器"
saved_before=$(changed_at "$FILE")
# Keys are taken in the order typed: the save comes after the last move.
keys ctrl+s
check "Ctrl+S saves: the title is unmarked" until_true has_title "prjsend.rpt - 报表设计器"
file_replaced() { [ "$(changed_at "$FILE")" != "$saved_before" ]; }
check "the file is written" until_true file_replaced
read -r x y <<<"$(python3 -c '
import json, sys
for band in json.load(open(sys.argv[1]))["layout"]["bands"]:
    for c in band.get("controls", []):
        if c["name"] == "QRLabel1": print(c["x"], c["y"])' "$FILE")"
check "the file has the label 3 mm right and 1 mm down (x $x, y $y)" test "$x $y" = "623 31"

# The window's place and size are the user's: moved, resized, closed by Ctrl+W, and so again.
read -r -a w0 <<<"$(map_box widget designerWindow)"
xdotool windowsize "$WID" 1100 760
xdotool windowmove "$WID" 40 60
placed() {
  local b
  read -r -a b <<<"$(map_box widget designerWindow)"
  [ "${b[2]} ${b[3]}" = "1100 760" ] && [ "${b[0]} ${b[1]}" != "${w0[0]} ${w0[1]}" ]
}
check "the window is moved and resized" until_true placed
kept=$(map_box widget designerWindow)
label_kept=$(label_box)
keys ctrl+w
check "Ctrl+W closes the designer" until_true gone "$DPID"

start_designer "$FILE"
must "the file reopens" wait_window "prjsend.rpt - 报表设计器"
check "the window is where it was left, as large ($kept)" until_true box_is widget designerWindow "$kept"
check "the label is where it was put" until_true box_is control QRLabel1 "$label_kept"
check "nothing changed by opening" has_title "prjsend.rpt - 报表设计器"

# F5: the values asked for in a box of their own, then the template viewer, a program of its own.
keys F5
must "F5 asks for the preview's values" wait_window "预览"
keys ctrl+a
typed 1002
keys Return
viewer_window() {
  local child w
  for child in $(cat /proc/"$DPID"/task/*/children 2>/dev/null); do
    for w in $(xdotool search --onlyvisible --pid "$child" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "${WIDTH:-0}" -gt 600 ] && { VIEWER=$child; VWID=$w; return 0; }
    done
  done
  return 1
}
must "the template viewer opens" until_true viewer_window
# Up once its first page shows: white in the middle of the window.
page_shown() {
  import -window "$VWID" "$WORK/viewer.png" 2>/dev/null &&
    awk -v m="$(convert "$WORK/viewer.png" -gravity center -crop 200x200+0+0 -colorspace Gray -format '%[fx:mean]' info:)" \
      'BEGIN { exit !(m > 0.8) }'
}
check "its first page shows" until_true page_shown
xdotool windowactivate --sync "$VWID" 2>/dev/null || true
until_true focused_is "$VWID" || true
keys ctrl+w
check "Ctrl+W closes the viewer" until_true gone "$VIEWER"
wait_window "prjsend.rpt - 报表设计器" >/dev/null
keys ctrl+w
check "the designer closes without asking (nothing changed)" until_true gone "$DPID"

# The saved file as the template route prints it.
"$PRINT" --template "$FILE" --udl "$UDL" --id 1001 --output "$WORK/saved.pdf" >"$WORK/print.log" 2>&1 ||
  { echo "FAIL: ostrivan-print --template on the saved file"; cat "$WORK/print.log"; exit 1; }
"$PRINT" --template "$SRC/demo/report/prjsend.rpt" --udl "$UDL" --id 1001 --output "$WORK/original.pdf" >>"$WORK/print.log" 2>&1
title_at() { pdftotext -bbox "$1" - | awk -F'"' '/>维修派工单</ { print $2, $4; exit }'; }
read -r x0 y0 <<<"$(title_at "$WORK/original.pdf")"
read -r x1 y1 <<<"$(title_at "$WORK/saved.pdf")"
check "the saved file prints its title 3 mm right, 1 mm down ($x0,$y0 -> $x1,$y1 pt)" \
  awk -v a="$x0" -v b="$y0" -v c="$x1" -v d="$y1" 'BEGIN { dx = c - a - 8.504; dy = d - b - 2.835; exit !(a != "" && dx * dx < 0.04 && dy * dy < 0.04) }'
exit "$fail"
