#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A preview window destroyed from outside (xdotool windowclose: the X window goes, no close event
# comes) ends the call as a close, under a real X server, with and without a window manager.
# Usage: preview_destroyed.sh OSTRIVAN_PRINT MAKE_DEMO   (needs xvfb, xdotool, openbox; 77: skipped)
set -u
tool=$1 demo=$2
for program in Xvfb xdotool openbox; do
    command -v $program >/dev/null || { echo "$program not installed: skipped"; exit 77; }
done
dir=$(mktemp -d)
pids=()
cleanup() {
    # Only the X server and the window manager are left running by then.
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
bash "$demo" "$dir" >/dev/null || { echo "demo database not built"; exit 1; }
: >"$dir/route.ini"

# A display of its own: Xvfb picks a free number and writes it to fd 3. No reset when the last
# client goes (the closed preview), or the window manager started next may find no display.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "Xvfb did not start: $(cat "$dir/xvfb.log")"; exit 1; }
export DISPLAY=:$(cat "$dir/display") OSTRIVAN_DRIVE_C="$dir/drive_c" LC_ALL=C.UTF-8
# No session bus: Qt's xcb platform would otherwise have libdbus start one for this display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

failures=0
# destroy_preview WHAT: opens the preview, destroys its window from outside, wants the call to end.
destroy_preview() {
    local what=$1
    "$tool" --id 1001 --mode 1 --ini "$dir/route.ini" >"$dir/out" 2>"$dir/err" &
    local pid=$!
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid $pid --name '预览' | head -n 1)
    if [ -z "$window" ]; then
        echo "$what: no preview window appeared: $(cat "$dir/err")"
        kill $pid
        wait $pid
        failures=$((failures + 1))
        return
    fi
    xdotool windowclose "$window"
    for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
        echo "$what: the call still waits 30 s after its window was destroyed"
        kill $pid
        wait $pid
        failures=$((failures + 1))
        return
    fi
    wait $pid
    local rc=$?
    [ $rc = 0 ] && [ "$(cat "$dir/out")" = OK ] || {
        echo "$what: exit $rc, output '$(cat "$dir/out")' (want 0 and OK)"
        failures=$((failures + 1))
    }
    [ -s "$dir/err" ] && { echo "$what: standard error: $(cat "$dir/err")"; failures=$((failures + 1)); }
}

destroy_preview "without a window manager"
# Once it manages new windows, the window manager announces its desktops on the root window; one
# that found no display is started again (twice at most), saying why.
for attempt in 1 2 3; do
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        xdotool get_num_desktops >/dev/null 2>&1 && break 2
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    echo "attempt $attempt: openbox did not start: $(cat "$dir/openbox.log")"
    kill "${pids[-1]}" 2>/dev/null
done
xdotool get_num_desktops >/dev/null 2>&1 || { echo "openbox did not start"; exit 1; }
destroy_preview "under openbox"

[ $failures = 0 ] && echo "a preview window destroyed from outside ends the call as a close"
exit $failures
