#!/usr/bin/env bash
# Installs what is missing, builds, starts a throw-away PostgreSQL cluster and runs every test.
# Extra arguments go to ctest (e.g. -L db). VEY_TEST_TARGETS="tst_a tst_b" builds only those targets (and the
# template maker) instead of the whole tree, for a quick run of a few tests with -R.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export VEY_BUILD_DIR=${VEY_BUILD_DIR:-$root/build}
build=$VEY_BUILD_DIR

"$root/scripts/install-deps.sh" --tests
if [[ -n "${VEY_TEST_TARGETS:-}" ]]; then
  # shellcheck disable=SC2086
  "$root/scripts/build.sh" vey_make_templates $VEY_TEST_TARGETS
else
  "$root/scripts/build.sh"
fi

tmp=$(mktemp -d /tmp/vey-test.XXXXXX)
chmod 755 "$tmp"
cleanup() {
  "$root/scripts/pg-cluster.sh" stop "$tmp/pg" || true
  # The clusters of tests that had their own and were ended by force.
  for own in "$tmp"/own/own.*/pg "$tmp"/own/tpl.*/pg; do
    if [[ -d "$own" ]]; then "$root/scripts/pg-cluster.sh" stop "$own" || true; fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# The server's own programs come first: psql, pg_dump and pg_restore in /usr/bin are a wrapper that picks
# the cluster's version, a Perl program started for every call.
export PATH="${PGBIN:-/usr/lib/postgresql/15/bin}:$PATH"
PG_FSYNC=off "$root/scripts/pg-cluster.sh" start "$tmp/pg"
# shellcheck disable=SC1091
. "$tmp/pg/env.sh"
# The data sources VEY2000, VEY2000_BANK and VEY2000_REPO live in the build tree for the tests.
mkdir -p "$build/odbc"
cp "$tmp/pg/odbc/odbcinst.ini" "$tmp/pg/odbc/odbc.ini" "$build/odbc/"
export ODBCSYSINI="$build/odbc"

# Tests never touch the user's own folders.
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export VEY_OWN_CLUSTERS="$tmp/own"

cd "$build"
# Three tests for every four cores. Most of what the tests cost is the making of processes (each database
# session is one), and on a virtual machine that work does not grow with the cores: a full run took as long
# with six tests at a time on eight cores as with eight, and its longest tests took a quarter less.
jobs=${VEY_TEST_JOBS:-$(( $(nproc) * 3 / 4 ))}
(( jobs >= 2 )) || jobs=2
ctest --output-on-failure -j "$jobs" "$@"
