#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Qt's own messages of the library's doing stay off the host's standard error: a C host
# (ostrivan-print) without XDG_RUNTIME_DIR and with a failing ODBC statement, and a Qt host with
# its own message handler (qt_host).
# Usage: qt_messages.sh OSTRIVAN_PRINT QT_HOST SERVICES_DIR MAKE_DEMO
set -u
tool=$1 qthost=$2 services=$3 demo=$4
setting() { sed -n "s/^$1=//p" "$services/postgres.env"; }
[ -f "$services/postgres.env" ] || { echo "the test PostgreSQL server is not running (fixture postgres)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bash "$demo" "$dir/sqlite" >/dev/null || { echo "demo database not built"; exit 1; }
: >"$dir/route.ini"

# The demo database on the PostgreSQL server, through psqlODBC.
quote() { local v=${1//\"/\"\"}; printf '"%s"' "$v"; }
init="Provider=MSDASQL.1;Extended Properties=$(quote "DRIVER=$(setting ODBC_DRIVER);SERVER=$(setting HOST);PORT=$(setting PORT)")"
init="$init;Initial Catalog=$(setting DB);User ID=$(setting USER);Password=$(quote "$(setting PASSWORD)");Connect Timeout=5"
mkdir -p "$dir/odbc/drive_c/valmo"
{ printf '\xff\xfe'; printf '[oledb]\r\n%s\r\n' "$init" | iconv -f UTF-8 -t UTF-16LE; } >"$dir/odbc/drive_c/valmo/orbeck.UDL"

failures=0
fail() { echo "$*"; failures=$((failures + 1)); }
export LC_ALL=C.UTF-8
unset XDG_RUNTIME_DIR

OSTRIVAN_DRIVE_C="$dir/sqlite/drive_c" OSTRIVAN_PRINTER="$dir/out.pdf" \
    "$tool" --id 1001 --ini "$dir/route.ini" >/dev/null 2>"$dir/err"
rc=$?
[ $rc = 0 ] && pdfinfo "$dir/out.pdf" >/dev/null 2>&1 || fail "direct print: exit $rc, no PDF"
[ -s "$dir/err" ] && fail "direct print without XDG_RUNTIME_DIR wrote to standard error: $(cat "$dir/err")"

OSTRIVAN_DRIVE_C="$dir/odbc/drive_c" OSTRIVAN_PRINTER="$dir/out.pdf" \
    "$tool" --id abc --ini "$dir/route.ini" >/dev/null 2>"$dir/err"
rc=$?
[ $rc = 1 ] || fail "an id PostgreSQL cannot compare: exit $rc"
head -n 1 "$dir/err" | grep -q '^ostrivan-print: 数据库拒绝了查询.*invalid input syntax' ||
    fail "the server's rejection is not the first line of standard error: $(cat "$dir/err")"
grep -q 'QODBCResult' "$dir/err" && fail "Qt's ODBC warning reached standard error: $(cat "$dir/err")"

OSTRIVAN_DRIVE_C="$dir/odbc/drive_c" OSTRIVAN_PRINTER="$dir/qt.pdf" timeout 60 "$qthost" "$dir/route.ini" ||
    fail "qt_host failed (exit $?)"

[ $failures = 0 ] && echo "Qt's messages of the library's doing stay off the hosts' standard error and handlers"
exit $failures
