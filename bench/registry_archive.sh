# Sourced by the end-to-end benchmarks: sets `archive` to a made-up registry of about
# DUMP_MB megabytes of dump.xml (default 300) in BENCH_BINARY_DIR/data, making it once.
# Expects `root` (the source tree) and `bin` (the benchmark binaries' folder).
dump_mb=${DUMP_MB:-300}
data="$bin/data"
mkdir -p "$data"
archive="$data/registry-${dump_mb}MB.zip"
if [ ! -f "$archive" ]; then
    echo "making $archive ..."
    /usr/bin/python3 "$root/tests/fakes/make_registry_archive.py" --out "$archive" \
        --dump-size $((dump_mb * 1000 * 1000))
fi
