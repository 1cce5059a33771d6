#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Printing to a spreadsheet, as a planner would: the month report (template route) and an order's
# dispatch list (built-in route) into .xlsx and .csv, read back with openpyxl and Python's csv
# reader: numbers as numbers in their printed format, dates as dates, group rows bold, the CSV the
# same cells in UTF-8 with a byte-order mark; the month's cells add up to the totals the PDF
# prints; a file that exists is replaced only by a complete one.
# Usage: spreadsheets.sh OSTRIVAN_PRINT MAKE_DEMO MONTH_TEMPLATE
set -uo pipefail
tool=$1 month=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen OSTRIVAN_DRIVE_C=$dir/demo/drive_c
unset OSTRIVAN_PRINTER
PYTHON=/usr/bin/python3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
bash "$2" "$dir/demo" >/dev/null || { echo "demo database not built"; exit 1; }
: >"$dir/builtin.ini"
udl='c:\valmo\orbeck.UDL'

monthRun() {  # monthRun OUTPUT [MONTH MONTHS]
    "$tool" --template "$month" --id 1001 --udl "$udl" --param "Month=${2:-2024-01-01}" --param "Months=${3:-12}" \
        --mode 0 --output "$1" >"$dir/run.out" 2>"$dir/run.err"
}
for out in month.pdf month.xlsx month.csv; do
    monthRun "$dir/$out" || fail "month report to $out: $(cat "$dir/run.err")"
done
pdftotext -layout "$dir/month.pdf" "$dir/month.txt" || fail "pdftotext"
"$tool" --id 1001 --ini "$dir/builtin.ini" --output "$dir/order.xlsx" >/dev/null 2>"$dir/run.err" ||
    fail "dispatch list to xlsx: $(cat "$dir/run.err")"
"$tool" --id 1001 --ini "$dir/builtin.ini" --output "$dir/order.csv" >/dev/null 2>"$dir/run.err" ||
    fail "dispatch list to csv: $(cat "$dir/run.err")"

"$PYTHON" - "$dir" <<'EOF' || fail "the sheets' contents (above)"
import csv, datetime, re, sys
import openpyxl

d = sys.argv[1]
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)

def rows_of(path):
    sheet = openpyxl.load_workbook(path).active
    return [[c for c in row] for row in sheet.iter_rows()]

month = rows_of(d + "/month.xlsx")
heads = [r for r in month if any(c.value == "工时" for c in r)]
check(len(heads) == 1, "the column headings once: %d" % len(heads))
col = {c.value: c.column - 1 for c in heads[0] if c.value}
hours, amount, begin, ident = col["工时"], col["材料金额"], col["开始时间"], col["工单号"]
details = [r for r in month if isinstance(r[ident].value, (int, float)) and not r[ident].font.b]
check(len(details) == 6, "six orders: %d" % len(details))
for r in details:
    check(isinstance(r[begin].value, datetime.datetime) and r[begin].number_format == "yyyy-mm-dd hh:mm",
          "a begin date as a date: %r %s" % (r[begin].value, r[begin].number_format))
    check(isinstance(r[hours].value, (int, float)) and r[hours].number_format == "0.00",
          "hours as a number: %r %s" % (r[hours].value, r[hours].number_format))
    if r[amount].value is not None:
        check(r[amount].number_format == "#,##0.00", "amount format %s" % r[amount].number_format)
groups = [r for r in month if r[0].value and str(r[0].value).startswith("部门:")]
check(len(groups) == 5 and all(r[0].font.b for r in groups), "five group headers, bold")
footers = [r for r in month if r[ident].value and str(r[ident].value).startswith("小计")]
check(len(footers) == 5 and all(r[hours].font.b for r in footers), "five group footers, bold")
total = [r for r in month if r[0].value and str(r[0].value).startswith("合计")]
check(len(total) == 1 and total[0][hours].font.b, "the summary row, bold")
# The cells add up: the orders to their group's subtotal and to the summary, which the PDF prints.
text = open(d + "/month.txt", encoding="utf-8").read()
printed = re.search(r"合计.*?([\d,]+\.\d\d)\s+([\d,]+\.\d\d)\s*$", text, re.M)
check(printed is not None, "the PDF's summary line")
for c, name in ((hours, "hours"), (amount, "amount")):
    cells = sum(r[c].value or 0 for r in details)
    subtotals = sum(r[c].value or 0 for r in footers)
    check(abs(cells - total[0][c].value) < 0.005, "%s: cells %.2f, summary %.2f" % (name, cells, total[0][c].value))
    check(abs(subtotals - total[0][c].value) < 0.005, "%s: subtotals %.2f" % (name, subtotals))
    if printed:
        shown = float(printed.group(1 if c == hours else 2).replace(",", ""))
        check(abs(cells - shown) < 0.005, "%s: cells %.2f, printed %.2f" % (name, cells, shown))

# The CSV: a byte-order mark, then the same cells as the XLSX, numbers in their printed decimals.
raw = open(d + "/month.csv", "rb").read()
check(raw.startswith(b"\xef\xbb\xbf"), "the CSV's byte-order mark")
lines = list(csv.reader(raw[3:].decode("utf-8").splitlines()))
check(len(lines) == len(month), "CSV rows %d, XLSX rows %d" % (len(lines), len(month)))
for line, row in zip(lines, month):
    for c, cell in enumerate(row):
        v = cell.value
        if v is None:
            want = ""
        elif isinstance(v, datetime.datetime):
            want = v.strftime("%Y-%m-%d %H:%M" if "hh" in cell.number_format else "%Y-%m-%d")
        elif isinstance(v, (int, float)) and not isinstance(v, bool):
            decimals = len(cell.number_format.split(".")[1]) if "." in cell.number_format else 0
            want = "%.*f" % (decimals, v)
        else:
            want = v
        got = line[c] if c < len(line) else ""
        check(got == want, "CSV %r, XLSX %r" % (got, want))

# The dispatch list: its header's dates as dates, the workers' hours as numbers, both files alike.
order = rows_of(d + "/order.xlsx")
values = [c.value for r in order for c in r if c.value is not None]
check("维修派工单" in values and "张建国" in values and "材料编码" in values, "the dispatch list's texts")
check(datetime.datetime(2024, 3, 5, 9, 15) in values, "the assignment time as a date")
check(8 in values and 6.5 in values and 2.25 in values, "the workers' hours as numbers")
order_csv = list(csv.reader(open(d + "/order.csv", encoding="utf-8-sig").read().splitlines()))
check(len(order_csv) == len(order), "dispatch list CSV rows %d, XLSX rows %d" % (len(order_csv), len(order)))
check(any("2.25" in l for l in order_csv), "the CSV's hours")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
EOF

# An existing file is replaced by the new one; a run that fails leaves it as it was, with nothing
# beside it.
monthRun "$dir/month.xlsx" 2024-03-01 1 || fail "month report again: $(cat "$dir/run.err")"
"$PYTHON" -c "
import openpyxl, sys
values = [c.value for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows() for c in r]
sys.exit(0 if 1001 in values and 1002 not in values else 1)" "$dir/month.xlsx" || fail "the March sheet did not replace the year's"
cp "$dir/month.xlsx" "$dir/before.xlsx"
printf 'not a template' >"$dir/broken.rpt"
"$tool" --template "$dir/broken.rpt" --id 1001 --udl "$udl" --mode 0 --output "$dir/month.xlsx" >/dev/null 2>&1 &&
    fail "a broken template printed"
cmp -s "$dir/before.xlsx" "$dir/month.xlsx" || fail "a failed run changed the existing sheet"
ls -A "$dir" | grep -q '^\.ostrivan' && fail "left beside the sheet: $(ls -A "$dir" | grep '^\.ostrivan')"
mkdir "$dir/folder.csv"
"$tool" --template "$month" --id 1001 --udl "$udl" --param Month=2024-01-01 --param Months=12 --mode 0 \
    --output "$dir/folder.csv" >/dev/null 2>"$dir/run.err" && fail "a sheet written over a folder"
grep -q "无法写入电子表格文件 $dir/folder.csv" "$dir/run.err" || fail "the error of a folder: $(cat "$dir/run.err")"

[ $failures = 0 ] && echo "spreadsheets: the month adds up, types, bold rows, CSV alike, files replaced whole"
[ $failures = 0 ]
