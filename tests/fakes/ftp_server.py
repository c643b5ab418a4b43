#!/usr/bin/python3
"""FTP server for the tests: serves ROOT to one user on 127.0.0.1, prints its port on the
first line of stdout and appends every command line it receives to LOG."""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", default="")
    parser.add_argument("--log", required=True)
    # Answers CWD to this folder with the given reply instead of changing to it.
    parser.add_argument("--odd-cwd", nargs=2, metavar=("FOLDER", "REPLY"))
    args = parser.parse_args()
    logging.basicConfig(level=logging.ERROR)

    log = open(args.log, "a", encoding="utf-8", buffering=1)

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            log.write(line + "\n")
            if cmd == "CWD" and args.odd_cwd and arg == args.odd_cwd[0]:
                self.respond(args.odd_cwd[1])
                return
            return super().pre_process_command(line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.1  # the default 3 s would only slow the tests
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
