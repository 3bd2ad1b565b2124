#!/usr/bin/env bash
# Private PostgreSQL 15 cluster for the program and its tests.
#   pg-cluster.sh start DIR [PORT]  initialise (once) and start a cluster in DIR/data on 127.0.0.1;
#                                    writes DIR/env.sh (PG* variables, ODBCSYSINI) and DIR/odbc/*.ini
#   pg-cluster.sh stop DIR           stop it
# The superuser is "postgres" with a random password kept in DIR/pwfile (mode 600).
set -euo pipefail

cmd=${1:?usage: pg-cluster.sh start|stop DIR [PORT]}
dir=${2:?usage: pg-cluster.sh start|stop DIR [PORT]}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
run_pg() {
  # initdb and pg_ctl refuse to run as root
  if [[ $(id -u) -eq 0 ]]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}

free_port() {
  /usr/bin/python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

case "$cmd" in
start)
  data="$dir/data"
  if [[ $(id -u) -eq 0 ]]; then chown postgres:postgres "$dir"; chmod 755 "$dir"; fi
  if [[ ! -s "$dir/pwfile" ]]; then
    head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$dir/pwfile"
  fi
  if [[ $(id -u) -eq 0 ]]; then chown postgres "$dir/pwfile"; fi
  chmod 600 "$dir/pwfile"
  if [[ ! -f "$data/PG_VERSION" ]]; then
    run_pg "$PGBIN/initdb" -D "$data" -U postgres --auth=scram-sha-256 --pwfile="$dir/pwfile" \
      --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
  fi
  port=${3:-}
  if [[ -z "$port" && -f "$dir/port" ]]; then port=$(cat "$dir/port"); fi
  if [[ -z "$port" ]]; then port=$(free_port); fi
  echo "$port" > "$dir/port"
  mkdir -p "$dir/sock"
  if [[ $(id -u) -eq 0 ]]; then chown postgres "$dir/sock" "$dir/port"; fi
  if ! run_pg "$PGBIN/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    run_pg "$PGBIN/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/sock -c max_connections=200 -c fsync=${PG_FSYNC:-on}" start >/dev/null \
      || { tail -20 "$dir/server.log"; exit 1; }
  fi
  pw=$(cat "$dir/pwfile")
  mkdir -p "$dir/odbc"
  driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so
  cat > "$dir/odbc/odbcinst.ini" <<INI
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$driver
Setup=/usr/lib/x86_64-linux-gnu/odbc/libodbcpsqlS.so
INI
  : > "$dir/odbc/odbc.ini"
  for pair in VEY2000:vey2000 VEY2000_BANK:vey2000_bank VEY2000_REPO:vey2000_repo; do
    dsn=${pair%%:*}; db=${pair#*:}
    cat >> "$dir/odbc/odbc.ini" <<INI
[$dsn]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Database=$db
ConnSettings=SET client_encoding TO 'UTF8';SET standard_conforming_strings TO on
MaxVarcharSize=1000

INI
  done
  cat > "$dir/env.sh" <<ENV
export PGHOST=127.0.0.1
export PGPORT=$port
export PGUSER=postgres
export PGPASSWORD='$pw'
export ODBCSYSINI='$dir/odbc'
export VEY_PG_DIR='$dir'
ENV
  chmod 600 "$dir/env.sh"
  echo "pg-cluster: running on 127.0.0.1:$port (data $data)"
  ;;
stop)
  if [[ -f "$dir/data/PG_VERSION" ]]; then
    run_pg "$PGBIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  ;;
*) echo "usage: pg-cluster.sh start|stop DIR [PORT]" >&2; exit 2 ;;
esac
