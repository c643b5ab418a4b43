#!/usr/bin/env bash
# End-to-end benchmark of the registry comparison: `vardex diff` of a made-up registry of
# about DUMP_MB megabytes of dump.xml (default 300; the archive show_dump.sh uses) against
# the same registry grown by one per cent (the same entries first, some 7,000 added), with
# and without the table of changes, next to one `vardex show-dump --csv` of the older one.
# Each run reports its wall time, its processor time (all threads: each archive's signature
# is checked beside its reading) and its peak resident memory; `xmllint --stream --noout`
# of both dumps unpacked is the yardstick.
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
unpack_dump "$archive" "$work/older.xml"
unpack_dump "$newer" "$work/newer.xml"
read -r csv_seconds csv_cpu csv_kib < <(measure "$vardex" show-dump "$archive" --csv "$work/r.csv")
read -r diff_seconds diff_cpu diff_kib < <(measure "$vardex" diff "$archive" "$newer")
read -r table_seconds table_cpu table_kib < <(measure "$vardex" diff "$archive" "$newer" --csv "$work/d.csv")
read -r older_seconds older_cpu older_kib < <(measure xmllint --stream --noout "$work/older.xml")
read -r newer_seconds newer_cpu newer_kib < <(measure xmllint --stream --noout "$work/newer.xml")
lint_seconds=$(/usr/bin/python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[2]))' "$older_seconds" "$newer_seconds")
lint_cpu=$(/usr/bin/python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[2]))' "$older_cpu" "$newer_cpu")

printf 'vardex show-dump --csv of the older: %.2f s (processor %.2f s), peak resident %d MiB\n' "$csv_seconds" "$csv_cpu" $((csv_kib / 1024))
printf 'vardex diff: %.2f s (processor %.2f s), peak resident %d MiB\n' "$diff_seconds" "$diff_cpu" $((diff_kib / 1024))
printf 'vardex diff --csv: %.2f s (processor %.2f s), peak resident %d MiB\n' "$table_seconds" "$table_cpu" $((table_kib / 1024))
printf 'xmllint --stream --noout of both dumps: %.2f s (processor %.2f s)\n' "$lint_seconds" "$lint_cpu"
printf 'diff / show-dump --csv: %s; diff / xmllint of both: %s (processor %s)\n' \
    "$(ratio "$diff_seconds" "$csv_seconds")" "$(ratio "$diff_seconds" "$lint_seconds")" \
    "$(ratio "$diff_cpu" "$lint_cpu")"
