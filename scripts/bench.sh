#!/usr/bin/env bash
# Builds an optimised tree with the benchmarks and runs them: the micro-benchmarks
# (arguments go to Google Benchmark), then the end-to-end receipt of a registry archive,
# the registry spreadsheet, the comparison and the filtering lists of large archives.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DVARDEX_BUILD_BENCH=ON \
    -DVARDEX_BUILD_TESTS=OFF
"$root/build-bench/bench/vardex_bench" "$@"
"$root/bench/receive_archive.sh" "$root/build-bench/bench"
"$root/bench/show_dump.sh" "$root/build-bench/bench" "$root/build-bench/vardex"
"$root/bench/diff.sh" "$root/build-bench/bench" "$root/build-bench/vardex"
"$root/bench/lists.sh" "$root/build-bench/bench" "$root/build-bench/vardex"
"$root/bench/verify.sh" "$root/build-bench/bench" "$root/build-bench/vardex"
"$root/bench/bounds.sh" "$root/build-bench/bench" "$root/build-bench/vardex"
"$root/bench/find.sh" "$root/build-bench/bench" "$root/build-bench/vardex"
