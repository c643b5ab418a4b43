#!/usr/bin/env bash
# End-to-end benchmark of the registry spreadsheet: a made-up registry of about DUMP_MB
# megabytes of dump.xml (default 300, some 700,000 entries; the same archive as
# receive_archive.sh uses) is written by `vardex show-dump` as an .xlsx once and as a CSV
# RUNS (default 3) times, by turns with `xmllint --stream --noout` reading the same dump.xml
# unpacked into a file. Each run reports its wall time, its processor time (all threads:
# the signature's check runs beside the reading) and its peak resident memory.
# Usage: show_dump.sh BENCH_BINARY_DIR VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
vardex=$2
runs=${RUNS:-3}
source "$root/bench/registry_archive.sh"
entries=$("$vardex" show-dump "$archive" | sed -n 's/^Записей: //p')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_dump "$archive" "$work/dump.xml"

mb() { echo $(( $(stat -c %s "$1") / 1000000 )); }
printf 'registry: %s entries, %s MB of dump.xml, %s MB ZIP\n' "$entries" "$(mb "$work/dump.xml")" "$(mb "$archive")"

read -r xlsx_seconds xlsx_cpu xlsx_kib < <(measure "$vardex" show-dump "$archive" --xlsx "$work/r.xlsx")
printf 'vardex show-dump --xlsx: %.2f s (processor %.2f s), peak resident %d MiB (%s MB .xlsx)\n' \
    "$xlsx_seconds" "$xlsx_cpu" $((xlsx_kib / 1024)) "$(mb "$work/r.xlsx")"
for run in $(seq "$runs"); do
    read -r csv_seconds csv_cpu csv_kib < <(measure "$vardex" show-dump "$archive" --csv "$work/r.csv")
    read -r lint_seconds lint_cpu lint_kib < <(measure xmllint --stream --noout "$work/dump.xml")
    printf 'run %s: vardex show-dump --csv %.2f s (processor %.2f s), peak resident %d MiB (%s MB .csv); ' \
        "$run" "$csv_seconds" "$csv_cpu" $((csv_kib / 1024)) "$(mb "$work/r.csv")"
    printf 'xmllint --stream --noout %.2f s (processor %.2f s); ratio %s (processor %s)\n' \
        "$lint_seconds" "$lint_cpu" "$(ratio "$csv_seconds" "$lint_seconds")" \
        "$(ratio "$csv_cpu" "$lint_cpu")"
done
# Once more on its own, so that a failure ends the benchmark.
"$vardex" show-dump "$archive" --csv "$work/r.csv" >/dev/null
