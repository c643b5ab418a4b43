#!/usr/bin/python3
"""HTTP proxy for the tests: runs tinyproxy on a free port of 127.0.0.1, with Basic
authentication when --user is given, prints the port on the first line of stdout once the
proxy accepts connections, and writes tinyproxy's log (every request it forwards) to LOG."""

import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until_listening(port, proxy, deadline):
    while time.monotonic() < deadline:
        if proxy.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--user", help="require Basic authentication with this user")
    parser.add_argument("--password", default="")
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="vardex-proxy-")
    for _ in range(20):
        port = free_port()
        config = os.path.join(folder, "tinyproxy.conf")
        with open(config, "w", encoding="ascii") as out:
            out.write(f"Port {port}\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                      "Allow 127.0.0.1\nLogLevel Info\n")
            if args.user:
                out.write(f"BasicAuth {args.user} {args.password}\n")
        log = open(args.log, "ab")
        proxy = subprocess.Popen(["tinyproxy", "-d", "-c", config], stdout=log, stderr=log)
        if wait_until_listening(port, proxy, time.monotonic() + 10):
            break
        proxy.kill()
        proxy.wait()
    else:
        print("tinyproxy did not start", file=sys.stderr)
        return 1

    # The main thread waits for tinyproxy; ending tinyproxy ends that wait.
    signal.signal(signal.SIGTERM, lambda *_: proxy.terminate())
    print(port, flush=True)
    proxy.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
