#!/usr/bin/env bash
# tests/support/own_cluster.sh: the test it runs gets a live cluster of its own; the test's exit code is its
# own (0, a failure, 77 for a skip); a template maker that fails fails the test; and the cluster goes however
# the run ends: at the test's end, when the wrapper is killed outright with the test (ctest's time-out kills
# the whole tree with SIGKILL), also after the watcher's first wait has ended early, and when it is asked to
# end (SIGTERM) while the test runs; a start that fails (a port taken meanwhile) is tried again. The cases run
# side by side, each with a folder of its own.
# Usage: own_cluster_test.sh OWN_CLUSTER
set -uo pipefail
own=${1:?usage: own_cluster_test.sh OWN_CLUSTER}
if [[ ! -x ${PGBIN:-/usr/lib/postgresql/15/bin}/pg_ctl ]]; then
  echo "no PostgreSQL server programs"
  exit 77
fi
tmp=$(mktemp -d /tmp/own-cluster-test.XXXXXX)
chmod 755 "$tmp"
trap 'rm -rf "$tmp"' EXIT

# What the test runs: it records the cluster's postmaster ($CASE/pid), checks it answers, and ends as asked.
cat > "$tmp/test" <<'EOF'
#!/usr/bin/env bash
head -1 "$VEY_PG_DIR/data/postmaster.pid" > "$CASE/pid"
psql -X -tAc "SELECT 1" postgres >/dev/null || exit 9
case "$1" in
  sleep) touch "$CASE/sleeping"; exec sleep 120 ;;
  *) exit "$1" ;;
esac
EOF
chmod +x "$tmp/test"

fail() { echo "FAIL: $*" | tee -a "$tmp/failed"; }
# The case's cluster (its postmaster, as the test saw it, and its folder) is gone within `seconds` (15 by
# default: a loaded machine stops a server slowly).
gone() {
  local what=$1 seconds=${2:-15} pid i
  pid=$(cat "$CASE/pid" 2>/dev/null)
  [[ -n $pid ]] || { fail "$what: the test saw no cluster"; return; }
  for ((i = 0; i < seconds * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null && ! compgen -G "$VEY_OWN_CLUSTERS/own.*" >/dev/null; then return; fi
    sleep 0.1
  done
  fail "$what: the cluster outlived it"
  kill -9 "$pid" 2>/dev/null
  rm -rf "${VEY_OWN_CLUSTERS:?}"/own.*
}
# A case: its own folder, clusters and postmaster record.
start_case() {
  export CASE=$tmp/$1 VEY_OWN_CLUSTERS=$tmp/$1/own
  mkdir -p "$CASE"
}
# The first test of a run makes the run's cluster before its own: on a loaded machine, minutes.
sleeping() {
  local i
  for ((i = 0; i < 3000; i++)); do
    [[ -f $CASE/sleeping ]] && return
    sleep 0.1
  done
}

exit_code() {
  start_case "exit$1"
  bash "$own" true "$tmp" "$tmp/test" "$1"
  local rc=$?
  [[ $rc == "$1" ]] || fail "exit code $1 came out as $rc"
  gone "exit $1"
}

failed_maker() {
  start_case maker
  bash "$own" false "$tmp" "$tmp/test" 0 2>/dev/null && fail "a failed template maker passed"
  compgen -G "$VEY_OWN_CLUSTERS/own.*" >/dev/null && fail "a failed template maker left its cluster"
}

# Killed outright, the wrapper and the test together (as ctest's time-out does).
killed() {
  start_case killed
  bash "$own" true "$tmp" "$tmp/test" sleep &
  local wrapper=$!
  sleeping
  pkill -KILL -P "$wrapper"
  kill -KILL "$wrapper"
  wait "$wrapper" 2>/dev/null
  gone "SIGKILL" 15
}

# The watcher's first wait (a tail) ends early, ended by a signal, while the test runs: the cluster stays
# while the wrapper lives, and goes once the wrapper is killed outright with the test.
watch_ended() {
  start_case watch_ended
  bash "$own" true "$tmp" "$tmp/test" sleep &
  local wrapper=$! tailpid="" pid i
  sleeping
  for ((i = 0; i < 50; i++)); do
    tailpid=$(pgrep -f "^tail --pid=$wrapper -f /dev/null\$" | head -1)
    [[ -n $tailpid ]] && break
    sleep 0.1
  done
  if [[ -n $tailpid ]]; then
    kill -HUP "$tailpid"
    pid=$(cat "$CASE/pid")
    sleep 3
    kill -0 "$pid" 2>/dev/null || fail "watcher's wait ended early: the cluster was stopped while the wrapper lived"
  fi
  pkill -KILL -P "$wrapper"
  kill -KILL "$wrapper"
  wait "$wrapper" 2>/dev/null
  gone "SIGKILL after the watcher's wait ended early" 15
}

# Asked to end while the test runs: it ends soon, not when the test would have, and does not pass.
terminated() {
  start_case terminated
  bash "$own" true "$tmp" "$tmp/test" sleep &
  local wrapper=$! i
  sleeping
  kill -TERM "$wrapper"
  for ((i = 0; i < 150; i++)); do
    kill -0 "$wrapper" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$wrapper" 2>/dev/null; then
    fail "SIGTERM: the wrapper went on with its test"
    pkill -KILL -P "$wrapper"
  fi
  wait "$wrapper" && fail "SIGTERM: reported as a pass"
  gone "SIGTERM" 15
}

# The first start fails (as when another program takes the port between its pick and the start): the
# wrapper starts the cluster again and the test runs.
retried() {
  start_case retried
  local real=${PGBIN:-/usr/lib/postgresql/15/bin} rc
  mkdir -p "$CASE/bin" "$CASE/marks"
  chmod 755 "$CASE" "$CASE/bin"
  chmod 1777 "$CASE/marks"
  ln -s "$real/initdb" "$real/postgres" "$CASE/bin/"
  printf '#!/bin/sh\ncase " $* " in\n  *" start "*) if [ ! -e "%s/marks/failed" ]; then : > "%s/marks/failed"; exit 1; fi ;;\nesac\nexec "%s/pg_ctl" "$@"\n' \
    "$CASE" "$CASE" "$real" > "$CASE/bin/pg_ctl"
  chmod 755 "$CASE/bin/pg_ctl"
  PGBIN=$CASE/bin bash "$own" true "$tmp" "$tmp/test" 0 2>/dev/null
  rc=$?
  [[ -e $CASE/marks/failed ]] || fail "a start that fails: the stand-in pg_ctl was not used"
  [[ $rc == 0 ]] || fail "a start that fails once: the test did not run ($rc)"
  gone "a start that failed once"
}

# The run's cluster that the others are copied from, its making killed outright with its test (the server
# it had started is left running, as pg_ctl puts it in a session of its own): the next test of the run makes
# it again and runs, and the server left goes.
killed_making() {
  start_case killed_making
  mkdir -p "$CASE/sql"
  printf '#!/bin/sh\nif [ -e "%s/slow" ]; then : > "%s/making"; exec sleep 120; fi\n' "$CASE" "$CASE" > "$CASE/maker"
  chmod 755 "$CASE/maker"
  : > "$CASE/slow"
  setsid bash "$own" "$CASE/maker" "$CASE/sql" "$tmp/test" 0 &
  local wrapper=$! i left rc
  for ((i = 0; i < 1200; i++)); do
    [[ -f $CASE/making ]] && break
    sleep 0.1
  done
  [[ -f $CASE/making ]] || { fail "killed while making the run's cluster: the maker never ran"; kill -KILL -- -"$wrapper"; return; }
  left=$(head -1 "$VEY_OWN_CLUSTERS"/tpl.*/pg/data/postmaster.pid 2>/dev/null)
  kill -KILL -- -"$wrapper"
  wait "$wrapper" 2>/dev/null
  rm -f "$CASE/slow"
  timeout 180 bash "$own" "$CASE/maker" "$CASE/sql" "$tmp/test" 0 2>/dev/null
  rc=$?
  [[ $rc == 0 ]] || fail "the run's cluster, its making killed: the next test did not run ($rc)"
  if [[ -n $left ]] && kill -0 "$left" 2>/dev/null; then
    fail "the run's cluster, its making killed: its server outlived the next test"
    kill -KILL "$left"
  fi
  gone "the test after a making killed"
  for left in "$VEY_OWN_CLUSTERS"/tpl.*/pg; do
    if [[ -f $left/data/postmaster.pid ]]; then
      fail "the run's cluster left running"
      "$(dirname "$own")/../../scripts/pg-cluster.sh" stop "$left" >/dev/null 2>&1
    fi
  done
}

retried &
killed_making &
exit_code 0 &
exit_code 3 &
exit_code 77 &
failed_maker &
killed &
watch_ended &
terminated &
wait
if [[ -s $tmp/failed ]]; then exit 1; fi
echo "own_cluster: ok"
