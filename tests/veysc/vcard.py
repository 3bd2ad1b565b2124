#!/usr/bin/python3
"""A virtual smart card for the vpcd reader driver.

The card connects to vpcd over TCP and stays "inserted" while the connection is open; ending the
process takes it out. vpcd frames every message with a 2-byte big-endian length. A 1-byte payload
is a control (00 power off, 01 power on, 02 reset, 04 "send your ATR"); a longer one is a command
APDU that the card answers with a response APDU.

Answers come from a table given on the command line:
  --atr HEX               the card's ATR
  --reply CMD=RESP        answer RESP to the command APDU CMD (hex, exact match, may be repeated)
  --data-file FILE        READ BINARY (00 B0 P1 P2 Le) answers up to Le bytes of FILE from offset
                          P1P2, followed by 90 00
  --log FILE              append every command APDU received, as hex, one per line
Any other command is answered with 6D 00 (instruction not supported).
"""
import argparse
import socket
import struct
import sys
import time


def parse_hex(text):
    return bytes.fromhex(text.replace(" ", "").replace(":", ""))


def recv_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
    return data


def send_frame(sock, payload):
    sock.sendall(struct.pack(">H", len(payload)) + payload)


def answer(apdu, replies, data):
    if apdu in replies:
        return replies[apdu]
    if data is not None and len(apdu) == 5 and apdu[0] == 0x00 and apdu[1] == 0xB0:
        offset = (apdu[2] << 8) | apdu[3]
        length = apdu[4] or 256
        return data[offset:offset + length] + b"\x90\x00"
    return b"\x6d\x00"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--atr", required=True)
    ap.add_argument("--reply", action="append", default=[])
    ap.add_argument("--data-file")
    ap.add_argument("--log")
    args = ap.parse_args()

    atr = parse_hex(args.atr)
    replies = {}
    for item in args.reply:
        cmd, _, resp = item.partition("=")
        replies[parse_hex(cmd)] = parse_hex(resp)
    data = None
    if args.data_file:
        with open(args.data_file, "rb") as f:
            data = f.read()
    log = open(args.log, "a", buffering=1) if args.log else None

    # vpcd may not listen yet: keep trying for a few seconds.
    deadline = time.monotonic() + 10
    while True:
        try:
            sock = socket.create_connection((args.host, args.port))
            break
        except OSError:
            if time.monotonic() > deadline:
                print("vcard: cannot reach vpcd on port %d" % args.port, file=sys.stderr)
                return 1
            time.sleep(0.05)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    print("vcard: connected", flush=True)

    while True:
        header = recv_exact(sock, 2)
        if header is None:
            return 0
        (length,) = struct.unpack(">H", header)
        payload = recv_exact(sock, length)
        if payload is None:
            return 0
        if length == 1:
            if payload[0] == 0x04:
                send_frame(sock, atr)
            continue  # power off, power on and reset need no answer
        if log:
            log.write(payload.hex().upper() + "\n")
        send_frame(sock, answer(payload, replies, data))


if __name__ == "__main__":
    sys.exit(main())
