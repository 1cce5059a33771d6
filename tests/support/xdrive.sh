# SPDX-License-Identifier: Apache-2.0
# Driving a program's windows from outside by the X server's own input (XTEST: the pointer and the
# keyboard a user has), for the scripts under the fixture "xdisplay". Sourced; the caller has
# exported DISPLAY and, for the designer, MAP (the file its OSTRIVAN_DESIGNER_SCREEN_MAP names).
# Every wait polls what can be seen (a window's title, the screen map, a file) and gives up after
# $PATIENCE seconds (60 unless set): a loaded machine only takes longer, no step waits a fixed time.
PATIENCE=${PATIENCE:-60}
# xdotool reads and matches titles in the locale's encoding: Chinese ones need UTF-8 (C.UTF-8 is
# always there on Debian).
export LC_ALL=C.UTF-8
# The programs go to this display alone: not to a Wayland desktop the caller runs in, not offscreen.
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# until_true COMMAND...: true once COMMAND is (polled every 0.05 s), false after $PATIENCE s.
until_true() {
  local end=$((SECONDS + PATIENCE))
  while ! "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# The windows of the display whose title is TITLE exactly (none: empty).
titled() { xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$" 2>/dev/null; }
has_title() { [ -n "$(titled "$1")" ]; }
# wait_window TITLE: WID set to the window shown with that title, activated (the keyboard's focus);
# with a screen map, once the map shows it active too: placed by the window manager, so the
# places the map gives are where the window is.
wait_window() {
  until_true has_title "$1" || { echo "FAIL: no window titled '$1'; shown: $(shown_titles)"; return 1; }
  WID=$(titled "$1" | head -n1)
  xdotool windowactivate --sync "$WID" 2>/dev/null || xdotool windowfocus --sync "$WID" 2>/dev/null || true
  until_true focused_is "$WID" || echo "note: window $WID has no focus"
  [ -z "${MAP:-}" ] || until_true map_active "$1" || echo "note: the screen map does not show '$1' active"
}
map_active() { awk -F'\t' -v t="$1" '$1 == "window" && $2 == t && $3 == "*" { f = 1 } END { exit !f }' "$MAP" 2>/dev/null; }
focused_is() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] || [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
shown_titles() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do printf "'%s' " "$(xdotool getwindowname "$w")"; done
}

# The screen map's box of a line: map_box KIND NAME -> "x y w h" (KIND control: NAME its name).
map_box() {
  [ -f "$MAP" ] || return 1
  if [ "$1" = control ] || [ "$1" = band ]; then
    awk -F'\t' -v k="$1" -v n="$2" '$1 == k && $3 == n { print $4, $5, $6, $7; f = 1; exit } END { exit !f }' "$MAP"
  elif [ "$1" = row ]; then  # row VIEW TEXT
    awk -F'\t' -v v="$2" -v t="$3" '$1 == "row" && $2 == v && $3 == t { print $4, $5, $6, $7; f = 1; exit } END { exit !f }' "$MAP"
  else
    awk -F'\t' -v k="$1" -v n="$2" '$1 == k && $2 == n { print $3, $4, $5, $6; f = 1; exit } END { exit !f }' "$MAP"
  fi
}
# The map's picked line: "0.2" (band.control of each picked, blank-separated).
map_picked() { awk -F'\t' '$1 == "picked" { $1 = ""; sub(/^ /, ""); print; exit }' "$MAP" 2>/dev/null; }
picked_is() { [ "$(map_picked)" = "$1" ]; }
map_has() { map_box "$@" >/dev/null 2>&1; }
# box_is KIND NAME "x y w h": the map shows that box now.
box_is() { [ "$(map_box "$1" "$2" 2>/dev/null)" = "$3" ]; }

# point X Y: the pointer moved there, once it is there (xdotool's --sync would wait for a motion
# that never comes when the pointer is there already).
point() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell 2>/dev/null)"
  [ "${X:-}" = "$1" ] && [ "${Y:-}" = "$2" ] && return 0
  xdotool mousemove --sync "$1" "$2"
}

# click_in KIND NAME (row: row VIEW TEXT): the pointer moved to the middle of the box, a click.
click_in() {
  local b
  until_true map_has "$@" || { echo "FAIL: '$*' is not on the screen map"; return 1; }
  read -r -a b <<<"$(map_box "$@")"
  point $((b[0] + b[2] / 2)) $((b[1] + b[3] / 2))
  xdotool click 1
}
# click_until CHECK KIND NAME: a click in the box the map gives until CHECK (a command) holds,
# clicked again a moment later with the box the map gives then (a window the window manager moved
# after the map was written): only for a click that may be repeated, such as picking a control.
click_until() {
  local check=$1 b end=$((SECONDS + PATIENCE)) i
  shift
  while [ "$SECONDS" -lt "$end" ]; do
    read -r -a b <<<"$(map_box "$@")"
    [ ${#b[@]} -eq 4 ] && point $((b[0] + b[2] / 2)) $((b[1] + b[3] / 2)) && xdotool click 1
    for i in $(seq 40); do
      eval "$check" && return 0
      sleep 0.05
    done
  done
  return 1
}

# drag PID X1 Y1 X2 Y2: the left button pressed at one point, moved a little and held until the
# program PID shows its drag's picture (a window of its own that follows the pointer: the drag has
# begun), then moved to the other point and held until the picture is there, released.
drag() {
  local pid=$1 x1=$2 y1=$3 x2=$4 y2=$5 i steps=10 shown stir
  shown=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort)
  point "$x1" "$y1"
  xdotool mousedown 1
  for i in 1 2 3 4 5 6; do point $((x1 + 4 * i)) "$y1"; done
  DRAGGED=""
  # The pointer stirred a pixel meanwhile, as a hand does: the drag may wait for a motion.
  stir=0
  picture() {
    DRAGGED=$(comm -13 <(printf '%s\n' "$shown") <(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort) | head -n1)
    [ -n "$DRAGGED" ] && return 0
    stir=$((1 - stir))
    point $((x1 + 24 + stir)) "$y1"
    return 1
  }
  until_true picture || echo "note: no drag picture came up"
  for i in $(seq $steps); do
    point $((x1 + 24 + (x2 - x1 - 24) * i / steps)) $((y1 + (y2 - y1) * i / steps))
  done
  # The picture follows the pointer from a little offset: near the end point, the program has
  # taken the last motion.
  near() {
    local X Y WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$DRAGGED" 2>/dev/null)" || return 1
    [ $((X - x2)) -lt 80 ] && [ $((x2 - X)) -lt 80 ] && [ $((Y - y2)) -lt 80 ] && [ $((y2 - Y)) -lt 80 ]
  }
  [ -z "$DRAGGED" ] || until_true near || echo "note: the drag picture did not follow to $x2,$y2"
  xdotool mouseup 1
}
# keys KEY...: pressed on the window with the focus, as the keyboard would.
keys() { xdotool key --delay 30 "$@"; }
# typed TEXT: ASCII typed on the window with the focus.
typed() { xdotool type --delay 20 "$1"; }

# A file's inode and change time to the nanosecond (a file replaced by renaming changes both; none: empty).
changed_at() { stat -c "%i %y" "$1" 2>/dev/null; }
# The check box of a row: row_tick VIEW TEXT -> checked, unchecked (or nothing).
row_tick() { awk -F'\t' -v v="$1" -v t="$2" '$1 == "row" && $2 == v && $3 == t { print $8; exit }' "$MAP" 2>/dev/null; }
row_ticked_is() { [ "$(row_tick "$1" "$2")" = "$3" ]; }
# The name of the control at BAND.INDEX on the map.
control_name() { awk -F'\t' -v i="$1" '$1 == "control" && $2 == i { print $3; exit }' "$MAP" 2>/dev/null; }
# The controls on the map, one count.
control_count() { awk -F'\t' '$1 == "control"' "$MAP" 2>/dev/null | wc -l; }
