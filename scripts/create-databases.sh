#!/usr/bin/env bash
# Creates the program's login "vey" and the main database, the description bank and the readers
# repository on the cluster named by the PG* variables (the superuser's), each from its two scripts in
# sql/, when they do not exist yet. The login's password is kept in $VEY_PG_DIR/vey-password (mode 600).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pwfile="$VEY_PG_DIR/vey-password"

if [[ ! -s "$pwfile" ]]; then
  head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pwfile"
  chmod 600 "$pwfile"
fi
vey_pw=$(cat "$pwfile")
if [[ $(psql -X -d postgres -tAc "SELECT 1 FROM pg_roles WHERE rolname = 'vey'") != 1 ]]; then
  psql -X -q -d postgres -c "CREATE ROLE vey LOGIN PASSWORD '$vey_pw'"
fi

create() {
  local db=$1 base=$2
  if [[ $(psql -X -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$db'") == 1 ]]; then
    return 0
  fi
  echo "create-databases: creating $db"
  psql -X -q -d postgres -c "CREATE DATABASE $db OWNER vey ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' LOCALE 'C.UTF-8' TEMPLATE template0"
  for f in "$root/sql/$base.sql" "$root/sql/${base}_insert_first.sql"; do
    [[ -f "$f" ]] || continue
    # Batches end at lines that are exactly GO or go; the scripts run as the database's owner.
    sed -E '/^(GO|go)\r?$/d' "$f" | PGUSER=vey PGPASSWORD="$vey_pw" psql -X -q -v ON_ERROR_STOP=1 -d "$db" >/dev/null
  done
}

create vey2000 vey2000
create vey2000_bank vey2000_bank
create vey2000_repo vey2000_repo

# The program's INI file: the login, given once in clear text; the program stores it protected.
ini="${XDG_CONFIG_HOME:-$HOME/.config}/VEYLumetra.ini"
mkdir -p "$(dirname "$ini")"
if ! grep -q '^\[MSSQL\]' "$ini" 2>/dev/null; then
  printf '\n[MSSQL]\nUserName=vey\nPasswd=%s\nSQLServerLocalization=local\n' "$vey_pw" >> "$ini"
  chmod 600 "$ini"
fi
