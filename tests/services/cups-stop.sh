#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Stops the private CUPS server that cups-start.sh started in DIR/cups (only that one).
# Usage: cups-stop.sh DIR
set -uo pipefail
OUT=$(realpath -m "${1:?usage: cups-stop.sh SERVICES_DIR}")
D=$OUT/cups
rm -f "$OUT/cups.env"
# Only a cupsd started with our own config is ours to stop.
stop_cupsd() {
  local S=$1 pid
  pid=$(cat "$S/cupsd.pid" 2>/dev/null) || return 0
  if tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "-c $S/etc/cupsd.conf"; then
    kill "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
  fi
  rm -f "$S/cupsd.pid" "$S/cups.sock"
}
stop_cupsd "$D/main"
stop_cupsd "$D/empty"
exit 0
