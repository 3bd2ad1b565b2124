#!/usr/bin/env bash
# Runs a test with a PostgreSQL cluster of its own. The tests that look at the whole cluster (the run logins
# on it, the roles and databases their functions make and drop under fixed names) then meet no other test
# there and need not wait for one another. The cluster gets the template databases and the data sources the
# shared one has, and goes when the test ends, however it ends: a watcher outside the test's process tree
# stops it once this script is gone, also when ctest's time-out kills the whole tree outright (SIGKILL);
# scripts/test.sh still stops every cluster under VEY_OWN_CLUSTERS at the end of the run. The test's exit
# code is this script's (77 of a skipped test too); asked to end (SIGTERM, SIGINT, SIGHUP), it ends its test
# at once and fails.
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
# The watcher: a session of its own whose parent is gone at once, so that no kill of this script's process
# tree reaches it. It waits for this script to end (tail looks each second, without a process of its own for
# each look; should tail end early, the loop waits on) and then stops the cluster, if it is still there.
setsid -f bash -c 'tail --pid="$1" -f /dev/null 2>/dev/null; while kill -0 "$1" 2>/dev/null; do sleep 1; done
  if [[ -d "$3" ]]; then "$2/scripts/pg-cluster.sh" stop "$3/pg" >/dev/null 2>&1; rm -rf "$3"; fi' \
  own-cluster-watch "$$" "$root" "$dir" </dev/null >/dev/null 2>&1

# Each command runs in the background and is waited for: a signal is then taken at once, not when the
# command ends, and passed on to it.
child=
run() {
  "$@" &
  child=$!
  local rc=0
  wait "$child" || rc=$?
  child=
  return "$rc"
}
stop() {
  if [[ -n $child ]]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP

# The port is picked free before the server takes it: another program may take it in between, and the
# start is then tried again on another.
start_cluster() {
  local pg=$1 attempt
  for attempt in 1 2 3; do
    if PG_FSYNC=off "$root/scripts/pg-cluster.sh" start "$pg" >"$pg.start.log" 2>&1; then
      return 0
    fi
    if [[ $attempt == 3 ]]; then
      cat "$pg.start.log" >&2
      return 1
    fi
    rm -f "$pg/port"
  done
}
# A new cluster with the template databases: initdb, the server's certificate and the templates cost a test
# more than most of its cases. Within one run (VEY_OWN_CLUSTERS, which scripts/test.sh gives every test of
# a run) they are made once, in a stopped cluster of the run's (tpl.KEY, KEY naming the template maker and
# the schema scripts it reads), and each test's cluster is a copy of its files, started on a port of its own.
# Outside a run, each cluster is made anew.
cached=
if [[ -n ${VEY_OWN_CLUSTERS:-} ]]; then
  key=$({ stat -c '%n %s %Y' "$maker" 2>/dev/null || echo "$maker"; stat -c '%n %s %Y' "$root/scripts/pg-cluster.sh"
    echo "${PGBIN:-}"
    # A file that goes while it is looked at is no failure.
    find "$sql" -type f -exec stat -c '%n %s %Y' {} + 2>/dev/null | sort || true; } | md5sum | cut -c1-12)
  cached=$parent/tpl.$key
  make_cached() {
    if [[ -f $cached/ready ]]; then return 0; fi
    # A making that was cut off (its test killed) may have left its server running there.
    if [[ -d $cached/pg ]]; then "$root/scripts/pg-cluster.sh" stop "$cached/pg" >/dev/null 2>&1 || true; fi
    rm -rf "$cached"
    mkdir -p "$cached"
    chmod 755 "$cached"
    # The server and the maker do not get the lock's file: a server left running would hold the lock.
    start_cluster "$cached/pg" 9>&- || return 1
    local rc=0
    # shellcheck disable=SC1091
    (. "$cached/pg/env.sh" && "$maker" "$sql") >"$cached/templates.log" 2>&1 9>&- || rc=$?
    "$root/scripts/pg-cluster.sh" stop "$cached/pg" >/dev/null 2>&1 || true
    if [[ $rc != 0 ]]; then
      cat "$cached/templates.log" >&2
      rm -rf "$cached"
      return 1
    fi
    rm -f "$cached/pg/port" "$cached/pg/env.sh"
    touch "$cached/ready"
  }
  # One test makes it; the others of the run wait for it (the lock is the open lock file's, held until it is
  # closed, whichever process took it).
  exec 9>"$parent/tpl.$key.lock"
  run flock 9 || exit 1
  run make_cached || exit 1
  exec 9>&-
  cp -a "$cached/pg" "$dir/pg"
fi
start_cluster "$dir/pg" || exit 1
# shellcheck disable=SC1091
. "$dir/pg/env.sh"
if [[ -z $cached ]] && ! run "$maker" "$sql" >"$dir/templates.log" 2>&1; then
  cat "$dir/templates.log" >&2
  exit 1
fi
rc=0
run "$@" || rc=$?
exit "$rc"
