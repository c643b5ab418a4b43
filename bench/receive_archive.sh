#!/usr/bin/env bash
# End-to-end benchmark of receiving a registry archive: a made-up registry of about
# DUMP_MB megabytes of dump.xml (default 300) is served as a getResult answer by the fake
# service on loopback and received by vardex_receive_bench; for comparison, `base64 -d`
# decodes the same Base64 text from a file. Usage: receive_archive.sh BENCH_BINARY_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
source "$root/bench/registry_archive.sh"

work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
# The answer's Base64 text, as the service lays it out: 76 characters a line.
base64 -w 76 "$archive" > "$work/archive.b64"

code=benchmark0123456789abcdef
mkfifo "$work/port"
/usr/bin/python3 "$root/tests/fakes/registry_server.py" --code "$code" --archive "$archive" \
    > "$work/port" 2> "$work/server.log" &
server=$!
read -r port < "$work/port"

mkdir "$work/slot"
read -r saved < <("$bin/vardex_receive_bench" "127.0.0.1:$port" "$code" "$work/slot" | tee "$work/receive")
read -r receive_seconds receive_kib < <(tail -n 1 "$work/receive")
cmp "$saved" "$archive"

read -r base64_seconds base64_kib < <(/usr/bin/python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
with open(sys.argv[2], "wb") as out:
    subprocess.run(["base64", "-d", sys.argv[1]], stdout=out, check=True)
print(time.monotonic() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
' "$work/archive.b64" "$work/decoded.zip")
cmp "$work/decoded.zip" "$archive"

archive_mb=$(( $(stat -c %s "$archive") / 1000000 ))
text_mb=$(( $(stat -c %s "$work/archive.b64") / 1000000 ))
printf 'archive: %s MB zip (%s MB of dump.xml), %s MB of Base64 text\n' "$archive_mb" "$dump_mb" "$text_mb"
printf 'vardex receive over loopback: %.2f s, peak resident %d MiB\n' "$receive_seconds" $((receive_kib / 1024))
printf 'base64 -d from a file:        %.2f s, peak resident %d MiB\n' "$base64_seconds" $((base64_kib / 1024))
/usr/bin/python3 -c 'import sys; print("ratio: %.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' \
    "$receive_seconds" "$base64_seconds"
