# SPDX-License-Identifier: Apache-2.0
# A display of a test's own with openbox managing it, for the scripts that drive real windows.
# Sourced; the caller has WORK (a folder of its own) and PIDS (processes to stop at its end).
#   start_display || { echo "FAIL: Xvfb with openbox did not start"; exit 1; }
# Waits (10 s at most) until the window manager, process $1, runs: it announces its desktops on the
# root window once it manages new windows.
wait_for_wm() {
  for _ in $(seq 200); do
    xdotool get_num_desktops >/dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
# A display of our own (Xvfb picks a free number, its screen XDISPLAY_SCREEN or 1280x800x24; no reset when its last client goes, which would
# leave a client connecting then without a display) and openbox managing it. Tried up to three times:
# a server that lost its display number to another one starting at the same moment, or a window
# manager that found no display, is started again; what went wrong is shown.
start_display() {
  local attempt xvfb openbox
  for attempt in 1 2 3; do
    : >"$WORK/display"
    Xvfb -displayfd 3 -noreset -screen 0 "${XDISPLAY_SCREEN:-1280x800x24}" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$WORK/display" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$WORK/display" ] && kill -0 "$xvfb" 2>/dev/null; then
      export DISPLAY=":$(head -n1 "$WORK/display")"
      openbox >"$WORK/openbox.log" 2>&1 &
      openbox=$!
      if wait_for_wm "$openbox"; then
        PIDS+=("$xvfb" "$openbox")
        return 0
      fi
      kill "$openbox" 2>/dev/null
      wait "$openbox" 2>/dev/null
    fi
    echo "attempt $attempt: no display with a window manager (display '$(cat "$WORK/display")'," \
      "Xvfb $(kill -0 "$xvfb" 2>/dev/null && echo running || echo gone)): $(cat "$WORK/xvfb.log" "$WORK/openbox.log" 2>/dev/null)"
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  return 1
}

