#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the demo maintenance database DIR/maint.db and the data link file that the built-in
# route reads, DIR/drive_c/valmo/orbeck.UDL (UTF-16LE with a BOM, as Windows writes it).
# Then: OSTRIVAN_DRIVE_C=DIR/drive_c ostrivan-print ...
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "用法: $0 目标文件夹" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
db="$dir/maint.db"

rm -f "$db.tmp"
sqlite3 -bail "$db.tmp" < "$here/schema.sql"
sqlite3 -bail "$db.tmp" < "$here/data.sql"
mv -f "$db.tmp" "$db"

mkdir -p "$dir/drive_c/valmo"
udl="$dir/drive_c/valmo/orbeck.UDL"
quoted=${db//\"/\"\"}  # a path with ';' stays one value inside double quotes
{
  printf '\xff\xfe'
  printf '[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=SQLite;Data Source="%s"\r\n' "$quoted" |
    iconv -f UTF-8 -t UTF-16LE
} > "$udl.tmp"
mv -f "$udl.tmp" "$udl"
echo "数据库: $db"
echo "数据链接文件: $udl"
echo "export OSTRIVAN_DRIVE_C=$dir/drive_c"
