#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The template preview seen once under a real X server: Xvfb with openbox as window manager,
# ostrivan-print calling the export as the host does (template route, mode 1), a screenshot of
# the whole screen, checks on it, then the window closed through its title bar's close message.
#   bash tests/viewer/xvfb_screenshot.sh BUILD_DIR [SHOT.png]
# TEMPLATE=file.rpt takes another template than the demo's demo/report/prjsend.rpt.
# Needs: xvfb openbox xdotool imagemagick (apt-get install xvfb openbox xdotool imagemagick).
# Exit 0: the window was maximised, showed the report's first page with the printer set-up
# button over the viewer's top-left corner, and closing it ended the call, as did destroying the
# window of a second call from outside (xdotool windowclose); 77: a tool is missing.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:?usage: $0 BUILD_DIR [SHOT.png]}" && pwd)
SHOT=${2:-$BUILD/viewer-screenshot.png}
for tool in Xvfb openbox xdotool import convert python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xvfb openbox xdotool imagemagick)"; exit 77; }
done
. "$SRC/tests/support/xsession.sh"
x_work xvfb

# A few libX11 calls: "pos WID" prints the client area's top-left corner on the screen (xdotool
# counts a reparenting window manager's frame twice), "close WID" sends WM_DELETE_WINDOW.
cat >"$WORK/x11.py" <<'PY'
import ctypes, sys
from ctypes import c_int, c_long, c_ulong, c_void_p, c_char_p, POINTER, byref
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
x.XDefaultRootWindow.restype = c_ulong
x.XDefaultRootWindow.argtypes = [c_void_p]
x.XTranslateCoordinates.argtypes = [c_void_p, c_ulong, c_ulong, c_int, c_int, POINTER(c_int), POINTER(c_int),
                                    POINTER(c_ulong)]
x.XFlush.argtypes = [c_void_p]
x.XCloseDisplay.argtypes = [c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]
x.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, POINTER(Event)]
d = x.XOpenDisplay(None)
wid = int(sys.argv[2])
if sys.argv[1] == "pos":
    ax, ay, child = c_int(), c_int(), c_ulong()
    x.XTranslateCoordinates(d, wid, x.XDefaultRootWindow(d), 0, 0, byref(ax), byref(ay), byref(child))
    print(ax.value, ay.value)
else:
    e = Event()
    e.xclient.type, e.xclient.window, e.xclient.format = 33, wid, 32
    e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, wid, 0, 0, byref(e))
    x.XFlush(d)
x.XCloseDisplay(d)
PY
x11() { python3 "$WORK/x11.py" "$@"; }
. "$SRC/tests/support/xdisplay.sh"

# The demo database and the host with its template beside it, as the maintenance host has it.
x_host "${TEMPLATE:-}"
host_ini "$WORK/template.ini" YES

start_display || { echo "FAIL: Xvfb with openbox did not start"; exit 1; }
unset QT_QPA_PLATFORM
export OSTRIVAN_DRIVE_C="$WORK/drive_c"
"$WORK/host/ostrivan-print" --kind 0 --id 1002 --mode 1 --ini "$WORK/template.ini" \
  --udl "$WORK/drive_c/valmo/orbeck.UDL" >"$WORK/host.log" 2>&1 &
HOST=$!
PIDS+=($HOST)

# The preview of host process $1: its visible window wider than 1000 px (it opens maximised; the
# window may first show at its stored size). Waits 60 s at most.
find_preview() {
  local w
  for _ in $(seq 300); do
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "${WIDTH:-0}" -gt 1000 ] && { echo "$w"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
# Waits 30 s at most for host process $1 to end; sets rc to its exit status ("" if it still runs).
wait_for_end() {
  rc=""
  for _ in $(seq 300); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1" && rc=0 || rc=$?; return; fi
    sleep 0.1
  done
}

WID=$(find_preview "$HOST") || { echo "FAIL: no preview window appeared"; cat "$WORK/host.log"; exit 1; }

# What the screen shows of window $1 (a new "$SHOT"): the printer glyph at 14,6 of its client area
# (its darkest grey, and whether its green lamp is there) and the middle of the viewer (its mean
# grey, and the darkest grey of the page's upper half). Sets X Y WIDTH HEIGHT glyph_min green
# page_mean page_min.
measure() {
  import -window root "$SHOT"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  read -r X Y < <(x11 pos "$1")
  glyph_min=$(convert "$SHOT" -crop "21x20+$((X + 14))+$((Y + 6))" -colorspace Gray -format '%[fx:minima]' info:)
  green=$(convert "$SHOT" -crop "21x20+$((X + 14))+$((Y + 6))" -fx 'g>0.5 && r<0.4 && b<0.4 ? 1 : 0' -format '%[fx:maxima]' info:)
  page_mean=$(convert "$SHOT" -crop "400x200+$((X + WIDTH / 2 - 100))+$((Y + HEIGHT / 2 - 100))" -colorspace Gray -format '%[fx:mean]' info:)
  page_min=$(convert "$SHOT" -crop "$((WIDTH / 2))x$((HEIGHT / 2))+$((X + WIDTH / 4))+$((Y + 60))" -colorspace Gray -format '%[fx:minima]' info:)
}
# Maximised, the glyph dark with its lamp, a white page with text in the middle.
painted() {
  [ "$WIDTH" -ge 1270 ] && [ "$HEIGHT" -ge 700 ] && [ "$green" = 1 ] &&
    awk -v g="$glyph_min" -v m="$page_mean" -v t="$page_min" 'BEGIN { exit !(g < 0.3 && m > 0.8 && t < 0.3) }'
}
# Waits (30 s at most) until window $1 shows what the user sees once the first view is built and
# painted: screenshots are taken until one shows it or the time is up (the last one is checked).
wait_until_painted() {
  for _ in $(seq 150); do
    measure "$1"
    painted && return 0
    sleep 0.2
  done
  return 1
}

wait_until_painted "$WID" || echo "the preview did not show its first page within 30 s"
echo "preview window $WID at $X,$Y size ${WIDTH}x${HEIGHT}; screenshot $SHOT"

fail=0
# Maximised: as wide as the screen, nearly as high (openbox keeps its title bar).
[ "$WIDTH" -ge 1270 ] && [ "$HEIGHT" -ge 700 ] || { echo "FAIL: not maximised (${WIDTH}x${HEIGHT})"; fail=1; }
# The printer glyph at 14,6 of the client area: dark outline and its green lamp.
awk -v m="$glyph_min" 'BEGIN { exit !(m < 0.3) }' || { echo "FAIL: no printer glyph over the corner (darkest $glyph_min)"; fail=1; }
[ "$green" = 1 ] || { echo "FAIL: the glyph's lamp is missing at the corner"; fail=1; }
# The first page: a white sheet on the grey desk in the middle of the viewer, with text on it.
awk -v m="$page_mean" 'BEGIN { exit !(m > 0.8) }' || { echo "FAIL: no page in the middle of the viewer (mean $page_mean)"; fail=1; }
awk -v m="$page_min" 'BEGIN { exit !(m < 0.3) }' || { echo "FAIL: the page shows no text"; fail=1; }

# The title bar's close: WM_DELETE_WINDOW, as the window manager sends it.
x11 close "$WID"
wait_for_end "$HOST"
[ "$rc" = 0 ] || { echo "FAIL: the call did not end with success after the window closed (rc=${rc:-still running})"; cat "$WORK/host.log"; fail=1; }

# Once more, the window destroyed from outside (no close event comes): the call ends all the same.
"$WORK/host/ostrivan-print" --kind 0 --id 1002 --mode 1 --ini "$WORK/template.ini" \
  --udl "$WORK/drive_c/valmo/orbeck.UDL" >"$WORK/host2.log" 2>&1 &
HOST=$!
PIDS+=($HOST)
if ! WID=$(find_preview "$HOST"); then
  echo "FAIL: the second preview did not appear"; cat "$WORK/host2.log"; fail=1
else
  # Destroyed once it shows its view, as the user sees it.
  wait_until_painted "$WID" || { echo "FAIL: the second preview never showed its first page"; fail=1; }
  xdotool windowclose "$WID" 2>/dev/null || true
  wait_for_end "$HOST"
  [ "$rc" = 0 ] || { echo "FAIL: a preview destroyed from outside did not end the call (rc=${rc:-still running})"; cat "$WORK/host2.log"; fail=1; }
fi
[ "$fail" = 0 ] && echo "OK: maximised preview with the first page and the printer set-up button; closing it, or destroying it from outside, ended the call"
exit "$fail"
