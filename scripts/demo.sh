#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up everything on a fresh machine and prints the typical demo order (1001) through
# ostrivan-print, exactly as the maintenance host calls the library, into a PDF file. Each step
# (packages, build, demo database, print) says when it starts and how long it took; the output of
# the install and the build goes into build/demo-build.log, and the last line says where the PDF is.
#   bash scripts/demo.sh              print order 1001 to build/demo/维修派工单-1001.pdf
#   bash scripts/demo.sh --preview    open the preview window of the same order (needs a display)
#   bash scripts/demo.sh --id 1002    another demo order (see docs/data.md)
#   bash scripts/demo.sh --template   the same order through the report template report/prjsend.rpt
#                                     beside the host (the INI switch at YES), into
#                                     build/demo/维修派工单-模板-1001.pdf
#   bash scripts/demo.sh --template --preview
#                                     the template's preview window (maximised, modal; needs a
#                                     display): the viewer with its print button and the
#                                     printer set-up button; the call returns when it is closed
#   bash scripts/demo.sh --month [YYYY-MM-DD [MONTHS]]
#                                     the month report (report/orders-month.rpt: the orders of
#                                     MONTHS months from that day, default all of 2024, grouped by
#                                     department with totals) into build/demo/维修工单月报.pdf;
#                                     with --preview its preview window
#   bash scripts/demo.sh --matrix [YYYY-MM-DD [MONTHS]]
#                                     the department x month matrix (report/orders-matrix.rpt:
#                                     man-hours and material amounts, default 2024's, with their
#                                     totals) into build/demo/部门月度工时与材料.pdf; with --preview
#                                     its preview window
#   bash scripts/demo.sh --qr         the same order through report/prjsend-qr.rpt, a copy of the
#                                     template with the order id as a QR code, into
#                                     build/demo/维修派工单-QR-1001.pdf, and the code read back
#                                     with zbarimg from a 300 dpi rendering; with --preview its
#                                     preview window
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=0
ID=1001
ROUTE=builtin
while [ $# -gt 0 ]; do
  case "$1" in
    --preview) MODE=1 ;;
    --id) ID=$2; shift ;;
    --template) ROUTE=template ;;
    --qr) ROUTE=qr ;;
    --month | --matrix)
      ROUTE=${1#--}
      MONTH=2024-01-01
      MONTHS=12
      if [ $# -gt 1 ] && [ "${2#--}" = "$2" ]; then MONTH=$2; MONTHS=1; shift; fi
      if [ $# -gt 1 ] && [ "${2#--}" = "$2" ]; then MONTHS=$2; shift; fi
      ;;
    *) echo "usage: $0 [--template | --qr | --month [YYYY-MM-DD [MONTHS]] | --matrix [YYYY-MM-DD [MONTHS]]] [--preview] [--id ID]" >&2; exit 2 ;;
  esac
  shift
done
# Each step says when it starts and how long it took; what the install and the build print goes
# into one log file, named here and shown in part when a step fails.
mkdir -p "${OSTRIVAN_BUILD:-build}"
LOG=$(cd "${OSTRIVAN_BUILD:-build}" && pwd)/demo-build.log
: >"$LOG"
STEPS=4
step_no=0
step_begin() {
  step_no=$((step_no + 1))
  step_name=$1
  step_started=$(date +%s%N)
  echo "== [$step_no/$STEPS] $1 ..."
}
step_end() {
  local ms=$(( ($(date +%s%N) - step_started) / 1000000 ))
  printf '   完成, 用时 %d.%d s\n' $((ms / 1000)) $((ms % 1000 / 100))
}
logged_step() {
  step_begin "$1"
  shift
  if ! "$@" >>"$LOG" 2>&1; then
    echo "   失败: $step_name; 最后几行如下, 完整输出在 $LOG"
    tail -n 25 "$LOG" | sed 's/^/   | /'
    exit 1
  fi
  step_end
}
echo "安装与构建的输出写在 $LOG"
logged_step "检查并安装所需的 Debian 软件包 (scripts/install-deps.sh; 第一次要几分钟)" bash scripts/install-deps.sh
logged_step "构建库与 ostrivan-print (scripts/build.sh; 第一次约一两分钟)" bash scripts/build.sh
BUILD=$(cd "${OSTRIVAN_BUILD:-build}" && pwd)
DEMO=$BUILD/demo
logged_step "生成演示数据库 $DEMO/maint.db (demo/make-demo.sh)" bash demo/make-demo.sh "$DEMO"
step_begin "打印维修派工单 $ID"
# The host's INI files are GBK; one for each route.
printf '[工程部]\r\n维修派工单使用水晶报表=NO\r\n' | iconv -f UTF-8 -t GBK > "$DEMO/builtin.ini"
printf '[工程部]\r\n维修派工单使用水晶报表=YES\r\n' | iconv -f UTF-8 -t GBK > "$DEMO/template.ini"
export OSTRIVAN_DRIVE_C=$DEMO/drive_c
# The template route hands the host's data link file to every table of the template; here the
# demo's, named as the host names it (a Windows path on drive C:).
UDL='c:\valmo\orbeck.UDL'
if [ "$ROUTE" = month ] || [ "$ROUTE" = matrix ]; then
  # A designer's run: this template instead of report/prjsend.rpt, parameter 1 the id (its row
  # is marked), the others by name.
  if [ "$ROUTE" = month ]; then FILE=orders-month.rpt NAME=维修工单月报; else FILE=orders-matrix.rpt NAME=部门月度工时与材料; fi
  MONTH_ARGS=(--template "$BUILD/tools/report/$FILE" --id "$ID" --udl "$UDL"
              --param "Month=$MONTH" --param "Months=$MONTHS")
  if [ "$MODE" = 0 ]; then
    PDF=$DEMO/$NAME.pdf
    rm -f "$PDF"
    "$BUILD/tools/ostrivan-print" "${MONTH_ARGS[@]}" --mode 0 --output "$PDF"
    step_end
    echo "$NAME已打印到 PDF: $PDF"
  else
    "$BUILD/tools/ostrivan-print" "${MONTH_ARGS[@]}" --mode 1
    step_end
  fi
  exit 0
fi
if [ "$ROUTE" = qr ]; then
  QR_ARGS=(--template "$BUILD/tools/report/prjsend-qr.rpt" --id "$ID" --udl "$UDL")
  if [ "$MODE" = 0 ]; then
    PDF=$DEMO/维修派工单-QR-$ID.pdf
    rm -f "$PDF"
    "$BUILD/tools/ostrivan-print" "${QR_ARGS[@]}" --mode 0 --output "$PDF"
    step_end
    echo "派工单(带二维码)已打印到 PDF: $PDF"
    pdftoppm -r 300 -png -singlefile "$PDF" "$DEMO/维修派工单-QR-$ID"
    echo "二维码读出: $(zbarimg --raw -q "$DEMO/维修派工单-QR-$ID.png" 2>/dev/null)"
  else
    "$BUILD/tools/ostrivan-print" "${QR_ARGS[@]}" --mode 1
    step_end
  fi
  exit 0
fi
SUFFIX=
[ "$ROUTE" = template ] && SUFFIX=-模板
if [ "$MODE" = 0 ]; then
  PDF=$DEMO/维修派工单$SUFFIX-$ID.pdf
  rm -f "$PDF"
  OSTRIVAN_PRINTER=$PDF "$BUILD/tools/ostrivan-print" --kind 0 --id "$ID" --mode 0 --ini "$DEMO/$ROUTE.ini" --udl "$UDL"
  step_end
  echo "派工单已打印到 PDF: $PDF"
else
  "$BUILD/tools/ostrivan-print" --kind 0 --id "$ID" --mode 1 --ini "$DEMO/$ROUTE.ini" --udl "$UDL"
  step_end
fi
