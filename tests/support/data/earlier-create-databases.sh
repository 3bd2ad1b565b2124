#!/usr/bin/env bash
# The set-up script as earlier releases shipped it (scripts/create-databases.sh): libraries made by it are
# in use, owned by the program's login with the scripts loaded by psql, so the tests make such libraries
# with it (its databases and login; the check of the names and the INI file are left out).
# VEY_SOURCE_DIR names the tree whose sql/ it loads.
#
# Creates the program's login "vey" and the main database, the description bank and the readers
# repository on the cluster named by the PG* variables (the superuser's), each from its two scripts in
# sql/, when they do not exist yet. The login's password is kept in $VEY_PG_DIR/vey-password (mode 600).
#
# A half-built database is never left for later runs to take as done: when one of its scripts fails it is
# dropped and the run fails; while it is being built a mark file ($VEY_PG_DIR/creating-<name>) says so,
# and a run that finds the mark of an interrupted one drops that database and builds it again.
# VEY_DATABASE (default vey2000) and VEY_LOGIN (default vey) name another set of databases and login.
set -euo pipefail
root=${VEY_SOURCE_DIR:?}
pwfile="$VEY_PG_DIR/vey-password"
main=${VEY_DATABASE:-vey2000}
login=${VEY_LOGIN:-vey}
if [[ ! -s "$pwfile" ]]; then
  (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pwfile")
  chmod 600 "$pwfile"
fi
vey_pw=$(cat "$pwfile")
if [[ $(psql -X -d postgres -tAc "SELECT 1 FROM pg_roles WHERE rolname = '$login'") != 1 ]]; then
  psql -X -q -d postgres -c "CREATE ROLE $login LOGIN PASSWORD '$vey_pw'"
fi

exists() {
  [[ $(psql -X -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$1'") == 1 ]]
}

drop() {
  psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $1 WITH (FORCE)"
}

create() {
  local db=$1 base=$2
  local mark="$VEY_PG_DIR/creating-$db"
  if [[ -e "$mark" ]]; then
    echo "create-databases: dropping $db, left half-built by a run that did not finish"
    drop "$db"
    rm -f "$mark"
  fi
  if exists "$db"; then
    return 0
  fi
  echo "create-databases: creating $db"
  : > "$mark"
  psql -X -q -d postgres -c "CREATE DATABASE $db OWNER $login ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' LOCALE 'C.UTF-8' TEMPLATE template0"
  for f in "$root/sql/$base.sql" "$root/sql/${base}_insert_first.sql"; do
    [[ -f "$f" ]] || continue
    # Batches end at lines that are exactly GO or go; the scripts run as the database's owner.
    if ! sed -E '/^(GO|go)\r?$/d' "$f" | PGUSER=$login PGPASSWORD="$vey_pw" psql -X -q -v ON_ERROR_STOP=1 -d "$db" >/dev/null; then
      echo "create-databases: $f failed; $db is dropped" >&2
      drop "$db"
      rm -f "$mark"
      return 1
    fi
  done
  # The consistency check of the backups (amcheck) runs under the program's login, as the owner.
  # The administrator's session resolves names in the server's catalogue only.
  PGOPTIONS='-c search_path=pg_catalog,pg_temp' psql -X -q -v ON_ERROR_STOP=1 -d "$db" \
    -c "CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public" \
    -c "GRANT EXECUTE ON FUNCTION public.bt_index_check(regclass, boolean), public.verify_heapam(regclass, boolean, boolean, text, bigint, bigint) TO $login"
  rm -f "$mark"
}

create "$main" vey2000
create "${main}_bank" vey2000_bank
create "${main}_repo" vey2000_repo
