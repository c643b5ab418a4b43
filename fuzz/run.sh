#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS, one line per target
# with its executions. Any finding (a crash, a sanitizer report, a leak, a timeout, an
# input that takes too much memory) fails the run; its input is left in the findings
# folder of the build. Usage: fuzz/run.sh SECONDS   (tree: $FUZZ_BUILD, default build-fuzz;
# $FUZZ_SEED fixes libFuzzer's seed, 0 or unset: a new one each run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: fuzz/run.sh SECONDS}
build=${FUZZ_BUILD:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac

if ! command -v clang++ >/dev/null ||
    ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
    "$root/scripts/install-deps.sh"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARDEX_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vardex_fuzzers >/dev/null

targets=(soap_response base64_stream zip_archive dump_reader settings_store work_log dn_field
         cert_subject program_version package_digest)
xml_targets=" soap_response dump_reader "

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
    # The committed seeds stay as they are; what the fuzzer adds goes to the build tree.
    corpus=$build/fuzz-corpus/$target
    findings=$build/fuzz-findings/$target
    mkdir -p "$corpus" "$findings"
    options=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048
             -print_final_stats=1 -artifact_prefix="$findings/" -seed="${FUZZ_SEED:-0}")
    [[ $xml_targets == *" $target "* ]] && options+=(-dict="$root/fuzz/xml.dict")
    log=$build/fuzz-$target.log
    if "$build/fuzz/${target}_fuzz" "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" \
        >"$log" 2>&1; then
        result=ok
    else
        result="FINDING (see $log and $findings)"
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    printf '%-16s %3ss %10s runs  %s\n' "$target" "$seconds" "${runs:-?}" "$result"
done
exit $status
