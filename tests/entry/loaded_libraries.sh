#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# What a print loads: the library links neither libcups nor libodbc; a print to a PDF file loads
# neither, a print to a CUPS queue loads libcups, and a libcups that cannot be loaded is named.
# Usage: loaded_libraries.sh LIBOSTRIVAN OSTRIVAN_PRINT MAKE_DEMO
set -u
lib=$1 tool=$2 demo=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
bash "$demo" "$dir" >/dev/null || { echo "demo database not built"; exit 1; }
export OSTRIVAN_DRIVE_C=$dir/drive_c
: >"$dir/route.ini"
unset OSTRIVAN_PRINTER

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf lists no NEEDED entries of $lib"
for name in libcups libodbc libgnutls libavahi libgssapi; do
    echo "$needed" | grep -q "^$name" && fail "$lib links $(echo "$needed" | grep "^$name")"
done

# loads NAME ARGS...: runs one print, keeping the dynamic loader's list of the files it opened.
loads() {
    local name=$1
    shift
    rm -f "$dir/ld".*
    LD_DEBUG=files LD_DEBUG_OUTPUT="$dir/ld" "$tool" --id 1001 --ini "$dir/route.ini" "$@" \
        >"$dir/$name.out" 2>"$dir/$name.err"
    echo $? >"$dir/$name.rc"
    cat "$dir/ld".* >"$dir/$name.ld" 2>/dev/null
}
opened() { grep -q "file=$2 \[" "$dir/$1.ld"; }

loads pdf --output "$dir/out.pdf"
[ "$(cat "$dir/pdf.rc")" = 0 ] && pdfinfo "$dir/out.pdf" >/dev/null 2>&1 ||
    fail "print to a PDF file: exit $(cat "$dir/pdf.rc"), $(cat "$dir/pdf.err")"
grep -q 'file=libQt6Core.so.6 \[' "$dir/pdf.ld" || fail "LD_DEBUG=files lists no libraries: $(head -c 300 "$dir/pdf.ld")"
opened pdf libcups.so.2 && fail "a print to a PDF file loaded libcups.so.2"
opened pdf libodbc.so.2 && fail "a print to a PDF file over SQLite loaded libodbc.so.2"

# A queue on a server that is not there: libcups is loaded and names the server.
export CUPS_SERVER=$dir/none.sock
loads queue --printer ostrivan_q
[ "$(cat "$dir/queue.rc")" = 1 ] && grep -q "无法连接 CUPS 打印服务器 $dir/none.sock" "$dir/queue.err" ||
    fail "print to a queue on a missing server: exit $(cat "$dir/queue.rc"), $(cat "$dir/queue.err")"
opened queue libcups.so.2 || fail "a print to a CUPS queue did not load libcups.so.2"

# A libcups.so.2 that is no library, found first on the search path: the error names it.
mkdir "$dir/broken"
: >"$dir/broken/libcups.so.2"
LD_LIBRARY_PATH=$dir/broken "$tool" --id 1001 --ini "$dir/route.ini" --printer ostrivan_q >/dev/null 2>"$dir/broken.err"
rc=$?
[ $rc = 1 ] && [ "$(head -n 1 "$dir/broken.err")" = "ostrivan-print: 无法载入 CUPS 库 libcups.so.2:$dir/broken/libcups.so.2: file too short" ] ||
    fail "a broken libcups: exit $rc, '$(cat "$dir/broken.err")'"
# ... and a print to a PDF file does not need it.
LD_LIBRARY_PATH=$dir/broken "$tool" --id 1001 --ini "$dir/route.ini" --output "$dir/again.pdf" >/dev/null 2>"$dir/broken.err" &&
    [ -s "$dir/again.pdf" ] || fail "a broken libcups stopped a print to a PDF file: $(cat "$dir/broken.err")"

[ $failures = 0 ] && echo "a print loads libcups only for a CUPS queue, libodbc only for ODBC"
exit $failures
