#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Starts a private CUPS server for the tests: unix socket only, its own config and spool, a
# PDF-to-file queue as the default, a second PDF-to-file queue, a queue that rejects jobs, one that
# is stopped (it takes jobs and holds them) and one that asks every client for a password; and a second server without any printer, standing for a machine where none is set up.
# Writes DIR/cups.env (KEY=VALUE lines) once everything answers.
# Usage: cups-start.sh DIR   (DIR/cups is wiped). Needs root and cups-daemon, cups-client, cups-filters.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$(realpath -m "${1:?usage: cups-start.sh SERVICES_DIR}")
D=$OUT/cups
QUEUE=ostrivan_pdf
REJECTING=ostrivan_rejecting
OTHER=ostrivan_other
SECURED=ostrivan_secured
STOPPED=ostrivan_stopped
FAULTS=ostrivan_faults  # the fault sweep's alone (scripts/faults.sh counts its jobs)

bash "$HERE/cups-stop.sh" "$OUT"
[ "$(id -u)" = 0 ] || { echo "cups-start.sh: the private cupsd needs root" >&2; exit 1; }
command -v cupsd >/dev/null || { echo "cups-start.sh: cupsd not installed (cups-daemon)" >&2; exit 1; }
# A unix socket path is limited to 107 bytes.
[ ${#D} -lt 85 ] || { echo "cups-start.sh: folder path too long for a socket: $D" >&2; exit 1; }
rm -rf "$D" "$OUT/cups.env"

# start_cupsd FOLDER: one private cupsd listening on FOLDER/cups.sock, its PID in FOLDER/cupsd.pid.
start_cupsd() {
  local S=$1
  mkdir -p "$S"/{etc/ppd,spool/tmp,cache,state,log,out}
  chmod 755 "$S"   # filters run as user lp and must reach the spool
  cat > "$S/etc/cupsd.conf" <<CONF
LogLevel ${OSTRIVAN_CUPS_LOGLEVEL:-warn}
Listen $S/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
PreserveJobHistory Yes
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
# Nobody can log in here: a client asked for a password has to give up.
<Location /printers/$SECURED>
  AuthType Basic
  Require user ostrivan-nobody
</Location>
CONF
  cat > "$S/etc/cups-files.conf" <<CONF
ServerRoot $S/etc
RequestRoot $S/spool
TempDir $S/spool/tmp
CacheDir $S/cache
StateDir $S/state
ErrorLog $S/log/error_log
AccessLog $S/log/access_log
PageLog $S/log/page_log
FileDevice Yes
# Local clients are not let in on their user id, so the secured queue really asks for a password.
PeerCred Off
CONF
  # Never run cupsctl against this server: it would upload the system's own cupsd.conf.
  setsid cupsd -f -c "$S/etc/cupsd.conf" -s "$S/etc/cups-files.conf" </dev/null >>"$S/log/cupsd.out" 2>&1 &
  echo $! > "$S/cupsd.pid"
  for _ in $(seq 200); do
    CUPS_SERVER=$S/cups.sock lpstat -r >/dev/null 2>&1 && return 0
    kill -0 "$(cat "$S/cupsd.pid")" 2>/dev/null || { cat "$S/log/cupsd.out" "$S/log/error_log" >&2 2>/dev/null; exit 1; }
    sleep 0.05
  done
  echo "cups-start.sh: cupsd did not answer on $S/cups.sock" >&2
  exit 1
}

mkdir -p "$D"
chmod 755 "$OUT" "$D"
start_cupsd "$D/main"
# A server with no printer at all, for the "no printer set up" case.
start_cupsd "$D/empty"

S=$D/main
export CUPS_SERVER=$S/cups.sock
unset LPDEST PRINTER
# lpadmin warns that PPD drivers are deprecated; that is expected here.
lpadmin -p "$QUEUE" -E -v "file://$S/out/$QUEUE.pdf" -P "$HERE/cups-test.ppd" 2>/dev/null
lpadmin -p "$OTHER" -E -v "file://$S/out/$OTHER.pdf" -P "$HERE/cups-test.ppd" 2>/dev/null
lpadmin -p "$FAULTS" -E -v "file://$S/out/$FAULTS.pdf" -P "$HERE/cups-test.ppd" 2>/dev/null
lpadmin -p "$REJECTING" -E -v "file:///dev/null" -P "$HERE/cups-test.ppd" 2>/dev/null
lpadmin -p "$SECURED" -E -v "file:///dev/null" -P "$HERE/cups-test.ppd" 2>/dev/null
lpadmin -p "$STOPPED" -E -v "file:///dev/null" -P "$HERE/cups-test.ppd" 2>/dev/null
cupsreject -r "Ostrivan test queue: rejects every job" "$REJECTING"
cupsdisable -r "Ostrivan test queue: stopped for maintenance" "$STOPPED"
lpadmin -d "$QUEUE"
lpstat -d | grep -q "$QUEUE" || { echo "cups-start.sh: $QUEUE is not the default" >&2; exit 1; }
lpstat -a "$QUEUE" | grep -q "^$QUEUE accepting" || { echo "cups-start.sh: $QUEUE does not accept jobs" >&2; exit 1; }
lpstat -a "$OTHER" | grep -q "^$OTHER accepting" || { echo "cups-start.sh: $OTHER does not accept jobs" >&2; exit 1; }
lpstat -a "$REJECTING" | grep -q "not accepting" || { echo "cups-start.sh: $REJECTING still accepts jobs" >&2; exit 1; }
lpstat -p "$STOPPED" | grep -q "disabled" || { echo "cups-start.sh: $STOPPED is not stopped" >&2; exit 1; }

# Written last, so its presence means the server is ready.
cat > "$OUT/cups.env.tmp" <<ENV
CUPS_SERVER=$S/cups.sock
QUEUE=$QUEUE
OUTPUT=$S/out/$QUEUE.pdf
OTHER_QUEUE=$OTHER
OTHER_OUTPUT=$S/out/$OTHER.pdf
FAULTS_QUEUE=$FAULTS
FAULTS_OUTPUT=$S/out/$FAULTS.pdf
REJECTING_QUEUE=$REJECTING
SECURED_QUEUE=$SECURED
STOPPED_QUEUE=$STOPPED
LOG=$S/log/error_log
PAGE_LOG=$S/log/page_log
LOCK=$D/queue.lock
EMPTY_SERVER=$D/empty/cups.sock
ENV
: > "$D/queue.lock"
mv "$OUT/cups.env.tmp" "$OUT/cups.env"
echo "private CUPS server ready: CUPS_SERVER=$S/cups.sock, default queue $QUEUE"
