#!/usr/bin/env bash
# Builds an optimised tree with the benchmarks and runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DVARDEX_BUILD_BENCH=ON \
    -DVARDEX_BUILD_TESTS=OFF
exec "$root/build-bench/bench/vardex_bench" "$@"
