#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Starts a private X display for the tests that drive real windows by real input events (fixture
# "xdisplay"): Xvfb on a free display number (-displayfd) with openbox managing it, a 1280x1024
# screen. Writes DIR/xdisplay.env (DISPLAY=:N, XVFB_PID, OPENBOX_PID) once the window manager
# runs; the tests using it hold the resource lock "xdisplay", so one window at a time has the focus.
# Usage: xdisplay-start.sh DIR   Needs xvfb, openbox and xdotool (scripts/install-deps.sh).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$(realpath -m "${1:?usage: xdisplay-start.sh SERVICES_DIR}")
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xvfb openbox xdotool)"; exit 1; }
done
bash "$HERE/xdisplay-stop.sh" "$OUT"
WORK=$OUT/xdisplay
rm -rf "$WORK"
mkdir -p "$WORK"
PIDS=()
. "$HERE/../support/xdisplay.sh"
export XDISPLAY_SCREEN=1280x1024x24
# The server and the window manager outlive this script: nothing of theirs may hold its output
# (ctest waits for that to close), and they are a session of their own.
if ! start_display </dev/null >"$WORK/start.log" 2>&1; then
  cat "$WORK/start.log"
  exit 1
fi
printf 'DISPLAY=%s\nXVFB_PID=%s\nOPENBOX_PID=%s\n' "$DISPLAY" "${PIDS[0]}" "${PIDS[1]}" >"$OUT/xdisplay.env"
echo "display $DISPLAY (Xvfb ${PIDS[0]}, openbox ${PIDS[1]})"
