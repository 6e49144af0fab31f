#!/usr/bin/env python3
"""SMTP server for the tests: aiosmtpd on 127.0.0.1 with optional STARTTLS, AUTH and refused
recipients. Each received message is parsed with the `email` package and written as a JSON
summary (message-N.json) into the folder given; "READY <port>" on stdout says it listens,
"MESSAGE <n>" that a message arrived, "AUTH <login> <ok> tls=<0|1>" that a login was tried.

The server ends when its stdin closes (the test process went away) or after --lifetime seconds.
"""
import argparse
import base64
import email
import json
import logging
import os
import socket
import ssl
import sys
import threading
from email import policy

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def structure(part):
    if part.is_multipart():
        return "%s(%s)" % (part.get_content_type(), ",".join(structure(p) for p in part.iter_parts()))
    return part.get_content_type()


def summarize(raw, envelope, session):
    message = email.message_from_bytes(raw, policy=policy.default)
    parts = []
    for part in message.walk():
        entry = {
            "contentType": part.get_content_type(),
            "charset": part.get_content_charset(),
            "transferEncoding": part.get("Content-Transfer-Encoding"),
            "disposition": part.get_content_disposition(),
            "filename": part.get_filename(),
            "contentId": part.get("Content-ID"),
            "multipart": part.is_multipart(),
            "defects": [type(d).__name__ for d in part.defects],
        }
        if not part.is_multipart():
            payload = part.get_payload(decode=True) or b""
            entry["payloadBase64"] = base64.b64encode(payload).decode("ascii")
            if part.get_content_maintype() == "text":
                entry["text"] = part.get_content().replace("\r\n", "\n")
        parts.append(entry)
    return {
        "mailFrom": envelope.mail_from,
        "rcptTos": list(envelope.rcpt_tos),
        "tls": bool(session.ssl),
        "authenticated": bool(session.authenticated),
        "headers": [[name, str(value)] for name, value in message.items()],
        "rawHeaders": [[name, value] for name, value in message.raw_items()],
        "structure": structure(message),
        "parts": parts,
        "raw": raw.decode("latin-1"),
    }


class Handler:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = {address.lower() for address in refused}
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected: No such user" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        if isinstance(raw, str):
            raw = raw.encode("utf-8", "surrogateescape")
        summary = summarize(raw, envelope, session)
        with self.lock:
            self.count += 1
            number = self.count
        path = os.path.join(self.folder, "message-%d.json" % number)
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            json.dump(summary, out)
        os.replace(path + ".tmp", path)
        say("MESSAGE %d" % number)
        return "250 Message accepted for delivery"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--require-tls", action="store_true")
    parser.add_argument("--auth", help="login:password")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()
    logging.basicConfig(level=logging.ERROR)

    tls_context = None
    if args.cert:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.cert, args.key)

    login = password = None
    if args.auth:
        login, password = args.auth.split(":", 1)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and login is not None
              and auth_data.login.decode() == login and auth_data.password.decode() == password)
        say("AUTH %s %d tls=%d" % (getattr(auth_data, "login", b"?").decode(errors="replace"),
                                   1 if ok else 0, 1 if session.ssl else 0))
        return AuthResult(success=ok, handled=False)

    handler = Handler(args.dir, args.refuse)
    controller = None
    for _ in range(20):
        port = free_port()
        kwargs = dict(hostname="127.0.0.1", port=port, ready_timeout=10.0,
                      auth_require_tls=False, auth_required=False)
        if args.auth:
            kwargs["authenticator"] = authenticator
        if tls_context is not None:
            kwargs["tls_context"] = tls_context
            kwargs["require_starttls"] = args.require_tls
        candidate = Controller(handler, **kwargs)
        try:
            candidate.start()
        except (OSError, RuntimeError):
            continue
        controller = candidate
        break
    if controller is None:
        say("FAILED no port")
        return 1
    say("READY %d" % controller.port)

    done = threading.Event()

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1024):
                pass
        finally:
            done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(args.lifetime)
    try:
        controller.stop()
    finally:
        os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
