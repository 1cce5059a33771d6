#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A list report made from the demo database in the designer as installed, on the display of the
# fixture "xdisplay", by the X server's pointer and keyboard: 文件 › 从数据库新建… from the menu, 连接,
# the table prjmaterial clicked, its column amount unticked by the space key, a title typed,
# Enter; the column amount dragged from the 数据 panel onto the detail band, moved by an arrow key,
# Ctrl+Z, moved again; Ctrl+S with a file name typed in the save box; the file reopened with the
# field where it was put; and the file printed by `ostrivan-print --template`: the title, the
# column labels and every material's amount of the database in the PDF (pdftotext).
#   bash tests/designer/xvfb_new_report.sh BUILD_DIR
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
. "$SRC/tests/support/xsession.sh"
x_session "${1:-}" designer-new-report
x_designer
FILE=$WORK/t/materials.rpt

start_designer
must "the designer starts with a new report" wait_window "新报表 - 报表设计器"
keys alt+f
must "the file menu opens" until_true map_has action newFromDatabase
click_in action newFromDatabase
must "文件 › 从数据库新建… opens its box" wait_window "从数据库新建报表"
must "连接 lists the database's tables" click_until "map_has row tables prjmaterial" widget newReportDialog/connect
must "a click on prjmaterial reads its columns" click_until "map_has row columns amount" row tables prjmaterial
check "each column ticked" row_ticked_is columns amount checked
click_in row columns amount
keys space
check "the space key unticks amount" until_true row_ticked_is columns amount unchecked
click_in widget newReportDialog/title
typed "Materials"
keys Return
check "Enter makes the report" until_true has_title "新报表* - 报表设计器"
must "its detail band is on the page" until_true map_has band Detail
check "its fields are on the page" until_true map_has control F_material_nm
check "without the column unticked" eval '! map_has control F_amount'

# The column from the 数据 panel onto the detail band, right of the fields there.
must "the 数据 tab shows the columns" click_until "map_has row dataColumns amount" tab 数据
before=$(control_count)
read -r -a from <<<"$(map_box row dataColumns amount)"
read -r -a band <<<"$(map_box band Detail)"
drag "$DPID" $((from[0] + from[2] / 4)) $((from[1] + from[3] / 2)) $((band[0] + band[2] * 3 / 4)) $((band[1] + band[3] / 2))
more() { [ "$(control_count)" -gt "$before" ]; }
check "the dropped column is a field on the band, with its label" until_true more
picked=$(map_picked)
field=$(control_name "$picked")
echo "dropped: $field ($picked), $(($(control_count) - before)) controls more"
check "the field is picked, in the detail band" test -n "$field"
at=$(map_box control "$field")
keys Right
moved() { [ "$(map_box control "$field")" != "$at" ]; }
check "an arrow key moves it" until_true moved
keys ctrl+z
check "Ctrl+Z puts it back" until_true box_is control "$field" "$at"
keys Right Right
check "two arrow keys move it again" until_true moved
put=""
settled() { put=$(map_box control "$field"); read -r -a b <<<"$put"; read -r -a a <<<"$at"; [ "${b[0]}" -gt $((a[0] + 1)) ]; }
until_true settled || true
keys ctrl+s
must "Ctrl+S asks for a file name" wait_window "保存报表模板"
keys ctrl+a
typed "$FILE"
keys Return
check "saved: the title names the file" until_true has_title "materials.rpt - 报表设计器"
check "the file is written" test -s "$FILE"
put=$(map_box control "$field")
keys ctrl+w
check "Ctrl+W closes the designer" until_true gone "$DPID"

start_designer "$FILE"
must "the file reopens" wait_window "materials.rpt - 报表设计器"
check "the dropped field is where it was put" until_true box_is control "$field" "$put"
keys ctrl+w
check "the designer closes without asking" until_true gone "$DPID"

"$PRINT" --template "$FILE" --udl "$UDL" --id 1002 --output "$WORK/materials.pdf" >"$WORK/print.log" 2>&1 ||
  { echo "FAIL: ostrivan-print --template on the saved file"; cat "$WORK/print.log"; exit 1; }
pdftotext -layout "$WORK/materials.pdf" "$WORK/materials.txt"
check "the PDF has the title" grep -q Materials "$WORK/materials.txt"
check "and the labels of the columns, amount's from the drop" grep -q 'material_nm.*amount' "$WORK/materials.txt"
# Every material's amount, as the database has it, printed in the report's decimal mask (#,##0.00).
missing=0
while read -r amount; do
  grep -qF -- "$amount" "$WORK/materials.txt" || { echo "not printed: $amount"; missing=1; }
done < <(sqlite3 "$WORK/demo/maint.db" 'SELECT amount FROM prjmaterial WHERE amount IS NOT NULL' |
  python3 -c 'import sys; print("\n".join(f"{float(v):,.2f}" for v in sys.stdin.read().split()))')
check "every material's amount of the database is in it" test "$missing" = 0
exit "$fail"
