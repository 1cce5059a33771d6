#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the large-order preview test program under a display of its own (Xvfb with openbox), on the
# xcb platform as a desktop shows the windows.
#   bash tests/viewer/xvfb_large_order.sh TEST_PROGRAM
# Needs: xvfb openbox xdotool; exit 77 without them.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
PROGRAM=${1:?usage: $0 TEST_PROGRAM}
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xvfb openbox xdotool)"; exit 77; }
done
. "$SRC/tests/support/xsession.sh"
x_work xvfb-large
. "$SRC/tests/support/xdisplay.sh"
start_display || { echo "FAIL: Xvfb with openbox did not start"; exit 1; }
export QT_QPA_PLATFORM=xcb
"$PROGRAM"
