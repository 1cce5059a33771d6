#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fault injection: every write, sync, rename and close, and the allocations (operator new, and
# the malloc family called from the library's own code), that one print makes fail in turn, on
# both routes (the built-in dispatch list, the template report/prjsend.rpt beside the host) and to
# both destinations (a PDF file, a CUPS queue). Each case must end in a clear error or a complete
# print, leave the earlier file (or none) and no temporary file, and the next call must print
# (tests/faults/fault_host.c checks it all; tests/faults/interposer.cpp fails the calls).
#
# Usage: scripts/faults.sh [--quick] [BUILD] [SERVICES]
#   BUILD: the build folder (default ./build, or $OSTRIVAN_BUILD), built already;
#   SERVICES: a services folder whose private CUPS server is running (ctest's); without one the
#     script starts its own and stops it at the end;
#   --quick: a few cases of each kind (the plain test run's); without it, every case, and the
#     allocations with a stride that keeps about $OSTRIVAN_FAULT_ALLOCATIONS (400) of them.
# OSTRIVAN_FAULT_LOG=FILE keeps every case's line; OSTRIVAN_FAULT_ALLOCATION_KIND=malloc fails
# every malloc of the process in place of the library's allocations (a look at Qt, not a check).
# A crash is a fault, with the stack of the call that failed (resolved with addr2line).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quick=0
if [ "${1:-}" = --quick ]; then
    quick=1
    shift
fi
build=$(cd "${1:-${OSTRIVAN_BUILD:-$here/build}}" && pwd)
services=${2:-}
host=$build/tests/faults/fault_host
interposer=$build/tests/faults/libostrivan_faults.so
[ -x "$host" ] && [ -f "$interposer" ] || { echo "faults.sh: build $build first (fault_host, libostrivan_faults.so)"; exit 2; }

work=$(mktemp -d)
chmod 755 "$work"  # the private cupsd's backends write below it as another user
own_cups=""
cleanup() {
    [ -n "$own_cups" ] && bash "$here/tests/services/cups-stop.sh" "$own_cups" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

if [ -z "$services" ] || [ ! -f "$services/cups.env" ]; then
    services=$work/services
    own_cups=$services
    bash "$here/tests/services/cups-start.sh" "$services" >"$work/cups-start.log" 2>&1 ||
        { cat "$work/cups-start.log"; echo "faults.sh: the private CUPS server did not start"; exit 1; }
fi
# shellcheck disable=SC1091
. "$services/cups.env"
# A queue no other test prints to: the host counts the jobs of each case.
[ -n "${FAULTS_QUEUE:-}" ] || { echo "faults.sh: $services/cups.env names no FAULTS_QUEUE (tests/services/cups-start.sh)"; exit 1; }
export CUPS_SERVER QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset LPDEST PRINTER OSTRIVAN_PRINTER OSTRIVAN_TEMPLATE OSTRIVAN_TEMPLATE_PARAMETERS OSTRIVAN_TEMPLATE_CHECK OSTRIVAN_TRACE

# The demo database and data link; a host program with report/prjsend.rpt beside it.
bash "$here/demo/make-demo.sh" "$work/demo" >/dev/null || { echo "faults.sh: demo/make-demo.sh failed"; exit 1; }
export OSTRIVAN_DRIVE_C=$work/demo/drive_c
udl=$work/demo/drive_c/valmo/orbeck.UDL
mkdir -p "$work/host/report"
cp "$host" "$work/host/fault_host"
cp "$here/demo/report/prjsend.rpt" "$work/host/report/prjsend.rpt"
# The time of day stands still for the host (the lists show the time of the print): each print's
# file is then the first one's, byte for byte.
export OSTRIVAN_FAULT_CLOCK=1767258000
: >"$work/builtin.ini"
# [工程部] 维修派工单使用水晶报表=YES, in GBK
printf '[\271\244\263\314\262\277]\r\n\316\254\320\336\305\311\271\244\265\245\312\271\323\303\313\256\276\247\261\250\261\355=YES\r\n' >"$work/template.ini"

faults=0
cases=0
report=$work/report.txt
: >"$report"
# OSTRIVAN_FAULT_LOG=FILE keeps every case's line (the message of each failed call) in FILE.
case_log=${OSTRIVAN_FAULT_LOG:-$work/cases.txt}
: >"$case_log"

# The inlined frames of the call that failed last in LOG (the interposer's backtrace).
failing_site() {
    awk '/^fault: /{block=""} {block=block $0 "\n"} END{printf "%s", block}' "$1" |
        sed -n 's/^\([^(]*\)(\(+0x[0-9a-f]*\))\[.*/\1 \2/p' |
        while read -r lib offset; do
            echo "${lib##*/}: $(addr2line -f -C -i -p -e "$lib" "$offset" 2>/dev/null | head -c 400)"
        done
}

destination_name() {
    case $1 in
        cups:*) echo cups ;;
        *) echo pdf ;;
    esac
}

# sweep ROUTE DEST KINDS FIRST LAST STRIDE: runs the host over the range, again after a crash from
# the case after the one that crashed.
sweep() {
    local route=$1 dest=$2 kinds=$3 first=$4 last=$5 stride=$6 ini calls="" swept=0
    if [ "$route" = builtin ]; then ini=$work/builtin.ini; else ini=$work/template.ini; fi
    local label="$route, $(destination_name "$dest"), $kinds"
    while :; do
        local log=$work/case.log err=$work/case.err rc
        # (In a subshell that waits for it: the shell's own note of a crashed program stays out of
        # the output.)
        (OSTRIVAN_FAULT_BACKTRACE=1 LD_PRELOAD=$interposer timeout 600 "$work/host/fault_host" \
            "$ini" "$udl" 1001 "$dest" "$kinds" "$first" "$last" "$stride" >"$log" 2>"$err"
            exit $?) 2>/dev/null
        rc=$?
        [ -z "$calls" ] && calls=$(sed -n 's/^calls //p' "$log")
        swept=$((swept + $(grep -c '^case ' "$log")))
        grep '^case \|^FAULT' "$log" | while IFS= read -r line; do echo "$label: $line"; done >>"$case_log"
        grep '^FAULT' "$log" | while IFS= read -r line; do echo "$label: $line"; done >>"$report"
        faults=$((faults + $(grep -c '^FAULT' "$log")))
        [ "$rc" -le 1 ] && break
        local crashed site
        crashed=$(sed -n 's/^start //p' "$log" | tail -n 1)
        if [ -z "$crashed" ]; then
            echo "$label: the host ended ($rc) before the first case:" >>"$report"
            tail -n 5 "$err" >>"$report"
            faults=$((faults + 1))
            break
        fi
        swept=$((swept + 1))
        faults=$((faults + 1))
        site=$(failing_site "$err")
        {
            echo "$label: CRASH in case $crashed (exit $rc):"
            grep -v '^fault: \|^/' "$err" | tail -n 3
            # Qt 6.4's QHash and QSet insert is noexcept: memory that runs out inside one ends the process.
            if grep -q 'QHashPrivate::' <<<"$site"; then
                echo "  (an allocation inside a QHash/QSet insert, which is noexcept: keep that map in a standard container, app/QtKeyHash.h)"
            fi
            echo "$site" | grep -v '^libostrivan_faults' | head -n 16 | sed 's/^/    /'
        } >>"$report"
        first=$((crashed + stride))
        [ "$last" != 0 ] && [ "$first" -gt "$last" ] && break
    done
    cases=$((cases + swept))
    local sampled=""
    [ "$stride" -gt 1 ] && sampled=" (every ${stride}th)"
    printf '  %-26s %6s calls, %5d cases%s\n' "$label:" "${calls:-?}" "$swept" "$sampled"
}

# How many calls of KINDS one print makes on ROUTE to DEST.
count_calls() {
    local ini
    if [ "$1" = builtin ]; then ini=$work/builtin.ini; else ini=$work/template.ini; fi
    LD_PRELOAD=$interposer "$work/host/fault_host" "$ini" "$udl" 1001 "$2" "$3" 1 1 1 2>/dev/null | sed -n 's/^calls //p'
}

start=$(date +%s)
allocation_cases=${OSTRIVAN_FAULT_ALLOCATIONS:-400}
# "malloc": every malloc of the process instead, Qt's own included (some of Qt's paths use a failed
# malloc's null: a crash in Qt, docs/output.md); not part of the sweep.
allocations=${OSTRIVAN_FAULT_ALLOCATION_KIND:-alloc}
for route in builtin template; do
    mkdir -p "$work/out-$route"
    for dest in "$work/out-$route/dispatch.pdf" "cups:$FAULTS_QUEUE:$FAULTS_OUTPUT"; do
        for kinds in write sync rename close; do
            if [ $quick = 1 ]; then sweep $route "$dest" $kinds 1 3 1; else sweep $route "$dest" $kinds 1 0 1; fi
        done
        # The shaper's first allocations (the title's line): a shaper without memory is a failed
        # print, not a page without the line. (Not all of them: docs/output.md.)
        [ "$(destination_name "$dest")" = pdf ] && sweep $route "$dest" shaper 1 3 1
        calls=$(count_calls $route "$dest" "$allocations")
        if [ $quick = 1 ]; then
            stride=$(( ${calls:-0} / 5 + 1 ))
        else
            stride=$(( ${calls:-0} / allocation_cases + 1 ))
        fi
        sweep $route "$dest" "$allocations" 1 0 "$stride"
    done
done

echo "== $cases cases in $(( $(date +%s) - start )) s"
if [ $faults -gt 0 ]; then
    echo "== $faults fault(s):"
    cat "$report"
    exit 1
fi
echo "== no faults"
