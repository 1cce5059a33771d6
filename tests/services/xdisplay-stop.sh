#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Stops the X display that xdisplay-start.sh started for DIR (only that one: the processes it
# recorded, if they still are Xvfb and openbox).
# Usage: xdisplay-stop.sh DIR
set -uo pipefail
OUT=$(realpath -m "${1:?usage: xdisplay-stop.sh SERVICES_DIR}")
ENV=$OUT/xdisplay.env
[ -f "$ENV" ] || exit 0
for key in XVFB_PID OPENBOX_PID; do
  pid=$(sed -n "s/^$key=//p" "$ENV")
  [ -n "$pid" ] || continue
  name=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
  case "$name" in Xvfb|openbox) ;; *) continue ;; esac
  kill "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
done
rm -f "$ENV"
exit 0
