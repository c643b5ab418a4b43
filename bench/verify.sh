#!/usr/bin/env bash
# End-to-end benchmark of the registry's signature check: `vardex verify` over the made-up
# registry of about DUMP_MB megabytes of dump.xml (default 300; the archive the other
# benchmarks use, signed by the stand-in for the registry operator), streamed out of the
# ZIP; for comparison, `openssl cms -verify` over the same dump.xml unpacked into a file.
# Each run reports its wall time and its peak resident memory.
# Usage: verify.sh BENCH_BINARY_DIR VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
vardex=$2
source "$root/bench/registry_archive.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_dump "$archive" "$work/dump.xml"
/usr/bin/python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[2], "wb") as out:
    out.write(z.read("dump.xml.sig"))
' "$archive" "$work/dump.xml.sig"

export OPENSSL_CONF="$root/tests/crypto/data/gost_openssl.cnf" VARDEX_TEST_CA_DIR=.
read -r verify_seconds verify_kib < <(VARDEX_HOME="$work" measure_wall_and_peak "$vardex" verify "$archive")
read -r openssl_seconds openssl_kib < <(measure_wall_and_peak openssl cms -verify -binary \
    -inform DER -noverify -in "$work/dump.xml.sig" -content "$work/dump.xml" -out /dev/null)

mb() { echo $(( $(stat -c %s "$1") / 1000000 )); }
printf 'registry: %s MB of dump.xml, %s MB ZIP\n' "$(mb "$work/dump.xml")" "$(mb "$archive")"
printf 'vardex verify (from the ZIP): %.2f s, peak resident %d MiB\n' "$verify_seconds" $((verify_kib / 1024))
printf 'openssl cms -verify (unpacked dump.xml): %.2f s, peak resident %d MiB\n' "$openssl_seconds" $((openssl_kib / 1024))
