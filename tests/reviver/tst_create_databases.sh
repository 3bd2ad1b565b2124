#!/usr/bin/env bash
# scripts/create-databases.sh against the test cluster: a database whose script fails is dropped and the
# run fails; the next run builds it; a database left half-built by an interrupted run (of this script or of
# its earlier form) is built again; existing databases are left alone.
# Usage: tst_create_databases.sh SOURCE_DIR BUILD_DIR [PART] (the PG* variables name the cluster's superuser,
# ODBCSYSINI its data sources). PART 1 runs the failed and interrupted builds, PART 2 the logins and their
# rights (each on databases of its own, so the two can run side by side); without it, both.
set -euo pipefail
src=${1:?usage: tst_create_databases.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: tst_create_databases.sh SOURCE_DIR BUILD_DIR}
part=${3:-all}
if [[ -z "${PGPORT:-}" || -z "${PGPASSWORD:-}" ]]; then
  echo "no test cluster (PGPORT/PGPASSWORD)"
  exit 77
fi
tmp=$(mktemp -d /tmp/rv-create.XXXXXX)
name=rvcreate_$$_$RANDOM
login=${name}_login
opac=${name}_opac
# The name the creation builds the main database under until it is whole.
building=vey_tworzona_$(printf %s "$name" | sha1sum | cut -c1-20)
cleanup() {
  for db in "$name" "${name}_bank" "${name}_repo" "$building"; do
    psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
  done
  for role in "$login" "$opac" "${name}_owner" "${name}_bank_owner" "${name}_repo_owner"; do
    psql -X -q -d postgres -c "DROP ROLE IF EXISTS $role" >/dev/null 2>&1 || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/root/scripts" "$tmp/root/sql" "$tmp/pg" "$tmp/cfg"
cp "$src/scripts/create-databases.sh" "$tmp/root/scripts/"
# Each database has the version row the creation reads (the bank's at 1, the others' at 11).
tables='CREATE TABLE t (x int);\r\nCREATE TABLE param (par_id int, par_int int);\r\nGO\r\n'
printf "$tables" > "$tmp/root/sql/vey2000.sql"
printf 'INSERT INTO missing VALUES (1);\r\nGO\r\n' > "$tmp/root/sql/vey2000_insert_first.sql"
for b in vey2000_bank:1 vey2000_repo:11; do
  printf "$tables" > "$tmp/root/sql/${b%%:*}.sql"
  printf 'INSERT INTO param VALUES (%s, 227);\r\nGO\r\n' "${b##*:}" > "$tmp/root/sql/${b%%:*}_insert_first.sql"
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
    VEY_OPAC_LOGIN=$opac VEY_BUILD_DIR="$build" "$tmp/root/scripts/create-databases.sh"
}
has() { [[ $(psql -X -d postgres -tAc "SELECT count(*) FROM pg_database WHERE datname = '$1'") == 1 ]]; }
rows() { psql -X -d "$name" -tAc "SELECT count(*) FROM t" 2>/dev/null || echo none; }
fail() { echo "FAIL: $*"; exit 1; }

mended_first_rows() {
  printf 'INSERT INTO t VALUES (1);\r\nINSERT INTO param VALUES (11, 227);\r\nGO\r\n' > "$tmp/root/sql/vey2000_insert_first.sql"
}

if [[ $part != 2 ]]; then
# A failing script of first rows: the run fails and leaves no database behind.
if run; then fail "a run whose script failed reported success"; fi
if has "$name"; then fail "the half-built database $name was kept"; fi
if [[ -e "$tmp/pg/creating-$name" ]]; then fail "the mark of a finished run was left"; fi

# Mended, the next run builds it with its first rows.
mended_first_rows
run || fail "the run after the mend failed"
[[ $(rows) == 1 ]] || fail "the database was not built with its first rows: $(rows)"
has "${name}_bank" || fail "the bank was not built"
# The INI file was private before the login's password went into it.
[[ -e "$tmp/at-chmod" ]] || fail "the INI file was never made private"
if grep -q 'Passwd=' "$tmp/at-chmod"; then fail "the password was in the INI file before it was made private"; fi
[[ $(stat -c %a "$tmp/cfg/VEYLumetra.ini") == 600 ]] || fail "the INI file is not private"

# The databases are the setup program's: owned by their owner roles, closed to everyone else, the login
# a member of the owner role.
for db in "$name" "${name}_bank" "${name}_repo"; do
  shape=$(psql -X -d postgres -tAc "SELECT pg_get_userbyid(datdba) || ',' || has_database_privilege('public', datname, 'CONNECT') \
    || ',' || pg_has_role('$login', datdba, 'MEMBER') FROM pg_database WHERE datname = '$db'")
  [[ "$shape" == "${db}_owner,false,true" ]] || fail "$db is not made as the setup program makes it: $shape"
done

# A run killed while it built the main database left it under its building name: the next run drops it
# and builds the database again.
psql -X -q -d postgres -c "DROP DATABASE $name WITH (FORCE)"
psql -X -q -d postgres -c "CREATE DATABASE $building"
run || fail "the run after a killed one failed"
[[ $(rows) == 1 ]] || fail "the database was not built again after a killed run: $(rows)"
if has "$building"; then fail "the database a killed run left was kept"; fi

# The earlier form of this script, interrupted while building (its mark is there): the database is built
# again.
psql -X -q -d postgres -c "DROP DATABASE $name WITH (FORCE)"
psql -X -q -d postgres -c "CREATE DATABASE $name"
: > "$tmp/pg/creating-$name"
run || fail "the run after an interrupted one failed"
[[ $(rows) == 1 ]] || fail "the half-built database was not built again: $(rows)"
[[ ! -e "$tmp/pg/creating-$name" ]] || fail "the mark was left"

fi
if [[ $part == 1 ]]; then
  echo "PASS"
  exit 0
fi
if [[ $part == 2 ]]; then
  mended_first_rows
  run || fail "the first run failed"
fi

# The login exists with another password than the one kept: the run stops and says so.
cp "$tmp/pg/vey-password" "$tmp/password-kept"
echo "inne-haslo" > "$tmp/pg/vey-password"
psql -X -q -d postgres -c "DROP DATABASE ${name}_repo WITH (FORCE)"
if run 2> "$tmp/err"; then fail "a run with a login whose password does not fit reported success"; fi
# It stops before it builds anything, and names the login and the file of its password.
if has "${name}_repo"; then fail "a database was built for a login whose password does not fit"; fi
grep -q "the login $login exists" "$tmp/err" || fail "the run did not name the login: $(cat "$tmp/err")"
grep -qF "$tmp/pg/vey-password" "$tmp/err" || fail "the run did not name the password file: $(cat "$tmp/err")"
cp "$tmp/password-kept" "$tmp/pg/vey-password"
run || fail "the run with the kept password failed"
opens() {
  for db in "$name" "${name}_bank" "${name}_repo"; do
    PGUSER=$login PGPASSWORD=$(cat "$tmp/pg/vey-password") psql -X -d "$db" -tAc "SELECT 1" >/dev/null 2>&1 || return 1
  done
}
opens || fail "the login cannot open its databases"

# A run killed after the login was made and before its rights were given: the next run gives them.
for db in "$name" "${name}_bank" "${name}_repo"; do
  psql -X -q -d postgres -c "REVOKE CONNECT, TEMPORARY ON DATABASE $db FROM $login; REVOKE ${db}_owner FROM $login"
done
run 2> "$tmp/err" || fail "the run after one killed before the grants failed: $(cat "$tmp/err")"
opens || fail "the login was not given its rights on its databases"
# A login made before it had the right to make a database (where its backups' check builds the program's
# schema): the run gives it that one right, and no other right on the server.
psql -X -q -d postgres -c "ALTER ROLE $login NOCREATEDB"
run 2> "$tmp/err" || fail "the run over a login without CREATEDB failed: $(cat "$tmp/err")"
rights=$(psql -X -d postgres -tAc "SELECT rolcreatedb::int::text || rolcreaterole::int::text || rolsuper::int::text FROM pg_roles WHERE rolname = '$login'")
[[ "$rights" == 100 ]] || fail "the login's rights on the server are not CREATEDB alone: $rights"
# A database the script cannot give the right on (its owner is not its owner role): the run stops and says so.
psql -X -q -d postgres -c "ALTER DATABASE ${name}_bank OWNER TO CURRENT_USER; REVOKE CONNECT, TEMPORARY ON DATABASE ${name}_bank FROM $login"
if run 2> "$tmp/err"; then fail "a run whose login cannot open a database reported success"; fi
grep -q "the login $login cannot open the database ${name}_bank" "$tmp/err" || fail "the run did not say which database: $(cat "$tmp/err")"
psql -X -q -d postgres -c "ALTER DATABASE ${name}_bank OWNER TO ${name}_bank_owner; GRANT CONNECT, TEMPORARY ON DATABASE ${name}_bank TO $login"
run || fail "the run after the mend failed"

# A login dropped since is made again, with its rights on the databases that are there.
for db in "$name" "${name}_bank" "${name}_repo"; do psql -X -q -d "$db" -c "DROP OWNED BY $login"; done
psql -X -q -d postgres -c "DROP ROLE $login"
run || fail "the run after the login was dropped failed"
as_login=$(PGUSER=$login PGPASSWORD=$(cat "$tmp/pg/vey-password") psql -X -d "$name" -tAc "SELECT count(*) FROM t" 2>&1 || true)
[[ "$as_login" == 1 ]] || fail "the login made again cannot read its database: $as_login"

# An existing database is left alone.
psql -X -q -d "$name" -c "INSERT INTO t VALUES (2)"
run || fail "a run over existing databases failed"
[[ $(rows) == 2 ]] || fail "an existing database was changed"
echo "PASS"
