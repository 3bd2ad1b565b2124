#!/usr/bin/env bash
# Creates the main database, the description bank and the readers repository on the cluster named by
# the PG* variables, each from its two scripts in sql/, when it does not exist yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

create() {
  local db=$1 base=$2
  if [[ $(psql -X -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$db'") == 1 ]]; then
    return 0
  fi
  echo "create-databases: creating $db"
  psql -X -q -d postgres -c "CREATE DATABASE $db ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' LOCALE 'C.UTF-8' TEMPLATE template0"
  for f in "$root/sql/$base.sql" "$root/sql/${base}_insert_first.sql"; do
    [[ -f "$f" ]] || continue
    # Batches end at lines that are exactly GO or go.
    sed -E '/^(GO|go)\r?$/d' "$f" | psql -X -q -v ON_ERROR_STOP=1 -d "$db" >/dev/null
  done
}

create vey2000 vey2000
create vey2000_bank vey2000_bank
create vey2000_repo vey2000_repo
