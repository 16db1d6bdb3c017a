#!/usr/bin/env python3
"""An HTTPS update server for tests and benchmarks, on 127.0.0.1 only.

Serves the files below --root over TLS with the given certificate and key.
--cut PATH sends PATH's full length in the header but only half its bytes,
then closes; --throttle PATH sends PATH slowly, so a run can be cancelled
while it downloads; --trickle PATH sends PATH's full length in the header,
then two bytes a second until the client goes. Prints "PORT <n>" once listening; ends when its standard
input closes.
"""
import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--cut", action="append", default=[])
    ap.add_argument("--throttle", action="append", default=[])
    ap.add_argument("--trickle", action="append", default=[])
    args = ap.parse_args()
    root = os.path.realpath(args.root)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=root, **kw)

        def log_message(self, *a):
            pass

        def do_GET(self):
            rel = self.path.lstrip("/")
            if rel in args.cut or rel in args.throttle or rel in args.trickle:
                full = self.translate_path(self.path)
                with open(full, "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                try:
                    if rel in args.cut:
                        self.wfile.write(data[: len(data) // 2])
                    elif rel in args.trickle:
                        for i in range(0, len(data), 2):
                            self.wfile.write(data[i : i + 2])
                            self.wfile.flush()
                            time.sleep(1)
                    else:
                        for i in range(0, len(data), 16384):
                            self.wfile.write(data[i : i + 16384])
                            self.wfile.flush()
                            time.sleep(0.05)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                self.close_connection = True
                return
            super().do_GET()

    class Server(http.server.ThreadingHTTPServer):
        def server_bind(self):
            # The base class looks the host's name up, which can take seconds
            # where no name service answers; loopback needs no name.
            socketserver.TCPServer.server_bind(self)
            self.server_name, self.server_port = self.server_address[:2]

    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT", server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
