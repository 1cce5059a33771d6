#!/bin/sh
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

"$tool" --help | grep -q -- "--udl" || { echo "--help does not list the options"; failures=$((failures + 1)); }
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

[ $failures = 0 ] && echo "ostrivan-print: all checks passed"
exit $failures
