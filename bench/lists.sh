#!/usr/bin/env bash
# End-to-end benchmark of `vardex lists`: the lists of a made-up registry of about DUMP_MB
# megabytes of dump.xml (default 300, some 700,000 entries; the same archive as
# receive_archive.sh and show_dump.sh use) are written into a folder; for comparison,
# `xmllint --stream --noout` reads the same dump.xml unpacked into a file. Each run reports
# its wall time and peak resident memory as /usr/bin/time -v measures them; RUNS (default
# 3) runs of each.
# Usage: lists.sh BENCH_BINARY_DIR VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
vardex=$2
runs=${RUNS:-3}
source "$root/bench/registry_archive.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_dump "$archive" "$work/dump.xml"

mb() { echo $(( $(stat -L -c %s "$1") / 1000000 )); }
printf 'registry: %s MB of dump.xml, %s MB ZIP\n' "$(mb "$work/dump.xml")" "$(mb "$archive")"
# The two alternate, so that other work on the machine weighs on both alike.
for run in $(seq "$runs"); do
    read -r lists_seconds lists_cpu lists_kib < <(measure "$vardex" lists "$archive" --out "$work/lists")
    read -r lint_seconds lint_cpu lint_kib < <(measure xmllint --stream --noout "$work/dump.xml")
    printf 'run %s: vardex lists %.2f s (processor %.2f s), peak resident %d MiB; ' \
        "$run" "$lists_seconds" "$lists_cpu" $((lists_kib / 1024))
    printf 'xmllint --stream --noout %.2f s (processor %.2f s), %d MiB; ratio %s (processor %s)\n' \
        "$lint_seconds" "$lint_cpu" $((lint_kib / 1024)) "$(ratio "$lists_seconds" "$lint_seconds")" \
        "$(ratio "$lists_cpu" "$lint_cpu")"
done
"$vardex" lists "$archive" --out "$work/lists"
du -sh "$work/lists"
