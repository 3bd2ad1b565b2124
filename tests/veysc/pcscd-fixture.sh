#!/bin/bash
# Runs a test program with a private smart-card service: pcscd with the vpcd virtual readers, in a
# network namespace of its own (vpcd listens on every interface), reached through pcscd's socket
# file /run/pcscd/pcscd.comm. Only one pcscd can run on a machine.
#
#   pcscd-fixture.sh run PROGRAM [ARGS...]   run PROGRAM in a new network namespace; pcscd is
#                                            stopped on every exit path
#   pcscd-fixture.sh start [vpcd|none]       (inside run) start pcscd with the two vpcd readers
#                                            (ports P and P + 1, P written to
#                                            $VEYSC_FIXTURE_WORK/vpcd-port), or with no reader
#   pcscd-fixture.sh stop                    (inside run) stop pcscd
#
# Exit status 77: the machine cannot run the fixture (not root, no namespaces, packages missing).
set -u

SELF=$(readlink -f "$0")
RUN_DIR=/run/pcscd
PID_FILE=$RUN_DIR/pcscd.pid
SOCKET=$RUN_DIR/pcscd.comm
VPCD_DRIVER=/usr/lib/pcsc/drivers/serial/libifdvpcd.so
PORT=35963

skip() {
    echo "pcscd-fixture: SKIP: $*" >&2
    exit 77
}

# True when the pid names a live (not zombie) process.
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }   # the state letter follows the command name in parentheses
    [[ -n "$stat" && "$stat" != Z* ]]
}

# Refuses to go on while another pcscd runs; removes what a dead one left behind.
claim_run_dir() {
    if [[ -f $PID_FILE ]]; then
        local pid
        pid=$(tr -dc '0-9' < "$PID_FILE")
        if [[ -n "$pid" ]] && alive "$pid"; then
            echo "pcscd-fixture: pcscd is already running (pid $pid, $PID_FILE); refusing to start another" >&2
            return 1
        fi
    fi
    rm -rf "$RUN_DIR"
}

# The first pair of ports from PORT on that no socket of this network namespace holds: a socket a
# stopped pcscd left behind (waiting out its close) would keep the next one from listening there.
pick_ports() {
    local p
    for ((p = PORT; p < PORT + 200; p += 2)); do
        if ! ss -Hta "( sport = :$p or sport = :$((p + 1)) )" | grep -q .; then
            PORT=$p
            return 0
        fi
    done
    echo "pcscd-fixture: no free pair of ports from $PORT on" >&2
    return 1
}

write_config() {   # DIR DEVICES
    local dir=$1 readers=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    if [[ $readers == vpcd ]]; then
        cat > "$dir/vpcd" <<CONF
FRIENDLYNAME "Virtual PCD"
DEVICENAME   /dev/null:$PORT
LIBPATH      $VPCD_DRIVER
CHANNELID    $PORT
CONF
    fi
}

stop_pcscd() {
    local work=${VEYSC_FIXTURE_WORK:?} pid i
    [[ -f $work/pcscd.pid ]] || return 0
    pid=$(cat "$work/pcscd.pid")
    rm -f "$work/pcscd.pid"
    if alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null
        for ((i = 0; i < 50; i++)); do
            alive "$pid" || break
            sleep 0.1
        done
        if alive "$pid"; then
            kill -KILL "$pid" 2>/dev/null
            sleep 0.2
        fi
    fi
    # pcscd removes its socket and pid file when it ends normally; not when it was killed.
    rm -f "$SOCKET" "$PID_FILE"
}

start_pcscd() {
    local readers=${1:-vpcd} work=${VEYSC_FIXTURE_WORK:?} i pid
    case $readers in
        vpcd | none) ;;
        *) echo "pcscd-fixture: unknown reader set '$readers'" >&2; return 2 ;;
    esac
    [[ -f $work/pcscd.pid ]] && stop_pcscd
    claim_run_dir || return 1
    if [[ $readers == vpcd ]]; then
        pick_ports || return 1
        echo "$PORT" > "$work/vpcd-port"
    fi
    write_config "$work/conf" "$readers"
    # --auto-exit: should this script be killed where no trap runs, pcscd ends by itself a
    # minute after its last client.
    pcscd --foreground --auto-exit --config "$work/conf" </dev/null >>"$work/pcscd.log" 2>&1 &
    pid=$!
    echo "$pid" > "$work/pcscd.pid"
    for ((i = 0; i < 100; i++)); do
        if [[ -S $SOCKET ]] && { [[ $readers == none ]] || ss -Hltn "sport = :$((PORT + 1))" | grep -q .; }; then
            return 0
        fi
        alive "$pid" || break
        sleep 0.05
    done
    echo "pcscd-fixture: pcscd did not come up; its log:" >&2
    tail -n 20 "$work/pcscd.log" >&2
    stop_pcscd
    return 1
}

run() {
    (($# > 0)) || { echo "usage: $0 run PROGRAM [ARGS...]" >&2; exit 2; }
    [[ $(id -u) -eq 0 ]] || skip "needs root (pcscd's socket lives in $RUN_DIR and the test needs a network namespace)"
    command -v pcscd >/dev/null || skip "pcscd is not installed (package pcscd)"
    [[ -f $VPCD_DRIVER ]] || skip "the vpcd reader driver is not installed (package vsmartcard-vpcd)"
    [[ -x /usr/bin/python3 ]] || skip "/usr/bin/python3 is missing"
    command -v ss >/dev/null && command -v ip >/dev/null || skip "ss and ip are missing (package iproute2)"
    unshare --net true 2>/dev/null || skip "cannot create a network namespace (unshare --net)"
    claim_run_dir || exit 1

    WORK=$(mktemp -d /tmp/veysc-pcscd.XXXXXX)
    export VEYSC_FIXTURE_WORK=$WORK
    trap 'stop_pcscd; rm -rf "$WORK"; claim_run_dir >/dev/null 2>&1' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP

    unshare --net -- "$SELF" inner "$@"
    exit $?
}

inner() {
    ip link set lo up || exit 1
    export VEYSC_FIXTURE=$SELF
    export VEYSC_VPCD_PORT=$PORT
    "$@" &
    local child=$!
    trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
    wait $child
    local rc=$?
    # wait returns early when a trapped signal arrives: wait for the program itself
    while alive $child; do wait $child; rc=$?; done
    stop_pcscd
    exit $rc
}

case ${1:-} in
    run) shift; run "$@" ;;
    inner) shift; inner "$@" ;;
    start) shift; start_pcscd "$@" ;;
    stop) stop_pcscd ;;
    *) echo "usage: $0 run PROGRAM [ARGS...] | start [vpcd|none] | stop" >&2; exit 2 ;;
esac
