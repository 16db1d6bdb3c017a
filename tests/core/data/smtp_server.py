#!/usr/bin/env python3
"""An SMTP server on loopback for the alert mail tests (aiosmtpd).

Prints its port on the first line of standard output and runs until standard
input closes. Every received mail and every login attempt is appended to the
--out file as one JSON line.

  smtp_server.py --out FILE --user U --password P [--cert C --key K]

With --cert and --key the server offers STARTTLS and requires it before a
login; without them it offers no encryption at all (and still asks for a
login).
"""
import argparse
import json
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    a = ap.parse_args()

    def log(record):
        with open(a.out, "a") as f:
            f.write(json.dumps(record) + "\n")

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            log({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                 "data": envelope.content.decode("latin-1"), "tls": session.ssl is not None,
                 "authenticated": bool(session.authenticated)})
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == a.user.encode()
              and auth_data.password == a.password.encode())
        log({"auth": mechanism, "tls": session.ssl is not None, "ok": ok})
        return AuthResult(success=ok, handled=False)

    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()

    tls = None
    if a.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(a.cert, a.key)
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, tls_context=tls,
                            require_starttls=tls is not None, authenticator=authenticator,
                            auth_required=True, auth_require_tls=tls is not None)
    controller.start()
    print(port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
