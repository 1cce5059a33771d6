#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every shipped template (demo/report/*.rpt) and the complete example of docs/template-format.md
# opened and saved through the designer's window by the X server's keyboard (the display of the
# fixture "xdisplay"): Ctrl+O, the file's path typed in the open box, Enter, the title naming the
# file, Ctrl+S, the file replaced, version 2. Each saved file prints as the original does from the
# demo database (`ostrivan-print --template` to PDF): the same pages, the same words at the same
# places (pdftotext -bbox).
#   bash tests/designer/xvfb_open_save.sh BUILD_DIR
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
. "$SRC/tests/support/xsession.sh"
x_session "${1:-}" designer-open-save
x_designer
mkdir -p "$WORK/pdf"

# The files to save: copies, each beside the pictures of its folder.
cp "$SRC"/demo/report/*.rpt "$WORK/t/"
cp "$SRC"/demo/report/*.png "$WORK/t/" 2>/dev/null || true
awk '/^## Complete example/ { on = 1 } on && /^```json$/ { take = 1; next } take && /^```$/ { exit } take' \
  "$SRC/docs/template-format.md" >"$WORK/t/example.rpt"
[ -s "$WORK/t/example.rpt" ] || { echo "FAIL: no complete example in docs/template-format.md"; exit 1; }
cp -r "$WORK/t" "$WORK/original"

# The print of a template: parameter field 1 the order 1002, a parameter without a default its
# first month (2024-01-01) or a count of months (12).
print() { # template pdf
  local args
  mapfile -t args < <(python3 -c '
import json, sys
for i, p in enumerate(json.load(open(sys.argv[1])).get("parameters", [])):
    if i == 0 or "default" in p: continue
    print("--param"); print(p["name"] + "=" + ("2024-01-01" if p["kind"] == "date" else "12"))' "$1")
  "$PRINT" --template "$1" --udl "$UDL" --id 1002 "${args[@]}" --output "$2" >>"$WORK/print.log" 2>&1
}
words() { pdftotext -bbox "$1" - | grep -E '<page |<word '; }
# A print's time (打印:{@PrintTime}) may differ by a minute between two prints: printed again
# then, both within the same minute.
prints_alike() { # original saved name
  local round
  for round in 1 2; do
    print "$1" "$WORK/pdf/$3.before.pdf" && print "$2" "$WORK/pdf/$3.after.pdf" || return 1
    words "$WORK/pdf/$3.before.pdf" >"$WORK/pdf/$3.before.txt"
    words "$WORK/pdf/$3.after.pdf" >"$WORK/pdf/$3.after.txt"
    [ "$(grep -c '<word ' "$WORK/pdf/$3.before.txt")" -gt 10 ] || return 1
    cmp -s "$WORK/pdf/$3.before.txt" "$WORK/pdf/$3.after.txt" && return 0
  done
  diff "$WORK/pdf/$3.before.txt" "$WORK/pdf/$3.after.txt" | head -n 10
  return 1
}

start_designer
must "the designer starts with a new report" wait_window "新报表 - 报表设计器"
for file in "$WORK"/t/*.rpt; do
  name=$(basename "$file")
  keys ctrl+o
  must "$name: Ctrl+O shows the open box" wait_window "打开报表模板"
  # The box's file name takes the whole path; a key lost on a loaded machine leaves the box
  # open (no such file) and the path is typed again.
  for attempt in 1 2 3; do
    keys ctrl+a
    typed "$file"
    keys Return
    until_true has_title "$name - 报表设计器" && break
    echo "$name: not opened (attempt $attempt): $(shown_titles)"
    has_title "打开报表模板" || break
  done
  must "$name: opened, the title names it" wait_window "$name - 报表设计器"
  was=$(changed_at "$file")
  keys ctrl+s
  replaced() { [ "$(changed_at "$file")" != "$was" ]; }
  check "$name: Ctrl+S writes it" until_true replaced
  check "$name: saved as version 2" python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["version"] != 2)' "$file"
  check "$name: it prints as the original does" prints_alike "$WORK/original/$name" "$file" "${name%.rpt}"
done
keys ctrl+w
check "the designer closes without asking (all saved)" until_true gone "$DPID"
exit "$fail"
