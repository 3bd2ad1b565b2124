#!/usr/bin/env bash
# Runs a test with a PostgreSQL cluster of its own. The tests that look at the whole cluster (the run logins
# on it, the roles and databases their functions make and drop under fixed names) then meet no other test
# there and need not wait for one another. The cluster gets the template databases and the data sources the
# shared one has, and goes when the test ends; the clusters of tests ended by force go with the run
# (scripts/test.sh stops every cluster under VEY_OWN_CLUSTERS).
# Usage: own_cluster.sh TEMPLATE_MAKER SQL_DIR COMMAND [ARGS...]
set -euo pipefail
maker=$1
sql=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
parent=${VEY_OWN_CLUSTERS:-/tmp}
mkdir -p "$parent"
dir=$(mktemp -d "$parent/own.XXXXXX")
chmod 755 "$dir"
cleanup() {
  "$root/scripts/pg-cluster.sh" stop "$dir/pg" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

PG_FSYNC=off "$root/scripts/pg-cluster.sh" start "$dir/pg" >/dev/null
# shellcheck disable=SC1091
. "$dir/pg/env.sh"
if ! "$maker" "$sql" >"$dir/templates.log" 2>&1; then
  cat "$dir/templates.log" >&2
  exit 1
fi
"$@"
