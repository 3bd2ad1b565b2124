#!/usr/bin/env bash
# scripts/create-databases.sh against the test cluster: a database whose script fails is dropped and the
# run fails; the next run builds it; a database left half-built by an interrupted run is built again.
# Usage: tst_create_databases.sh SOURCE_DIR (the PG* variables name the cluster's superuser).
set -euo pipefail
src=${1:?usage: tst_create_databases.sh SOURCE_DIR}
if [[ -z "${PGPORT:-}" || -z "${PGPASSWORD:-}" ]]; then
  echo "no test cluster (PGPORT/PGPASSWORD)"
  exit 77
fi
tmp=$(mktemp -d /tmp/rv-create.XXXXXX)
name=rvcreate_$$_$RANDOM
login=${name}_login
cleanup() {
  for db in "$name" "${name}_bank" "${name}_repo"; do
    psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
  done
  psql -X -q -d postgres -c "DROP ROLE IF EXISTS $login" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/root/scripts" "$tmp/root/sql" "$tmp/pg" "$tmp/cfg"
cp "$src/scripts/create-databases.sh" "$tmp/root/scripts/"
printf 'CREATE TABLE t (x int);\r\nGO\r\n' > "$tmp/root/sql/vey2000.sql"
printf 'INSERT INTO missing VALUES (1);\r\nGO\r\n' > "$tmp/root/sql/vey2000_insert_first.sql"
for b in vey2000_bank vey2000_repo; do
  printf 'CREATE TABLE t (x int);\r\nGO\r\n' > "$tmp/root/sql/$b.sql"
done

# A stand-in chmod records what the program's INI file held when it was made private.
mkdir -p "$tmp/bin"
cat > "$tmp/bin/chmod" <<EOF
#!/bin/sh
case "\$2" in *VEYLumetra.ini) cat "\$2" > "$tmp/at-chmod" 2>/dev/null || : > "$tmp/at-chmod";; esac
exec /bin/chmod "\$@"
EOF
/bin/chmod +x "$tmp/bin/chmod"

run() {
  PATH="$tmp/bin:$PATH" VEY_PG_DIR="$tmp/pg" XDG_CONFIG_HOME="$tmp/cfg" VEY_DATABASE=$name VEY_LOGIN=$login \
    "$tmp/root/scripts/create-databases.sh"
}
has() { [[ $(psql -X -d postgres -tAc "SELECT count(*) FROM pg_database WHERE datname = '$1'") == 1 ]]; }
rows() { psql -X -d "$name" -tAc "SELECT count(*) FROM t" 2>/dev/null || echo none; }
fail() { echo "FAIL: $*"; exit 1; }

# A failing script of first rows: the run fails and leaves no database behind.
if run; then fail "a run whose script failed reported success"; fi
if has "$name"; then fail "the half-built database $name was kept"; fi
if [[ -e "$tmp/pg/creating-$name" ]]; then fail "the mark of a finished run was left"; fi

# Mended, the next run builds it with its first rows.
printf 'INSERT INTO t VALUES (1);\r\nGO\r\n' > "$tmp/root/sql/vey2000_insert_first.sql"
run || fail "the run after the mend failed"
[[ $(rows) == 1 ]] || fail "the database was not built with its first rows: $(rows)"
has "${name}_bank" || fail "the bank was not built"
# The INI file was private before the login's password went into it.
[[ -e "$tmp/at-chmod" ]] || fail "the INI file was never made private"
if grep -q 'Passwd=' "$tmp/at-chmod"; then fail "the password was in the INI file before it was made private"; fi
[[ $(stat -c %a "$tmp/cfg/VEYLumetra.ini") == 600 ]] || fail "the INI file is not private"

# A run that was interrupted while building (its mark is there): the database is built again.
psql -X -q -d postgres -c "DROP DATABASE $name WITH (FORCE)"
psql -X -q -d postgres -c "CREATE DATABASE $name"
: > "$tmp/pg/creating-$name"
run || fail "the run after an interrupted one failed"
[[ $(rows) == 1 ]] || fail "the half-built database was not built again: $(rows)"
[[ ! -e "$tmp/pg/creating-$name" ]] || fail "the mark was left"

# An existing database is left alone.
psql -X -q -d "$name" -c "INSERT INTO t VALUES (2)"
run || fail "a run over existing databases failed"
[[ $(rows) == 2 ]] || fail "an existing database was changed"
echo "PASS"
