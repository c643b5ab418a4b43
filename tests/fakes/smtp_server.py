#!/usr/bin/python3
"""SMTP server for the tests: listens on 127.0.0.1, prints its port on the first line of
stdout and stores every message it accepts in OUT/msgN/: the raw message, the envelope
and the parts a mail reader would show, decoded by Python's email package."""

import argparse
import asyncio
import os
import re
import socket
import ssl
import sys
import time
from email import policy
from email.header import decode_header, make_header
from email.parser import BytesParser
from email.utils import parseaddr

from aiosmtpd.smtp import SMTP, AuthResult


def write(folder, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def store_message(folder, envelope):
    os.makedirs(folder)
    raw = envelope.original_content or envelope.content
    write(folder, "raw.eml", raw)
    write(folder, "envelope_from", envelope.mail_from)
    write(folder, "envelope_to", "\n".join(envelope.rcpt_tos))

    message = BytesParser(policy=policy.default).parsebytes(raw)
    defects = [repr(d) for part in message.walk() for d in part.defects]
    write(folder, "defects", "\n".join(defects))
    write(folder, "subject", str(message["subject"] or ""))
    # The display name is decoded as RFC 2047 says and mail readers do: blanks between
    # two encoded words are dropped (the phrase parser of policy.default keeps them).
    legacy = BytesParser(policy=policy.compat32).parsebytes(raw)
    name, address = parseaddr(re.sub(r"\r?\n", "", legacy["from"] or ""))
    write(folder, "from_name", str(make_header(decode_header(name))))
    write(folder, "from_address", address)
    write(folder, "to", ", ".join(a.addr_spec for a in message["to"].addresses)
          if message["to"] else "")
    write(folder, "date", message["date"].datetime.isoformat() if message["date"] else "")
    write(folder, "message_id", str(message["message-id"] or ""))

    body = message.get_body(preferencelist=("plain",))
    write(folder, "body_type",
          "%s; charset=%s" % (body.get_content_type(), body.get_content_charset())
          if body else "")
    write(folder, "body", body.get_payload(decode=True) if body else b"")

    names = []
    attachments = os.path.join(folder, "attachments")
    os.makedirs(attachments)
    for index, part in enumerate(message.iter_attachments()):
        names.append(part.get_filename() or "")
        write(attachments, str(index), part.get_payload(decode=True) or b"")
    write(folder, "attachment_names", "\n".join(names))


class Recorder:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        store_message(os.path.join(self.out, "msg%d" % self.count), envelope)
        return "250 OK"


class Authenticator:
    def __init__(self, out, user, password):
        self.out = out
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")

    def __call__(self, server, session, envelope, mechanism, auth_data):
        with open(os.path.join(self.out, "auth"), "ab") as f:
            f.write(auth_data.login + b"\n" + auth_data.password + b"\n")
        ok = auth_data.login == self.user and auth_data.password == self.password
        return AuthResult(success=ok, handled=False)


def tls_context(args):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    return context


def silent(port):
    # Accepts connections (the kernel does, through the backlog) and never says a word.
    listener = socket.socket()
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        time.sleep(3600)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out")
    parser.add_argument("--tls", choices=("none", "starttls", "implicit"), default="none")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    if args.silent:
        silent(args.port)

    options = {}
    if args.user:
        options["authenticator"] = Authenticator(args.out, args.user, args.password)
        options["auth_required"] = True
        options["auth_require_tls"] = args.tls == "starttls"
    if args.tls == "starttls":
        options["tls_context"] = tls_context(args)
        options["require_starttls"] = True

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    recorder = Recorder(args.out)
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(recorder, hostname="fake.test", **options),
        host="127.0.0.1", port=args.port,
        ssl=tls_context(args) if args.tls == "implicit" else None))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
