#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole suite twice: a plain build and
# one under AddressSanitizer and UndefinedBehaviorSanitizer, then runs each fuzz target for
# a few seconds so that none of them rots. Any failure, sanitizer report or fuzz finding
# fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0

jobs=$(nproc)
status=0
for variant in plain sanitize; do
    dir="$root/build-test-$variant"
    options=(-DCMAKE_BUILD_TYPE=Debug)
    # The plain tree also builds the benchmarks, so that they never rot unseen.
    [ "$variant" = plain ] && options+=(-DVARDEX_BUILD_BENCH=ON)
    [ "$variant" = sanitize ] && options+=(-DVARDEX_SANITIZE=ON)
    echo "== $variant build"
    "$root/scripts/build.sh" "$dir" "${options[@]}"
    echo "== $variant tests"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 || status=1
done
echo "== fuzz targets"
# A fixed seed: the suite's verdict must not depend on luck; long runs use fresh seeds.
FUZZ_BUILD="$root/build-fuzz" FUZZ_SEED=1 bash "$root/fuzz/run.sh" 3 || status=1
exit $status
