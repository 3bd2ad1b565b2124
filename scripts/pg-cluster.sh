#!/usr/bin/env bash
# Private PostgreSQL 15 cluster for the program and its tests.
#   pg-cluster.sh start DIR [PORT]  initialise (once) and start a cluster in DIR/data on 127.0.0.1;
#                                    writes DIR/env.sh (PG* variables, ODBCSYSINI) and DIR/odbc/*.ini
#   pg-cluster.sh stop DIR           stop it
# The superuser is "postgres" with a random password kept in DIR/pwfile (mode 600). The server takes SSL
# connections with a self-signed certificate made at the first start (DIR/data/server.crt and server.key,
# owned by the server's user, the key mode 600); the data sources ask for SSL (SSLmode=prefer).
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

# The PostgreSQL Unicode ODBC driver of this machine: as the system's driver list names it (a bare file
# name lies in the driver manager's folder), else the file in the multiarch library folder.
odbc_driver() {
  local name arch dir
  arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch 2>/dev/null || true)
  name=$(env -u ODBCSYSINI odbcinst -q -d -n "PostgreSQL Unicode" 2>/dev/null | sed -n "s/^Driver=//p" | head -1 || true)
  if [[ -n "$name" && "$name" == /* && -f "$name" ]]; then echo "$name"; return 0; fi
  for dir in ${arch:+/usr/lib/$arch/odbc} /usr/lib/odbc /usr/lib64/odbc /usr/local/lib/odbc; do
    if [[ -f "$dir/${name:-psqlodbcw.so}" ]]; then echo "$dir/${name:-psqlodbcw.so}"; return 0; fi
  done
  name=$(find /usr/lib /usr/lib64 /usr/local/lib -name psqlodbcw.so 2>/dev/null | head -1)
  if [[ -n "$name" ]]; then echo "$name"; return 0; fi
  echo "pg-cluster: the PostgreSQL Unicode ODBC driver (psqlodbcw.so) is not installed" >&2
  return 1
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
  # SSL: a self-signed certificate for this cluster, made once.
  if [[ ! -s "$data/server.crt" || ! -s "$data/server.key" ]]; then
    (umask 077 && openssl req -new -x509 -days 3650 -nodes -newkey rsa:2048 -subj "/CN=127.0.0.1" \
      -keyout "$data/server.key" -out "$data/server.crt" >"$dir/openssl.log" 2>&1) \
      || { cat "$dir/openssl.log"; exit 1; }
    chmod 600 "$data/server.key"
    chmod 644 "$data/server.crt"
    if [[ $(id -u) -eq 0 ]]; then chown postgres:postgres "$data/server.key" "$data/server.crt"; fi
  fi
  port=${3:-}
  if [[ -z "$port" && -f "$dir/port" ]]; then port=$(cat "$dir/port"); fi
  if [[ -z "$port" ]]; then port=$(free_port); fi
  echo "$port" > "$dir/port"
  mkdir -p "$dir/sock"
  if [[ $(id -u) -eq 0 ]]; then chown postgres "$dir/sock" "$dir/port"; fi
  if ! run_pg "$PGBIN/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    run_pg "$PGBIN/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/sock -c max_connections=200 -c fsync=${PG_FSYNC:-on} -c ssl=on" start >/dev/null \
      || { tail -20 "$dir/server.log"; exit 1; }
  fi
  pw=$(cat "$dir/pwfile")
  mkdir -p "$dir/odbc"
  driver=$(odbc_driver)
  setup=$(dirname "$driver")/libodbcpsqlS.so
  {
    echo "[PostgreSQL Unicode]"
    echo "Description=PostgreSQL ODBC driver (Unicode)"
    echo "Driver=$driver"
    if [[ -f "$setup" ]]; then echo "Setup=$setup"; fi
  } > "$dir/odbc/odbcinst.ini"
  : > "$dir/odbc/odbc.ini"
  for pair in VEY2000:vey2000 VEY2000_BANK:vey2000_bank VEY2000_REPO:vey2000_repo; do
    dsn=${pair%%:*}; db=${pair#*:}
    cat >> "$dir/odbc/odbc.ini" <<INI
[$dsn]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
SSLmode=prefer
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
