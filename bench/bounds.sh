#!/usr/bin/env bash
# The memory of the comparison and of the lists at their bounds, with dumps made to reach
# them (not realistic registries, the worst shapes for memory):
# - `vardex diff` of two dumps of 4,000,000 entries each (kMostComparedEntries) with no id
#   in common, so that it keeps every older entry and every newer id; then a newer dump of
#   one entry more, which it refuses;
# - `vardex lists` of dumps just below the values' bound (kLargestListsMemory, 384 MiB as
#   counted) in three shapes: IPv6 subnets blocked by address, IPv6 addresses of entries
#   blocked otherwise, URLs of some 100 bytes; and of one past it, which it refuses.
# Each run reports its wall time, peak resident memory and exit code.
# Usage: bounds.sh BENCH_BINARY_DIR VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
vardex=$2
data="$bin/data"
mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_dump PATH KIND COUNT [FIRST]: an archive whose dump.xml holds COUNT values of KIND
# ("entries": one entry each, ids from FIRST; "blocked-ipv6": IPv6 /48 subnets of an
# entry blocked by address; "ipv6": IPv6 addresses of an entry blocked by URL; "urls": URLs
# of some 100 bytes), each different.
make_dump() {
    [ -f "$1" ] && return
    echo "making $1 ..."
    /usr/bin/python3 - "$1.tmp" "$2" "$3" "${4:-1}" <<'PY'
import sys, zipfile
path, kind, count, first = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
head = ('<?xml version="1.0" encoding="windows-1251"?>\n<reg:register '
        'updateTime="2026-12-12T10:00:00+03:00" formatVersion="2.4" xmlns:reg="http://rsoc.ru">\n')
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z, \
        z.open("dump.xml", "w", force_zip64=True) as out:
    out.write(head.encode())
    batch = []
    def flush():
        out.write("".join(batch).encode())
        batch.clear()
    if kind == "entries":
        for n in range(first, first + count):
            batch.append('<content id="%d" entryType="1" hash="%x"/>\n' % (n, n))
            if len(batch) == 10000:
                flush()
    else:
        block = "ip" if kind == "blocked-ipv6" else "default"
        batch.append('<content id="1" entryType="1" blockType="%s">\n' % block)
        for n in range(count):
            if kind == "blocked-ipv6":
                batch.append("<ipv6Subnet>2a%02x:%x:%x::/48</ipv6Subnet>\n"
                             % (n >> 32, (n >> 16) & 0xFFFF, n & 0xFFFF))
            elif kind == "ipv6":
                batch.append("<ipv6>2a02:%x:%x::1</ipv6>\n" % (n >> 16, n & 0xFFFF))
            else:
                batch.append("<url><![CDATA[http://host-%d.example.com/%s]]></url>\n"
                             % (n, "p" * 70))
            if len(batch) == 10000:
                flush()
        batch.append("</content>\n")
    batch.append("</reg:register>\n")
    flush()
PY
    mv "$1.tmp" "$1"
}

run() {
    local label=$1
    shift
    local code=0
    /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || code=$?
    awk -F': ' -v label="$label" -v code="$code" '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
        /Maximum resident set size/ { kib = $2 }
        END { printf "%s: %.1f s, peak resident %d MiB, exit %s\n", label, s, kib / 1024, code }' "$work/time.txt"
    grep -E "Ошибка|больше" "$work/out.txt" | head -2 || true
}

most=4000000
make_dump "$data/bound-entries-a.zip" entries $most 1
make_dump "$data/bound-entries-b.zip" entries $most $((most + 1))
make_dump "$data/bound-entries-c.zip" entries $((most + 1)) $((most + 1))
run "diff at the bound ($most entries each, none in common)" \
    "$vardex" diff "$data/bound-entries-a.zip" "$data/bound-entries-b.zip"
run "diff with a newer dump of one entry more" \
    "$vardex" diff "$data/bound-entries-a.zip" "$data/bound-entries-c.zip"

# Counted: 144 bytes for each blocked IPv6 subnet (the subnet and its two ranges, twice
# their size), 32 for each IPv6 address, 8 plus its length for each URL.
make_dump "$data/bound-blocked-ipv6-below.zip" blocked-ipv6 2780000
make_dump "$data/bound-ipv6-below.zip" ipv6 12500000
make_dump "$data/bound-urls-below.zip" urls 3600000
make_dump "$data/bound-blocked-ipv6-past.zip" blocked-ipv6 2800000
run "lists of 2,780,000 blocked IPv6 subnets (just below the bound)" \
    "$vardex" lists --no-verify "$data/bound-blocked-ipv6-below.zip" --out "$work/lists1"
run "lists of 12,500,000 IPv6 addresses (just below the bound)" \
    "$vardex" lists --no-verify "$data/bound-ipv6-below.zip" --out "$work/lists2"
run "lists of 3,600,000 URLs (just below the bound)" \
    "$vardex" lists --no-verify "$data/bound-urls-below.zip" --out "$work/lists3"
run "lists of 2,800,000 blocked IPv6 subnets (past the bound)" \
    "$vardex" lists --no-verify "$data/bound-blocked-ipv6-past.zip" --out "$work/lists4"
