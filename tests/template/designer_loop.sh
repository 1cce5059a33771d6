#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The report designer's loop as a user runs it: ostrivan-print --template FILE [--param ...] prints
# that file (the INI switch not needed), and --check reads it against the database and lists every
# problem, one line each with its JSON path (exit 0 without problems, 1 with).
set -u
tool=$1 source=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

bash "$source/demo/make-demo.sh" "$dir/demo" >/dev/null || { echo "make-demo.sh failed"; exit 1; }
udl="$dir/demo/drive_c/valmo/orbeck.UDL"
shipped="$source/demo/report/prjsend.rpt"

# The shipped template checks clean, with and without an id.
out=$("$tool" --template "$shipped" --check --udl "$udl" --id 1001) || fail "shipped template, --check: exit $? ($out)"
[ "$out" = "没有发现问题" ] || fail "shipped template, --check said '$out'"
"$tool" --template "$shipped" --check --udl "$udl" >/dev/null || fail "shipped template, --check without --id failed"

# It prints order 1001 through --template alone, no INI file.
OSTRIVAN_PRINTER="$dir/1001.pdf" "$tool" --template "$shipped" --id 1001 --udl "$udl" >/dev/null ||
    fail "--template print failed"
pdftotext "$dir/1001.pdf" - 2>/dev/null | grep -q "二号厂房 CK6140 数控车床" || fail "--template print lacks the order's site"

# A template with a second parameter (a date) that selects nothing but the header.
sed -e 's/"parameters": \[{"name": "MaintainId", "kind": "number"}\]/"parameters": [{"name": "MaintainId", "kind": "number"}, {"name": "Since", "kind": "date"}]/' \
    -e 's/FROM prjmaintain t WHERE t.id = ?", "parameters": \["MaintainId"\]/FROM prjmaintain t WHERE t.id = ? AND t.begin_dt >= ?", "parameters": ["MaintainId", "Since"]/' \
    "$shipped" >"$dir/since.rpt"
OSTRIVAN_PRINTER="$dir/since.pdf" "$tool" --template "$dir/since.rpt" --id 1001 --udl "$udl" --param Since=2024-01-01 >/dev/null ||
    fail "--param Since=2024-01-01: print failed"
pdftotext "$dir/since.pdf" - 2>/dev/null | grep -q "二号厂房" || fail "--param Since=2024-01-01 lost the header"
OSTRIVAN_PRINTER="$dir/later.pdf" "$tool" --template "$dir/since.rpt" --id 1001 --udl "$udl" --param Since=2025-01-01 >/dev/null ||
    fail "--param Since=2025-01-01: print failed"
pdftotext "$dir/later.pdf" - 2>/dev/null | grep -q "二号厂房" && fail "--param Since=2025-01-01 still selects the order"
# A wrong name or value is an error saying which.
err=$("$tool" --template "$dir/since.rpt" --id 1001 --udl "$udl" --param Snice=2024-01-01 2>&1 >/dev/null)
[ $? = 1 ] && echo "$err" | grep -q "模板没有名为“Snice”的参数字段(它有:MaintainId、Since)" || fail "wrong name: '$err'"
err=$("$tool" --template "$dir/since.rpt" --id 1001 --udl "$udl" --param Since=2024-02-30 2>&1 >/dev/null)
[ $? = 1 ] && echo "$err" | grep -q "参数“Since”(第 2 个)是日期参数,值 “2024-02-30” 不合用" || fail "wrong date: '$err'"
# A number field's value that is no integer: in the system's words, naming the template and the field.
sed -e 's/{"name": "Since", "kind": "date"}/{"name": "Since", "kind": "date"}, {"name": "Copies", "kind": "number"}/' \
    "$dir/since.rpt" >"$dir/copies.rpt"
err=$("$tool" --template "$dir/copies.rpt" --id 1001 --udl "$udl" --param Since=2024-01-01 --param Copies=abc 2>&1 >/dev/null)
[ $? = 1 ] && [ "$err" = "ostrivan-print: 报表模板 $dir/copies.rpt:参数“Copies”(第 3 个)是数值参数,值 “abc” 不合用(应是 -2147483648 到 2147483647 之间的整数)" ] ||
    fail "number parameter: '$err'"
out=$("$tool" --template "$dir/copies.rpt" --check --udl "$udl" --param Copies=9999999999)
[ $? = 1 ] && echo "$out" | grep -qx '\$.parameters\[2\]: 参数“Copies”(第 3 个)是数值参数,值 “9999999999” 不合用(应是 -2147483648 到 2147483647 之间的整数)' ||
    fail "number parameter, --check: '$out'"
err=$("$tool" --template "$dir/since.rpt" --id 1001 --udl "$udl" --param MaintainId=7 2>&1 >/dev/null)
[ $? = 1 ] && echo "$err" | grep -q "参数“MaintainId”是第 1 个参数字段,它取维修单号(--id)" || fail "parameter 1: '$err'"
err=$("$tool" --template "$dir/since.rpt" --param Since 2>&1 >/dev/null)
[ $? = 2 ] || fail "--param without '=': '$err'"

# A broken template: every problem, in the template's order, exit 1.
sed -e 's/t.apply_oper, CASE/t.apply_oprr, CASE/' -e 's/"field": "worker_nm"/"field": "worker_name"/' \
    -e 's/FROM prjmaterial t WHERE/FROM prjmaterials t WHERE/' "$dir/since.rpt" >"$dir/broken.rpt"
"$tool" --template "$dir/broken.rpt" --check --udl "$udl" --param Since=yesterday >"$dir/out"
rc=$?
[ $rc = 1 ] || fail "broken template, --check: exit $rc"
cut -d: -f1 "$dir/out" >"$dir/paths"
printf '%s\n' "报表模板 $dir/broken.rpt 有 4 个问题" '$.parameters[1]' '$.tables[0].sql' '$.tables[2].sql' \
    '$.layout.bands[2].controls[2].field' >"$dir/want"
cmp -s "$dir/paths" "$dir/want" || { fail "broken template, --check said:"; cat "$dir/out"; }
grep -q '^\$.layout.bands\[2\].controls\[2\].field: 字段“worker_name”不在表“命令_人员”的结果里' "$dir/out" ||
    fail "the missing field is not named"

# A template that cannot be read is its one problem, with the reader's path.
printf '{"format": "ostrivan-report-template", "version": 1, "tabels": []}' >"$dir/unread.rpt"
out=$("$tool" --template "$dir/unread.rpt" --check --udl "$udl")
[ $? = 1 ] && echo "$out" | grep -q '^\$.tabels: ' || fail "unreadable template: '$out'"

# The month template, its site growing, checks clean; a growth key given wrong is named by its path.
month="$source/demo/report/orders-month.rpt"
out=$("$tool" --template "$month" --check --udl "$udl" --param Month=2024-01-01) || fail "month template, --check: exit $? ($out)"
[ "$out" = "没有发现问题" ] || fail "month template, --check said '$out'"
sed -e 's/"canGrow": true/"canGrow": "yes"/' "$month" >"$dir/grow.rpt"
out=$("$tool" --template "$dir/grow.rpt" --check --udl "$udl" --param Month=2024-01-01)
[ $? = 1 ] && echo "$out" | grep -q '^\$.layout.bands\[2\].controls\[4\].canGrow: 应为 true 或 false' ||
    fail "a wrong canGrow: '$out'"

# The matrix checks clean; a crosstab's field its table does not give is named by its path.
matrix="$source/demo/report/orders-matrix.rpt"
out=$("$tool" --template "$matrix" --check --udl "$udl" --param Month=2024-01-01) || fail "matrix template, --check: exit $? ($out)"
[ "$out" = "没有发现问题" ] || fail "matrix template, --check said '$out'"
sed -e 's/"field": "manhours", "mask": "0.00"/"field": "manhourz", "mask": "0.00"/' "$matrix" >"$dir/matrix.rpt"
out=$("$tool" --template "$dir/matrix.rpt" --check --udl "$udl" --param Month=2024-01-01)
[ $? = 1 ] && echo "$out" | grep -q '^\$.layout.bands\[1\].cells\[0\].field: 字段“manhourz”不在表“命令”的结果里' ||
    fail "a crosstab's wrong field: '$out'"

[ $failures = 0 ] && echo "designer loop: all checks passed"
exit $failures
