#!/usr/bin/env bash
# End-to-end benchmark of `vardex find`: three queries (a name, a URL, an address) in a
# made-up registry of about DUMP_MB megabytes of dump.xml (default 300; the archive the
# other benchmarks use), against `xmllint --stream --noout` of the same dump.xml unpacked,
# by turns, RUNS (default 3) times each: wall time, processor time of all threads (the
# signature's check runs beside the reading) and peak resident memory.
# Usage: find.sh BENCH_BINARY_DIR VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
vardex=$2
runs=${RUNS:-3}
source "$root/bench/registry_archive.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_dump "$archive" "$work/dump.xml"

# Three entries near the start of the made-up registry: a name in .ru (one value in eight
# ends so, as the filter by the last label sees them), a URL and an address.
queries=(m.example-96659.ru 'http://M.Casino-95088.net:80/shop/shop?id=246614&p=9' 26.105.221.152)
for run in $(seq "$runs"); do
    read -r find_seconds find_cpu find_kib < <(measure "$vardex" find "${queries[@]}" --archive "$archive")
    read -r lint_seconds lint_cpu lint_kib < <(measure xmllint --stream --noout "$work/dump.xml")
    printf 'run %s: vardex find %.2f s (processor %.2f s), peak resident %d MiB; ' \
        "$run" "$find_seconds" "$find_cpu" $((find_kib / 1024))
    printf 'xmllint --stream --noout %.2f s (processor %.2f s); ratio %s (processor %s)\n' \
        "$lint_seconds" "$lint_cpu" "$(ratio "$find_seconds" "$lint_seconds")" \
        "$(ratio "$find_cpu" "$lint_cpu")"
done
# Once more on its own, so that a failure ends the benchmark, and its answer.
"$vardex" find "${queries[@]}" --archive "$archive" | grep -E '^(Запрос|  Совпадение|Найдено)' 
