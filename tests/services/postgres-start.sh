#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Starts a private, throw-away PostgreSQL server for the tests (run as root; the server runs as
# the postgres user): loopback TCP on a free port plus a private socket folder, fsync off.
# Loads the demo schema and data into the database "maint_template" (never connected to, so
# tests may copy it) and into "maint", and writes SERVICES/postgres.env.
# Usage: postgres-start.sh SERVICES_DIR DEMO_DIR
set -euo pipefail
services=$(realpath -m "$1")
demo=$(realpath "$2")
base="$services/postgres"
env_file="$services/postgres.env"
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL 服务器程序没有安装(postgresql 包)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "启动测试用 PostgreSQL 需要 root(以 postgres 用户运行服务器)" >&2; exit 1; }

# A server left over from an earlier run of this build folder only.
if [ -f "$base/data/postmaster.pid" ]; then
  runuser -u postgres -- "$bin/pg_ctl" -D "$base/data" -m immediate stop >/dev/null 2>&1 || true
fi
rm -rf "$base" "$env_file"
mkdir -p "$base/data" "$base/sock"
chown -R postgres:postgres "$base"
chmod 700 "$base/data"

user=ostrivan
# Distinctive, with ';' and a quote, so tests see it is passed intact and never shown.
password="Pg;s3cr'et-9174"
superpw=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$superpw" > "$base/superpw"
chown postgres "$base/superpw"
runuser -u postgres -- "$bin/initdb" -D "$base/data" -U postgres -E UTF8 --locale=C.UTF-8 \
  --auth-local=trust --auth-host=scram-sha-256 --pwfile="$base/superpw" -N >"$base/initdb.log"
rm -f "$base/superpw"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + RANDOM % 30000))
}
started=
for _ in 1 2 3 4 5; do
  port=$(free_port)
  if runuser -u postgres -- "$bin/pg_ctl" -D "$base/data" -l "$base/log" -w -t 30 \
      -o "-p $port -c listen_addresses=127.0.0.1 -k $base/sock -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null; then
    started=1
    break
  fi
done
[ -n "$started" ] || { echo "测试用 PostgreSQL 没有启动,见 $base/log" >&2; exit 1; }

psql=(runuser -u postgres -- "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$base/sock" -p "$port")
"${psql[@]}" -d postgres -v pw="$password" <<SQL
CREATE ROLE $user LOGIN CREATEDB PASSWORD :'pw';
CREATE DATABASE maint_template OWNER $user ENCODING 'UTF8' TEMPLATE template0;
SQL
"${psql[@]}" -U "$user" -d maint_template -f "$demo/schema.sql" -f "$demo/data.sql"
"${psql[@]}" -d postgres -c "CREATE DATABASE maint OWNER $user TEMPLATE maint_template"

odbc_driver=$(ls /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so 2>/dev/null | head -1 || true)
cat > "$env_file.tmp" <<ENV
HOST=127.0.0.1
PORT=$port
SOCKET=$base/sock
USER=$user
PASSWORD=$password
DB=maint
TEMPLATE=maint_template
ODBC_DRIVER=$odbc_driver
DATADIR=$base/data
BIN=$bin
ENV
mv "$env_file.tmp" "$env_file"
echo "PostgreSQL 在 127.0.0.1:$port 运行(数据目录 $base/data)"
