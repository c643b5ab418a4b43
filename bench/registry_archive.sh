# Sourced by the end-to-end benchmarks: sets `archive` to a made-up registry of about
# DUMP_MB megabytes of dump.xml (default 300) in BENCH_BINARY_DIR/data, making it once.
# Expects `root` (the source tree) and `bin` (the benchmark binaries' folder).
dump_mb=${DUMP_MB:-300}
data="$bin/data"
mkdir -p "$data"
# "-signed": archives of before the stand-in signed its dumps carry noise for a signature.
archive="$data/registry-${dump_mb}MB-signed.zip"
if [ ! -f "$archive" ]; then
    echo "making $archive ..."
    /usr/bin/python3 "$root/tests/fakes/make_registry_archive.py" --out "$archive" \
        --dump-size $((dump_mb * 1000 * 1000))
fi

# Unpacks the archive's dump.xml into the file, for the reference parsers.
unpack_dump() {
    /usr/bin/python3 -c '
import shutil, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, z.open("dump.xml") as src, open(sys.argv[2], "wb") as out:
    shutil.copyfileobj(src, out, 1 << 20)
' "$1" "$2"
}

# Prints "SECONDS PEAK_KIB" of one command, its output thrown away.
measure_wall_and_peak() {
    /usr/bin/python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(time.monotonic() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
' "$@"
}

# Prints "SECONDS CPU_SECONDS PEAK_KIB" of one command, its output thrown away: the wall
# time, the processor time of all its threads (user and system), the peak resident memory
# as /usr/bin/time -v reports them. The command's exit status does not count (find exits
# 1 when it finds nothing); a benchmark runs its command once more on its own to fail.
measure() {
    local report
    report=$(mktemp)
    /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 || true
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
        /User time|System time/ { cpu += $2 }
        /Maximum resident set size/ { kib = $2 }
        END { print s, cpu, kib }' "$report"
    rm -f "$report"
}

# The first number divided by the second, to two places.
ratio() { /usr/bin/python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
