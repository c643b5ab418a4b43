#!/usr/bin/python3
"""The maker's update server for the tests: HTTPS on a free port of 127.0.0.1, any base
path. Answers GET <base>/last_version.php?file_name=PACKAGE with the version text (or
NOT_FOUND for another file name), GET <base>/PACKAGE?x=TOKEN with the package file and
GET <base>/PACKAGE.sha256 with its SHA-256 line. Prints the port on the first line of
stdout once it listens; appends each request's path to --log."""

import argparse
import hashlib
import signal
import ssl
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PACKAGE = "vardex-linux-amd64.tar.gz"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tls-cert", required=True, metavar="PEM")
    parser.add_argument("--tls-key", required=True, metavar="PEM")
    parser.add_argument("--version", default="99.0.0.0", metavar="TEXT",
                        help="the body of last_version.php, sent as given (%(default)s)")
    parser.add_argument("--package", metavar="FILE", help="the package served")
    parser.add_argument("--digest", metavar="TEXT",
                        help="the body of PACKAGE.sha256 instead of the package's own digest")
    parser.add_argument("--log", metavar="FILE", help="append each request's path here")
    return parser.parse_args()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *_):
        pass

    def send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        args = self.server.args
        if args.log:
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
        parts = urlsplit(self.path)
        name = parts.path.rsplit("/", 1)[-1]
        query = parse_qs(parts.query)
        if name == "last_version.php":
            wanted = query.get("file_name", [""])[0]
            self.send(200, (args.version if wanted == PACKAGE else "NOT_FOUND").encode())
        elif name == PACKAGE and args.package and len(query.get("x", [""])[0]) == 32:
            with open(args.package, "rb") as package:
                self.send(200, package.read())
        elif name == PACKAGE + ".sha256" and args.package:
            if args.digest is not None:
                self.send(200, args.digest.encode())
            else:
                with open(args.package, "rb") as package:
                    digest = hashlib.sha256(package.read()).hexdigest()
                self.send(200, ("%s  %s\n" % (digest, PACKAGE)).encode())
        else:
            self.send(404, b"not found")


def main():
    args = parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.args = args
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.tls_cert, args.tls_key)
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
