# SPDX-License-Identifier: Apache-2.0
# The start the scripts that drive real windows have in common. Sourced by a script running under
# `set -euo pipefail` that has set SRC (the source tree):
#   x_work NAME                 a folder of this run alone, emptied away at exit
#   x_session BUILD_DIR NAME    that, on the display of the fixture "xdisplay", with xdrive.sh
#   x_designer                  the designer as installed, the demo database, a home of its own
#   x_host [TEMPLATE]           the demo database and a host folder with ostrivan-print

# x_work NAME: WORK a new folder /tmp/ostrivan-NAME-XXXXXX; at exit every process in PIDS ended,
# WORK copied to $KEEP (when set, to look at a run afterwards) and removed.
x_work() {
  WORK=$(mktemp -d "/tmp/ostrivan-$1-XXXXXX")
  PIDS=()
  trap x_cleanup EXIT
}
x_cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -z "${KEEP:-}" ] || cp -r "$WORK" "$KEEP"
  rm -rf "$WORK"
}

# x_session BUILD_DIR NAME: BUILD the build folder, DISPLAY the one the fixture "xdisplay" runs
# (services/xdisplay.env of the build folder), x_work NAME, the helpers of xdrive.sh; check and
# must count the failures in fail.
x_session() {
  BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
  local env=$BUILD/services/xdisplay.env
  [ -f "$env" ] || { echo "FAIL: no display of the fixture xdisplay ($env)"; exit 1; }
  export "$(grep '^DISPLAY=' "$env")"
  x_work "$2"
  . "$SRC/tests/support/xdrive.sh"
  fail=0
}
# check WHAT COMMAND...: "ok" or "FAIL" said, a failure counted; the script goes on.
check() { if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
# must WHAT COMMAND...: the script ends on a failure (what the designer said shown): the steps
# after it need it.
must() { "${@:2}" || { echo "FAIL: $1"; [ -f "$WORK/designer.log" ] && cat "$WORK/designer.log"; exit 1; }; }

# x_home: HOME and the XDG folders in WORK: the user's settings and recovery copies of this run alone.
x_home() {
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
  mkdir -p "$HOME"
}

# x_designer: the build installed into WORK/stage (DESIGNER, PRINT its programs), the demo
# database in WORK/demo (UDL its link file), x_home, the designer's screen map in MAP, WORK/t for
# the templates of the run.
x_designer() {
  DESTDIR="$WORK/stage" cmake --install "$BUILD" --prefix /usr >/dev/null
  DESIGNER=$WORK/stage/usr/bin/ostrivan-designer
  PRINT=$WORK/stage/usr/bin/ostrivan-print
  bash "$SRC/demo/make-demo.sh" "$WORK/demo" >/dev/null
  UDL=$WORK/demo/drive_c/valmo/orbeck.UDL
  x_home
  export MAP=$WORK/map.txt OSTRIVAN_DESIGNER_SCREEN_MAP=$WORK/map.txt
  mkdir -p "$WORK/t"
}
# start_designer [ARG...]: the designer started on a new screen map (DPID, in PIDS), its output in
# WORK/designer.log.
start_designer() {
  rm -f "$MAP"
  "$DESIGNER" --udl "$UDL" "$@" >>"$WORK/designer.log" 2>&1 &
  DPID=$!
  PIDS+=("$DPID")
}
gone() { ! kill -0 "$1" 2>/dev/null; }

# x_host [TEMPLATE]: the demo database in WORK (WORK/drive_c) and the maintenance host's folder
# WORK/host as the host has it: ostrivan-print of the build, TEMPLATE (the demo's prjsend.rpt
# unless given) as report/prjsend.rpt beside it.
x_host() {
  bash "$SRC/demo/make-demo.sh" "$WORK" >/dev/null
  mkdir -p "$WORK/host/report"
  cp "$BUILD/tools/ostrivan-print" "$WORK/host/"
  # The copy finds the library one folder up, as the build's program does ($ORIGIN/..).
  ln -s "$BUILD/libOstrivan.so.1" "$WORK/libOstrivan.so.1"
  cp "${1:-$SRC/demo/report/prjsend.rpt}" "$WORK/host/report/prjsend.rpt"
}
# host_ini FILE YES|NO: the host's ini (GBK, CRLF) choosing the template route (YES) or the built-in one.
host_ini() { printf '[工程部]\r\n维修派工单使用水晶报表=%s\r\n' "$2" | iconv -f UTF-8 -t GBK >"$1"; }
