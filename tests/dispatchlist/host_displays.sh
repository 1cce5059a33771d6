#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# ostrivan-print in fresh processes under every kind of display setting: a display that is gone or
# a blank platform setting never aborts the host; direct printing still prints, a preview is a
# clear error.
set -u
tool=$1
demo=$2
dir=$(mktemp -d)
# A display number no X server serves, kept so while the test runs: its lock file names this
# shell, as a server's names the server, so a server started meanwhile takes another number.
gone=
for n in $(seq 1000 1200); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    if (set -C; printf '%10d\n' $$ >"/tmp/.X$n-lock") 2>/dev/null; then
        gone=$n
        break
    fi
done
trap 'rm -rf "$dir"; [ -z "$gone" ] || rm -f "/tmp/.X$gone-lock"' EXIT
[ -n "$gone" ] || { echo "no display number is free to stand for a display that is gone"; exit 1; }
bash "$demo" "$dir" >/dev/null || { echo "demo database not built"; exit 1; }
: >"$dir/route.ini"
export OSTRIVAN_DRIVE_C="$dir/drive_c"
failures=0

for setting in "QT_QPA_PLATFORM=" "DISPLAY=:$gone" "QT_QPA_PLATFORM=xcb" "WAYLAND_DISPLAY=gone-0" "DISPLAY="; do
    pdf="$dir/out.pdf"
    rm -f "$pdf"
    env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY $setting OSTRIVAN_PRINTER="$pdf" \
        "$tool" --id 1001 --mode 0 --ini "$dir/route.ini" >/dev/null 2>"$dir/err"
    rc=$?
    if [ $rc != 0 ] || ! pdfinfo "$pdf" >/dev/null 2>&1; then
        echo "$setting: direct print exit $rc, no PDF: $(cat "$dir/err")"
        failures=$((failures + 1))
    fi
    env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY $setting \
        "$tool" --id 1001 --mode 1 --ini "$dir/route.ini" >/dev/null 2>"$dir/err"
    rc=$?
    if [ $rc != 1 ] || ! grep -q "打印预览需要图形显示" "$dir/err"; then
        echo "$setting: preview exit $rc (want 1 with the no-display error): $(cat "$dir/err")"
        failures=$((failures + 1))
    fi
done
[ $failures = 0 ] && echo "every display setting: direct print works, preview is a clear error"
exit $failures
