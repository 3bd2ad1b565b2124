#!/bin/bash
# A private smart-card service for the lending desk's card test: pcscd with the vpcd virtual readers
# in a network namespace of its own (started by the veysc fixture script), and virtual cards inserted
# and removed on command. The test program stays outside the namespace (it needs the database on
# 127.0.0.1) and reaches pcscd through its socket file.
#
#   card-peer.sh FIXTURE VCARD      prints "ready" when pcscd is up, then reads commands:
#     insert ATR REPLY              a card in reader 0 answering the APDU table entry REPLY
#     remove                        takes the card out
#     quit (or end of input)        stops everything
# Exit status 77: the machine cannot run it (not root, no namespaces, packages missing).
set -u
SELF=$(readlink -f "$0")
PORT=35963

if [[ ${1:-} != inner ]]; then
    FIXTURE=${1:?fixture script}
    VCARD=${2:?virtual card}
    [[ $(id -u) -eq 0 ]] || { echo "skip: needs root"; exit 77; }
    command -v pcscd >/dev/null || { echo "skip: pcscd missing"; exit 77; }
    [[ -f /usr/lib/pcsc/drivers/serial/libifdvpcd.so ]] || { echo "skip: vpcd missing"; exit 77; }
    unshare --net true 2>/dev/null || { echo "skip: no network namespaces"; exit 77; }
    exec unshare --net -- bash "$SELF" inner "$FIXTURE" "$VCARD"
fi

FIXTURE=$2
VCARD=$3
ip link set lo up || exit 1
WORK=$(mktemp -d /tmp/circ-card.XXXXXX)
export VEYSC_FIXTURE_WORK=$WORK
card=
cleanup() {
    [[ -n $card ]] && kill "$card" 2>/dev/null && wait "$card" 2>/dev/null
    bash "$FIXTURE" stop
    rm -rf "$WORK"
}
trap cleanup EXIT
bash "$FIXTURE" start vpcd || exit 1
PORT=$(cat "$WORK/vpcd-port" 2>/dev/null || echo "$PORT")
echo ready
while read -r cmd atr reply; do
    case $cmd in
        insert)
            /usr/bin/python3 "$VCARD" --port "$PORT" --atr "$atr" --reply "$reply" >"$WORK/card.log" 2>&1 &
            card=$!
            echo inserted ;;
        remove)
            [[ -n $card ]] && kill "$card" 2>/dev/null && wait "$card" 2>/dev/null
            card=
            echo removed ;;
        quit) break ;;
    esac
done
