#!/usr/bin/env bash
# Installs what is missing, builds, starts the private PostgreSQL cluster (its data stays in the
# user's data folder between runs), creates the databases from the scripts when they are missing,
# and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VEY_BUILD_DIR=${VEY_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
# Only what a user runs: the program, the libraries and module it loads and the setup program it starts
# and the creation of the databases (the tests and benchmarks are built by scripts/test.sh).
"$root/scripts/build.sh" VEYLumetra atvey veysc VEYDBUpgrade reviver veyimp vey_create_library

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
if [[ $(id -u) -eq 0 ]]; then
  # The server runs as the postgres user, who cannot enter root's home folder.
  pgdir=/var/lib/vey-lumetra/pgsql
else
  pgdir="$data_home/Korfin/vey-pgsql"
fi
"$root/scripts/pg-cluster.sh" start "$pgdir"
# shellcheck disable=SC1091
. "$pgdir/env.sh"

"$root/scripts/create-databases.sh"

# The program runs as a school's runs: with its own login from its INI file, never with the server
# administrator's login and password that env.sh gives the scripts above.
exec env -u PGUSER -u PGPASSWORD "$VEY_BUILD_DIR/bin/VEYLumetra" "$@"
