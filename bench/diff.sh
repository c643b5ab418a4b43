#!/usr/bin/env bash
# End-to-end benchmark of the registry comparison: `vardex diff` of a made-up registry of
# about DUMP_MB megabytes of dump.xml (default 300; the archive show_dump.sh uses) against
# the same registry grown by one per cent (the same entries first, some 7,000 added), with
# and without the table of changes, next to one `vardex show-dump --csv` of the older one.
# Each run reports its wall time and its peak resident memory.
# Usage: diff.sh BENCH_BINARY_DIR VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
vardex=$2
source "$root/bench/registry_archive.sh"
newer="$data/registry-${dump_mb}MB-grown.zip"
if [ ! -f "$newer" ]; then
    echo "making $newer ..."
    /usr/bin/python3 "$root/tests/fakes/make_registry_archive.py" --out "$newer" \
        --dump-size $((dump_mb * 1010 * 1000)) --update-time 2026-12-12T11:00:00+03:00
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


"$vardex" diff "$archive" "$newer"
read -r csv_seconds csv_kib < <(measure_wall_and_peak "$vardex" show-dump "$archive" --csv "$work/r.csv")
read -r diff_seconds diff_kib < <(measure_wall_and_peak "$vardex" diff "$archive" "$newer")
read -r table_seconds table_kib < <(measure_wall_and_peak "$vardex" diff "$archive" "$newer" --csv "$work/d.csv")

printf 'vardex show-dump --csv of the older: %.2f s, peak resident %d MiB\n' "$csv_seconds" $((csv_kib / 1024))
printf 'vardex diff: %.2f s, peak resident %d MiB\n' "$diff_seconds" $((diff_kib / 1024))
printf 'vardex diff --csv: %.2f s, peak resident %d MiB\n' "$table_seconds" $((table_kib / 1024))
/usr/bin/python3 -c 'import sys; print("diff / show-dump --csv: %.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' \
    "$diff_seconds" "$csv_seconds"
