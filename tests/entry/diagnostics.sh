#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The diagnostics line of each call (OSTRIVAN_TRACE), read back as an administrator would: what
# was printed from where to where, the phases' times, the result and the error, never a password;
# a full file moved aside; a target that is no plain file does not hold the call up.
# Usage: diagnostics.sh OSTRIVAN_PRINT MAKE_DEMO
set -uo pipefail
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen OSTRIVAN_DRIVE_C=$dir/demo/drive_c
unset OSTRIVAN_PRINTER
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
bash "$2" "$dir/demo" >/dev/null
: >"$dir/builtin.ini"
printf '[\271\244\263\314\262\277]\r\n\316\254\320\336\305\311\271\244\265\245\312\271\323\303\313\256\276\247\261\250\261\355=YES\r\n' >"$dir/template.ini"
log=$dir/trace.log

# has LINE PATTERN...: every extended regular expression matches the line.
has() {
    local line=$1
    shift
    for pattern in "$@"; do
        grep -Eq -- "$pattern" <<<"$line" || fail "no '$pattern' in: $line"
    done
}

# Two orders of the built-in route, one of the template route: one line each, in order.
OSTRIVAN_TRACE=$log "$tool" --id 1001 --id 1002 --ini "$dir/builtin.ini" --output "$dir/b-{id}.pdf" >/dev/null ||
    fail "built-in route run"
OSTRIVAN_TRACE=$log "$tool" --id 1001 --ini "$dir/template.ini" --udl "$dir/demo/drive_c/valmo/orbeck.UDL" \
    --output "$dir/t.pdf" >/dev/null || fail "template route run"
[ "$(wc -l <"$log")" = 3 ] || fail "$(wc -l <"$log") lines for 3 calls"
phases='ms=total:[0-9.]+,ini:[0-9.]+,connect:[0-9.]+,query:[0-9.]+,layout:[0-9.]+,pdf:[0-9.]+,deliver:[0-9.]+ '
has "$(sed -n 1p "$log")" '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9:]+) pid=[0-9]+ ' ' id="1001" mode=print route=built-in ' \
    'layout="QuickRep1 \(内置\)"' "data=\"SQLite: SQLite 数据库 $dir/demo/maint.db\"" "to=\"PDF 文件 $dir/b-1001.pdf\"" \
    ' pages=1 ' "$phases" ' result=OK$'
has "$(sed -n 2p "$log")" ' id="1002" ' ' pages=3 ' ' result=OK$'
has "$(sed -n 3p "$log")" ' route=template ' "layout=\"$(dirname "$(realpath "$tool")")/report/prjsend.rpt\"" \
    "to=\"PDF 文件 $dir/t.pdf\"" ' pages=1 ' "$phases" ' result=OK$'

# A failed call: its error, and the data source without the password the data link file holds.
udl=$dir/demo/drive_c/valmo/orbeck.UDL
cp "$udl" "$dir/udl.saved"
{ printf '\xff\xfe'; printf '[oledb]\r\nProvider=PostgreSQL;Data Source=%s/nosuchserver;Initial Catalog=maint;User ID=pat;Password=Geheim789\r\n' "$dir" |
    iconv -f UTF-8 -t UTF-16LE; } >"$udl"
: >"$log"
OSTRIVAN_TRACE=$log "$tool" --id 1001 --ini "$dir/builtin.ini" --output "$dir/f.pdf" >/dev/null 2>&1 && fail "a call on a missing server succeeded"
line=$(cat "$log")
has "$line" " data=\"PostgreSQL: PostgreSQL $dir/nosuchserver 数据库 maint\"" ' result=failed error="无法连接数据库'
grep -q Geheim789 "$log" && fail "the password is in the diagnostics: $line"
cp "$dir/udl.saved" "$udl"

# A file at its bound is moved aside to FILE.1, whole; the new line starts the file again.
head -c $((1024 * 1024 - 10)) /dev/zero | tr '\0' 'x' >"$log"
OSTRIVAN_TRACE=$log "$tool" --id 1001 --ini "$dir/builtin.ini" --output "$dir/r.pdf" >/dev/null || fail "run at the bound"
[ "$(wc -c <"$log.1")" = $((1024 * 1024 - 10)) ] || fail "the full file was not kept as $log.1"
[ "$(wc -l <"$log")" = 1 ] && grep -q ' result=OK$' "$log" || fail "the file does not start again with the new line"

# Nobody reads this FIFO: the call does not wait for a reader, and prints.
mkfifo "$dir/fifo"
OSTRIVAN_TRACE=$dir/fifo timeout 60 "$tool" --id 1001 --ini "$dir/builtin.ini" --output "$dir/p.pdf" >/dev/null ||
    fail "a FIFO as the diagnostics file held up or failed the call"

# A link at the diagnostics path is not followed, nor is another user's file written: the call
# prints all the same, and what the link points at is unchanged.
printf 'keep\n' >"$dir/target"
ln -s "$dir/target" "$dir/link.log"
OSTRIVAN_TRACE=$dir/link.log "$tool" --id 1001 --ini "$dir/builtin.ini" --output "$dir/l.pdf" >/dev/null ||
    fail "a link as the diagnostics file failed the call"
[ "$(cat "$dir/target")" = keep ] || fail "the trace line went through the link"
[ -L "$dir/link.log" ] || fail "the link was replaced"
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  mkdir -m 1777 "$dir/shared"
  printf 'theirs\n' >"$dir/shared/trace.log"
  chown nobody "$dir/shared/trace.log"
  OSTRIVAN_TRACE=$dir/shared/trace.log "$tool" --id 1001 --ini "$dir/builtin.ini" --output "$dir/s.pdf" >/dev/null ||
      fail "another user's diagnostics file failed the call"
  [ "$(cat "$dir/shared/trace.log")" = theirs ] || fail "the trace line went into another user's file"
fi

[ $failures = 0 ] && echo "diagnostics: all checks passed"
exit $failures
