#!/usr/bin/env python3
"""A small FTP server of the tests that can misbehave on purpose: it announces one size for every file
(SIZE; a negative size: none) and sends another number of bytes, and it writes every command it gets to a log
(passwords as "PASS ***"), so a test can see whether the client asked for TLS first.

Usage: fake_ftp.py LOGFILE ANNOUNCED_SIZE SENT_BYTES [LISTING_BYTES [LISTING_FILE]]
With LISTING_BYTES the listing repeats its line until it has sent about that many bytes; with LISTING_FILE
the listing is that file's bytes as they stand.
Prints the control port on the first line of standard output; serves until killed.
"""
import socket
import socketserver
import sys

log_path, announced, sent = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
listing_bytes = int(sys.argv[4]) if len(sys.argv) > 4 else 0
listing_file = sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] else None


class Handler(socketserver.StreamRequestHandler):
    def reply(self, text):
        self.wfile.write((text + "\r\n").encode())
        self.wfile.flush()

    def handle(self):
        data_server = None
        self.reply("220 test server")
        for raw in self.rfile:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            cmd, _, arg = line.partition(" ")
            cmd = cmd.upper()
            with open(log_path, "a") as log:
                log.write(("PASS ***" if cmd == "PASS" else line) + "\n")
            if cmd == "AUTH":
                self.reply("504 security mechanism not implemented")
            elif cmd == "USER":
                self.reply("331 password please")
            elif cmd == "PASS":
                self.reply("230 logged in")
            elif cmd == "PWD":
                self.reply('257 "/"')
            elif cmd in ("CWD", "TYPE", "MODE", "STRU"):
                self.reply("250 ok" if cmd == "CWD" else "200 ok")
            elif cmd == "SIZE":
                self.reply("213 %d" % announced if announced >= 0 else "502 SIZE not implemented")
            elif cmd == "MDTM":
                self.reply("213 20200101000000")
            elif cmd in ("EPSV", "PASV"):
                data_server = socket.socket()
                data_server.bind(("127.0.0.1", 0))
                data_server.listen(1)
                port = data_server.getsockname()[1]
                if cmd == "EPSV":
                    self.reply("229 Entering Extended Passive Mode (|||%d|)" % port)
                else:
                    self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
            elif cmd in ("RETR", "LIST", "NLST") and data_server:
                self.reply("150 Opening BINARY mode data connection")
                conn, _ = data_server.accept()
                try:
                    if cmd == "RETR":
                        block = b"x" * 65536
                        left = sent
                        while left > 0:
                            conn.sendall(block[: min(left, len(block))])
                            left -= min(left, len(block))
                    elif listing_file:
                        with open(listing_file, "rb") as f:
                            conn.sendall(f.read())
                    elif listing_bytes > 0:
                        block = b"".join(b"-rw-r--r-- 1 ftp ftp 10 Jan 01  2020 c%07d.txt\r\n" % i for i in range(1000))
                        left = listing_bytes
                        while left > 0:
                            conn.sendall(block)
                            left -= len(block)
                    else:
                        conn.sendall(b"-rw-r--r-- 1 ftp ftp %d Jan 01  2020 ciok0001.txt\r\n" % max(announced, 0))
                    conn.close()
                    self.reply("226 done")
                except OSError:
                    self.reply("426 connection closed")
                data_server.close()
                data_server = None
            elif cmd == "QUIT":
                self.reply("221 bye")
                return
            else:
                self.reply("502 not implemented")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


with Server(("127.0.0.1", 0), Handler) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
