#!/bin/sh
# ostrivan-print in fresh processes under every kind of display setting: a display that is gone or
# a blank platform setting never aborts the host; direct printing still prints, a preview is a
# clear error.
set -u
tool=$1
demo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bash "$demo" "$dir" >/dev/null || { echo "demo database not built"; exit 1; }
: >"$dir/route.ini"
export OSTRIVAN_DRIVE_C="$dir/drive_c"
failures=0

for setting in "QT_QPA_PLATFORM=" "DISPLAY=:97" "QT_QPA_PLATFORM=xcb" "WAYLAND_DISPLAY=gone-0" "DISPLAY="; do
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
