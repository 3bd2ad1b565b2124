#!/usr/bin/env bash
# Creates the program's login "vey" and the main database, the description bank and the readers
# repository on the cluster named by the PG* variables (the superuser's) when they do not exist yet, through
# the setup program's own creation (vey_create_library, built beside the program): each database is
# built from its two scripts in sql/ under a name of its own and renamed when whole, belongs to the role
# "<database>_owner", which cannot log in, and lets in only the logins given the right; the program's
# login is a member of the owner roles. The login's password is kept in $VEY_PG_DIR/vey-password (mode 600).
#
# A run that fails or is killed never leaves a database under its name; the next run drops what it left
# and builds it again. Databases that exist are left as they are (those an earlier form of this script
# made stay owned by the login).
# VEY_DATABASE (default vey2000), VEY_LOGIN (default vey) and VEY_OPAC_LOGIN (default the product's web
# catalogue login) name another set of databases and logins; VEY_BUILD_DIR the build (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pwfile="$VEY_PG_DIR/vey-password"
main=${VEY_DATABASE:-vey2000}
login=${VEY_LOGIN:-vey}
creator="${VEY_BUILD_DIR:-$root/build}/bin/vey_create_library"
if [[ ! "$main" =~ ^[a-z_][a-z0-9_]*$ || ! "$login" =~ ^[a-z_][a-z0-9_]*$ ]]; then
  echo "create-databases: database and login names are lower-case letters, digits and _" >&2
  exit 2
fi

if [[ ! -s "$pwfile" ]]; then
  (umask 077 && head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$pwfile")
  chmod 600 "$pwfile"
fi
vey_pw=$(cat "$pwfile")

exists() {
  [[ $(psql -X -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$1'") == 1 ]]
}

missing=0
for db in "$main" "${main}_bank" "${main}_repo"; do
  # An earlier form of this script built a database under its own name and marked it while it did: one it
  # left half-built goes.
  if [[ -e "$VEY_PG_DIR/creating-$db" ]]; then
    echo "create-databases: dropping $db, left half-built by a run that did not finish"
    psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)"
    rm -f "$VEY_PG_DIR/creating-$db"
  fi
  exists "$db" || missing=1
done
# Connects as the program's login with the kept password; the server's message when it cannot.
as_login() {
  PGUSER=$login PGPASSWORD=$vey_pw psql -X -d "$1" -tAc "SELECT 1" 2>&1 >/dev/null
}

# A login dropped since is made again, with its rights on the databases. A login that is there must take the
# kept password before anything is built for it.
if [[ $(psql -X -d postgres -tAc "SELECT 1 FROM pg_roles WHERE rolname = '$login'") != 1 ]]; then
  missing=1
elif ! why=$(as_login postgres) && ! grep -qi "permission denied for database" <<< "$why"; then
  echo "create-databases: the login $login exists, but the server does not let it log in with the password kept in" \
    "$pwfile: $why" >&2
  echo "create-databases: put the login's password into $pwfile, or give the login that file's password" \
    "(as the server's administrator: \\password $login in psql), and run this script again" >&2
  exit 1
fi
if [[ $missing == 1 ]]; then
  if [[ ! -x "$creator" ]]; then
    echo "create-databases: $creator is not built (scripts/build.sh vey_create_library)" >&2
    exit 1
  fi
  args=(--database "$main" --login "$login" --password-file "$pwfile" --sql "$root/sql")
  if [[ -n "${VEY_OPAC_LOGIN:-}" ]]; then args+=(--opac-login "$VEY_OPAC_LOGIN"); fi
  echo "create-databases: creating what is missing of $main, ${main}_bank, ${main}_repo and the login $login"
  "$creator" "${args[@]}"
fi

# The program's login builds the schema its backups are checked against in a database of its own: a login
# made before it was given that right (CREATEDB, its one right on the server) gets it now.
psql -X -q -d postgres -v ON_ERROR_STOP=1 <<SQL
DO \$\$BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$login' AND NOT rolcreatedb) THEN
    RAISE NOTICE 'create-databases: giving the login $login the right to create the database its backups are checked in';
    ALTER ROLE $login CREATEDB;
  END IF;
END\$\$;
SQL

# The program's login opens each of its databases: a right that is missing (a run killed before its grants)
# is given where the database belongs to its owner role; otherwise the run stops and says what to do.
for db in "$main" "${main}_bank" "${main}_repo"; do
  psql -X -q -d postgres -v ON_ERROR_STOP=1 <<SQL
DO \$\$BEGIN
  IF EXISTS (SELECT 1 FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba
             WHERE d.datname = '$db' AND r.rolname = '${db}_owner' AND NOT r.rolcanlogin AND NOT r.rolsuper) THEN
    IF NOT has_database_privilege('$login', '$db', 'CONNECT, TEMPORARY') THEN
      RAISE NOTICE 'create-databases: giving the login $login its rights on the database $db';
      GRANT CONNECT, TEMPORARY ON DATABASE $db TO $login;
    END IF;
    IF NOT pg_has_role('$login', '${db}_owner', 'MEMBER') THEN
      RAISE NOTICE 'create-databases: making the login $login a member of ${db}_owner';
      GRANT ${db}_owner TO $login;
    END IF;
  END IF;
END\$\$;
SQL
  if ! why=$(as_login "$db"); then
    echo "create-databases: the login $login cannot open the database $db: $why" >&2
    echo "create-databases: give it the right (as the server's administrator: GRANT CONNECT, TEMPORARY ON DATABASE $db" \
      "TO $login; and, when the database belongs to ${db}_owner, GRANT ${db}_owner TO $login), or let it log in" \
      "from here (pg_hba.conf), and run this script again" >&2
    exit 1
  fi
done

# The program's INI file: the login, given once in clear text; the program stores it protected.
ini="${XDG_CONFIG_HOME:-$HOME/.config}/VEYLumetra.ini"
mkdir -p "$(dirname "$ini")"
if ! grep -q '^\[MSSQL\]' "$ini" 2>/dev/null; then
  # The file is private before the password goes in: made so, or made so first when it is there already.
  (umask 077 && touch "$ini")
  chmod 600 "$ini"
  printf '\n[MSSQL]\nUserName=%s\nPasswd=%s\nSQLServerLocalization=local\n' "$login" "$vey_pw" >> "$ini"
fi
