#!/usr/bin/env bash
# End-to-end benchmark of the registry spreadsheet: a made-up registry of about DUMP_MB
# megabytes of dump.xml (default 300, some 700,000 entries; the same archive as
# receive_archive.sh uses) is written by `vardex show-dump` as an .xlsx and as a CSV; for
# comparison, `xmllint --stream --noout` reads the same dump.xml unpacked into a file.
# Each run reports its wall time and its peak resident memory.
# Usage: show_dump.sh BENCH_BINARY_DIR VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
vardex=$2
source "$root/bench/registry_archive.sh"
entries=$("$vardex" show-dump "$archive" | sed -n 's/^Записей: //p')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_dump "$archive" "$work/dump.xml"


read -r xlsx_seconds xlsx_kib < <(measure_wall_and_peak "$vardex" show-dump "$archive" --xlsx "$work/r.xlsx")
read -r csv_seconds csv_kib < <(measure_wall_and_peak "$vardex" show-dump "$archive" --csv "$work/r.csv")
read -r lint_seconds lint_kib < <(measure_wall_and_peak xmllint --stream --noout "$work/dump.xml")

mb() { echo $(( $(stat -c %s "$1") / 1000000 )); }
printf 'registry: %s entries, %s MB of dump.xml, %s MB ZIP\n' "$entries" "$(mb "$work/dump.xml")" "$(mb "$archive")"
printf 'vardex show-dump --xlsx: %.2f s, peak resident %d MiB (%s MB .xlsx)\n' "$xlsx_seconds" $((xlsx_kib / 1024)) "$(mb "$work/r.xlsx")"
printf 'vardex show-dump --csv:  %.2f s, peak resident %d MiB (%s MB .csv)\n' "$csv_seconds" $((csv_kib / 1024)) "$(mb "$work/r.csv")"
printf 'xmllint --stream --noout dump.xml: %.2f s, peak resident %d MiB\n' "$lint_seconds" $((lint_kib / 1024))
/usr/bin/python3 -c 'import sys; print("csv / xmllint: %.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' \
    "$csv_seconds" "$lint_seconds"
