#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# ostrivan-print as a user runs it: exit codes, result text, error texts in the terminal's encoding.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LC_ALL=C.UTF-8 OSTRIVAN_DRIVE_C="$dir/drive_c"
failures=0

# expect EXIT STDOUT STDERR -- ARGS...
expect() {
    want_rc=$1 want_out=$2 want_err=$3
    shift 4
    out=$("$tool" "$@" 2>"$dir/err")
    rc=$?
    err=$(head -n 1 "$dir/err")
    if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ] || [ "$err" != "$want_err" ]; then
        echo "ostrivan-print $*: exit $rc (want $want_rc), out '$out' (want '$want_out'), err '$err' (want '$want_err')"
        failures=$((failures + 1))
    fi
}

printf '[\271\244\263\314\262\277]\r\n\316\254\320\336\305\311\271\244\265\245\312\271\323\303\313\256\276\247\261\250\261\355=YES\r\n' >"$dir/yes.ini"

expect 0 OK "" -- --kind 1 --id 12 --ini "$dir/yes.ini"
expect 0 OK "" -- --kind=-1 --id=维修-12 --mode=1 --ini="$dir/missing.ini" --udl x.udl
expect 1 "" "ostrivan-print: 'abc' is not a valid integer value" -- --kind abc --ini "$dir/yes.ini"
expect 1 "" "ostrivan-print: '' is not a valid integer value" -- --kind ""
expect 1 "" "ostrivan-print: '0 ' is not a valid integer value" -- --kind "0 "
expect 1 "" "ostrivan-print: '工程' is not a valid integer value" -- --kind 工程
expect 2 "" "ostrivan-print: 未知的参数 --bogus" -- --bogus
expect 2 "" "ostrivan-print: 选项 --id 缺少取值" -- --id
expect 2 "" "ostrivan-print: 选项 --output 的取值 \"x.ps\" 不是以 .pdf、.xlsx 或 .csv 结尾的文件名" -- --output x.ps --id 1
expect 2 "" "ostrivan-print: 选项 --printer 的取值是空的" -- --printer= --id 1
expect 2 "" "ostrivan-print: 选项 --output 与 --printer 只能给出一个" -- --output a.pdf --printer q --id 1
expect 2 "" "ostrivan-print: 打印多张维修派工单时 --output 的文件名必须含有 {id}, 否则后一张会覆盖前一张" -- \
    --output a.pdf --id 1 --id 2
# The program's version and the library's are the header's.
version=$(sed -n 's/^#define OSTRIVAN_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$(dirname "$0")/../../include/ostrivan.h" | paste -sd.)
expect 0 "ostrivan-print $version (libOstrivan.so.${version%%.*} $version)" "" -- --version
expect 2 "" "ostrivan-print: --output - 只能打印一张维修派工单 (标准输出只有一个)" -- --output - --id 1 --id 2
expect 2 "" "ostrivan-print: 选项 --json 不能与 --output - 一起使用 (两者都写到标准输出)" -- --json --output - --id 1
expect 2 "" "ostrivan-print: 选项 --json 不能与 --check 一起使用" -- --json --check --id 1
# A PDF is not written to a terminal (script(1) gives the program one).
got=$(script -qec "$tool --kind 1 --output - --id 1" /dev/null </dev/null 2>&1 | tr -d '\r')
case $got in *"标准输出是终端, 不把 PDF 写到这里"*) ;; *) echo "--output - on a terminal: '$got'"; failures=$((failures + 1)) ;; esac
# After "--" every word is an id, also one that looks like an option.
expect 0 OK "" -- --kind 1 --ini "$dir/yes.ini" -- --bogus
expect 0 "$(printf -- '-1: OK\n--id: OK')" "" -- --kind 1 --ini "$dir/yes.ini" -- -1 --id

for option in --kind --id --mode --ini --udl --output --printer --json --version --help --; do
    "$tool" --help | grep -q -- "^  $option " || { echo "--help does not list $option"; failures=$((failures + 1)); }
done
# Every option's text starts in one column, at least two blanks after the option and its value.
"$tool" --help | grep -- '^  --' >"$dir/help"
columns=$(sed -n 's/^\(  --[a-z]*\( [A-Za-z.=]*\)\{0,1\}  *\).*/\1/p' "$dir/help" | awk '{ print length($0) }' | sort -u)
if [ "$(echo "$columns" | wc -l)" != 1 ] || grep -Eq '^  --[a-z]+( [A-Za-z.=]+)? ?[^ A-Za-z.=]' "$dir/help"; then
    echo "--help: the texts do not start in one column after two blanks:"; cat "$dir/help"
    failures=$((failures + 1))
fi
# The manual page describes every option --help lists, and no other.
man_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$(dirname "$0")/../../docs/man/ostrivan-print.1" |
    sed -n '/^\.TP/{n;p}' | grep -o '^\.B[IR]* \\-\\-[a-z]*' | sed 's/.*\\-\\-/--/' | sort)
help_options=$("$tool" --help | sed -n 's/^  \(--[a-z]*\).*/\1/p' | sort)
[ -n "$help_options" ] && [ "$man_options" = "$help_options" ] ||
    { echo "ostrivan-print(1) lists '$(echo $man_options)', --help '$(echo $help_options)'"; failures=$((failures + 1)); }
"$tool" --help | grep -q "2 命令行有误" || { echo "--help does not give the usage errors' exit status"; failures=$((failures + 1)); }
"$tool" --bogus 2>&1 | grep -q "用法" || { echo "a wrong option does not show the usage"; failures=$((failures + 1)); }

# Characters GBK cannot hold are refused before the call.
expect 2 "" "ostrivan-print: 选项 --id 的取值 \"😀\" 无法转换为 GBK 编码" -- --kind 1 --id 😀

# On the offscreen platform nobody can click a message box: the form's error goes to standard
# error and the call ends (it used to wait for a click for ever).
QT_QPA_PLATFORM=offscreen timeout 60 "$tool" --kind 0 --id 1001 --mode 0 --ini "$dir/missing.ini" \
    >/dev/null 2>"$dir/err"
rc=$?
if [ $rc != 1 ] || [ "$(head -n 1 "$dir/err")" != "数据链接文件 c:\\valmo\\orbeck.UDL 不存在(本地路径 $dir/drive_c/valmo/orbeck.UDL)" ]; then
    echo "offscreen, no data link file: exit $rc (want 1), err '$(head -n 1 "$dir/err")'"
    failures=$((failures + 1))
fi

# Several orders in one run, from the demo database: each one tried, one PDF per order named by
# {id}, a summary naming the failed ones and why, exit status 1. The INI file is given relative to
# the current folder (the library alone would look for a bare name in drive C:'s Windows folder).
bash "$(dirname "$0")/../../demo/make-demo.sh" "$dir/drive_c/.." >/dev/null
mkdir "$dir/run" "$dir/drive_c/Windows"
printf '[\271\244\263\314\262\277]\r\n\316\254\320\336\305\311\271\244\265\245\312\271\323\303\313\256\276\247\261\250\261\355=YES\r\n' >"$dir/drive_c/Windows/route.ini"
: >"$dir/run/route.ini"
out=$(cd "$dir/run" && QT_QPA_PLATFORM=offscreen "$tool" --id 1001 --id 1/2 --id 1003 --ini route.ini \
    --output "pdf-{id}.pdf" 2>"$dir/err")
rc=$?
summary=$(tail -n 1 "$dir/err")
if [ $rc != 1 ] || [ "$out" != "$(printf '1001: OK\n1003: OK')" ] ||
    [ "$summary" != "ostrivan-print: 3 张中 1 张失败: 1/2 (维修单号 \"1/2\" 含有 '/', 不能用在 --output 的文件名中)" ]; then
    echo "several orders: exit $rc (want 1), out '$out', summary '$summary'"
    failures=$((failures + 1))
fi
for id in 1001 1003; do
    # The built-in route (route.ini of the current folder, not the Windows folder's YES) prints "ID:".
    text=$(pdftotext -enc UTF-8 "$dir/run/pdf-$id.pdf" - 2>/dev/null)
    case $text in *"ID: $id"*) ;; *) echo "order $id: no PDF of its own through the built-in route"; failures=$((failures + 1)) ;; esac
done

# --output -: the PDF alone on standard output, the result text on standard error, no file left.
(cd "$dir/run" && QT_QPA_PLATFORM=offscreen TMPDIR=$dir/run "$tool" --id 1002 --ini route.ini --output - \
    >"$dir/stdout.pdf" 2>"$dir/err")
rc=$?
text=$(pdftotext -enc UTF-8 "$dir/stdout.pdf" - 2>/dev/null)
case $rc:$(cat "$dir/err"):$text in
    "0:OK:"*"ID: 1002"*) ;;
    *) echo "--output -: exit $rc, err '$(cat "$dir/err")', $(head -c 8 "$dir/stdout.pdf" | od -c | head -n 1)"; failures=$((failures + 1)) ;;
esac
ls "$dir/run" | grep -q '^ostrivan-print-' && { echo "--output - left $(ls "$dir/run" | grep '^ostrivan-print-')"; failures=$((failures + 1)); }

# --json: one object per order, in order, with what a script needs; the pages are the PDF's.
(cd "$dir/run" && QT_QPA_PLATFORM=offscreen "$tool" --json --ini route.ini --output "json-{id}.pdf" \
    --id 1001 --id 1/2 -- 1002 >"$dir/json" 2>/dev/null)
rc=$?
pages=$(pdfinfo "$dir/run/json-1002.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
python3 - "$dir/json" "$dir/run" "$pages" <<'PY' || failures=$((failures + 1))
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
run, pages = sys.argv[2], int(sys.argv[3] or -1)
want = [
    {"id": "1001", "result": True, "pages": 1, "file": run + "/json-1001.pdf", "error": None},
    {"id": "1/2", "result": False, "pages": None, "file": None,
     "error": "维修单号 \"1/2\" 含有 '/', 不能用在 --output 的文件名中"},
    {"id": "1002", "result": True, "pages": pages, "file": run + "/json-1002.pdf", "error": None},
]
got = [json.loads(line) for line in lines]
if got != want or pages < 2:
    print("--json:", lines, "want", want)
    sys.exit(1)
PY
[ $rc = 1 ] || { echo "--json with a failed order: exit $rc"; failures=$((failures + 1)); }
# The user's own trace file stays theirs: it gets its line, and --json reads the pages from it.
(cd "$dir/run" && QT_QPA_PLATFORM=offscreen OSTRIVAN_TRACE=$dir/user.trace "$tool" --json --ini route.ini \
    --output "json-{id}.pdf" --id 1002 >"$dir/json" 2>/dev/null)
case $(cat "$dir/json"):$(wc -l <"$dir/user.trace") in
    '{"id":"1002","result":true,"pages":'"$pages"',"file":"'"$dir/run/json-1002.pdf"'","error":null}:1') ;;
    *) echo "--json with OSTRIVAN_TRACE: $(cat "$dir/json"), $(wc -l <"$dir/user.trace") trace lines"; failures=$((failures + 1)) ;;
esac
# A printer that is not there: the queue is named, the error is the library's.
(cd "$dir/run" && QT_QPA_PLATFORM=offscreen CUPS_SERVER=$dir/none.sock "$tool" --json --ini route.ini \
    --printer ostrivan_q --id 1001 >"$dir/json" 2>/dev/null)
python3 -c '
import json, sys
o = json.loads(open(sys.argv[1], encoding="utf-8").read())
sys.exit(0 if o["printer"] == "ostrivan_q" and o["result"] is False and sys.argv[2] in o["error"] else 1)' \
    "$dir/json" "$dir/none.sock" || { echo "--json, no CUPS server: $(cat "$dir/json")"; failures=$((failures + 1)); }
# An id that would make {id} another folder or put a control character in a file name is refused
# with its reason; the next id still prints, and nothing is written one folder up.
mkdir -p "$dir/run/o/1001"
nl='
'
(cd "$dir/run" && QT_QPA_PLATFORM=offscreen "$tool" --id .. --id . --id "a${nl}b" --id 'a\b' --id 1001 \
    --ini route.ini --output "o/{id}/x.pdf" >"$dir/out" 2>"$dir/err")
rc=$?
want=$(cat <<'EOF'
ostrivan-print: 维修单 ..: 维修单号 ".." 指向上一级文件夹, 不能用在 --output 的文件名中
ostrivan-print: 维修单 .: 维修单号 "." 指向当前文件夹, 不能用在 --output 的文件名中
ostrivan-print: 维修单 a\nb: 维修单号 "a\nb" 含有控制字符 U+000A, 不能用在 --output 的文件名中
ostrivan-print: 维修单 a\b: 维修单号 "a\b" 含有 '\', 不能用在 --output 的文件名中
EOF
)
if [ $rc != 1 ] || [ "$(head -n 4 "$dir/err")" != "$want" ] || [ "$(cat "$dir/out")" != "1001: OK" ] ||
    [ ! -s "$dir/run/o/1001/x.pdf" ] || [ -e "$dir/run/x.pdf" ] || [ -e "$dir/run/o/x.pdf" ]; then
    echo "ids that are no file names: exit $rc (want 1), out '$(cat "$dir/out")', err '$(cat "$dir/err")'"
    failures=$((failures + 1))
fi

# A template that is not there (nothing, a folder, a FIFO) prints nothing: exit 1 with the reason,
# never "OK", and a FIFO is not waited on.
mkdir "$dir/run/folder.rpt"
mkfifo "$dir/run/fifo.rpt"
for case in "none.rpt|" "folder.rpt|(这是一个文件夹,不是文件)" "fifo.rpt|(不是普通文件)"; do
    name=${case%%|*} why=${case#*|}
    out=$(cd "$dir/run" && QT_QPA_PLATFORM=offscreen timeout 60 "$tool" --template "$name" --id 1001 2>"$dir/err")
    rc=$?
    if [ $rc != 1 ] || [ -n "$out" ] || [ "$(cat "$dir/err")" != "ostrivan-print: $dir/run/$name文件不存在!$why" ]; then
        echo "--template $name: exit $rc (want 1), out '$out', err '$(cat "$dir/err")'"
        failures=$((failures + 1))
    fi
done

# --output and --printer win over OSTRIVAN_PRINTER: the PDF is written although the setting names
# a queue; the queue is tried (on a server that is not there) although the setting names a file.
(cd "$dir/run" && QT_QPA_PLATFORM=offscreen OSTRIVAN_PRINTER=nosuchqueue CUPS_SERVER=$dir/none.sock \
    "$tool" --id 1001 --ini route.ini --output wins.pdf >/dev/null 2>&1) && [ -s "$dir/run/wins.pdf" ] ||
    { echo "--output did not win over OSTRIVAN_PRINTER"; failures=$((failures + 1)); }
err=$(cd "$dir/run" && QT_QPA_PLATFORM=offscreen OSTRIVAN_PRINTER=$dir/run/lost.pdf CUPS_SERVER=$dir/none.sock \
    "$tool" --id 1001 --ini route.ini --printer ostrivan_q 2>&1 >/dev/null)
rc=$?
if [ $rc != 1 ] || [ -e "$dir/run/lost.pdf" ] || ! echo "$err" | grep -q "$dir/none.sock"; then
    echo "--printer did not win over OSTRIVAN_PRINTER: exit $rc, err '$err'"
    failures=$((failures + 1))
fi

# On a GBK terminal the program's messages and the library's errors are GBK (a locale of the
# test's own, built with localedef; the machine's locales are not touched).
mkdir -p "$dir/locale"
if localedef -i zh_CN -f GBK "$dir/locale/zh_CN.GBK" 2>/dev/null || [ -d "$dir/locale/zh_CN.GBK" ]; then
    gbk() { LOCPATH=$dir/locale LC_ALL=zh_CN.GBK QT_QPA_PLATFORM=offscreen "$tool" "$@" 2>&1 >/dev/null | head -n 1 | iconv -f GBK -t UTF-8; }
    got=$(gbk --bogus)
    [ "$got" = "ostrivan-print: 未知的参数 --bogus" ] || { echo "GBK terminal, usage error: '$got'"; failures=$((failures + 1)); }
    got=$(gbk --kind 0 --id 1001 --ini "$dir/run/route.ini" --output "$dir/missing/x.pdf")
    [ "$got" = "ostrivan-print: 无法写入 PDF 文件 $dir/missing/x.pdf:文件夹 $dir/missing 不存在" ] ||
        { echo "GBK terminal, the library's error: '$got'"; failures=$((failures + 1)); }
    # A value typed on a GBK terminal reaches the library as the same GBK.
    got=$(gbk --kind "$(printf '\271\244')")
    [ "$got" = "ostrivan-print: '工' is not a valid integer value" ] || { echo "GBK terminal, GBK value: '$got'"; failures=$((failures + 1)); }
    # What the system says of CUPS's socket comes in GBK here, CUPS's own words in UTF-8: both read.
    got=$(CUPS_SERVER=$dir/none.sock gbk --kind 0 --id 1001 --ini "$dir/run/route.ini" --printer ostrivan_q)
    case $got in
        *"无法连接 CUPS 打印服务器 $dir/none.sock:"*"CUPS 的答复:主机关闭"*) ;;
        *) echo "GBK terminal, the system's words on CUPS: '$got'"; failures=$((failures + 1)) ;;
    esac
else
    echo "GBK terminal: not checked, localedef cannot build zh_CN.GBK here (package locales)"
    failures=$((failures + 1))
fi

[ $failures = 0 ] && echo "ostrivan-print: all checks passed"
exit $failures
