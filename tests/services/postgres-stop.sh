#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Stops the tests' private PostgreSQL server and removes its files.
# Usage: postgres-stop.sh SERVICES_DIR
set -uo pipefail
services=$(realpath -m "$1")
base="$services/postgres"
bin=$(grep '^BIN=' "$services/postgres.env" 2>/dev/null | cut -d= -f2-)
[ -n "$bin" ] || bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -f "$base/data/postmaster.pid" ]; then
  runuser -u postgres -- "$bin/pg_ctl" -D "$base/data" -m fast -w -t 30 stop >/dev/null ||
    runuser -u postgres -- "$bin/pg_ctl" -D "$base/data" -m immediate stop >/dev/null
fi
rm -rf "$base" "$services/postgres.env"
exit 0
