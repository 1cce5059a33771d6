#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# A print server that asks for a password: ostrivan-print, started from a terminal, must fail with
# a message naming the queue instead of waiting for a password typed on that terminal.
# Usage: password_prompt.sh OSTRIVAN_PRINT SERVICES_DIR SOURCE_DIR
set -u
tool=$1 services=$2 source=$3
. "$services/cups.env"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bash "$source/demo/make-demo.sh" "$dir" >/dev/null || { echo "demo/make-demo.sh failed"; exit 1; }
: >"$dir/builtin.ini"
export CUPS_SERVER OSTRIVAN_DRIVE_C="$dir/drive_c" OSTRIVAN_PRINTER="$SECURED_QUEUE" LC_ALL=C.UTF-8
unset LPDEST PRINTER
# script gives the tool a terminal of its own, the way a user's shell would.
timeout 20 script -qec "'$tool' --id 1001 --ini '$dir/builtin.ini'" "$dir/typescript" </dev/null >/dev/null 2>&1
rc=$?
if [ $rc = 124 ]; then
    echo "ostrivan-print still waits after 20 s:"
    cat "$dir/typescript"
    exit 1
fi
grep -q "打印机队列“$SECURED_QUEUE”要求登录后才能打印" "$dir/typescript" && [ $rc = 1 ] || {
    echo "exit $rc, without the message about the password:"
    cat "$dir/typescript"
    exit 1
}
if grep -q "Password for" "$dir/typescript"; then
    echo "a password was asked for on the terminal:"
    cat "$dir/typescript"
    exit 1
fi
echo "ostrivan-print: the queue that asks for a password is named, and nothing waits"
