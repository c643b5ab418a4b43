#!/usr/bin/env bash
# Soak run of the foreground loop (`vardex` without a command, as the service runs it):
# a private program folder and a test GOST certificate as scripts/demo.sh makes them,
# the fake registry service on loopback, and slot 1 due every minute. VARDEX_SOAK_SPEED
# makes the loop's clock run SPEED times its pace (default 60), so that the slot is due at
# every tick of the scheduler and a poll follows its submission after one fast minute:
# every cycle is a whole exchange (submission, poll, archive saved, retention) on the
# loop's real timers. Prints the process's memory, descriptors and threads after the
# first cycle and at the end, then measures the loop idle: private memory and wakeups
# (context switches of all its threads) over IDLE_SECONDS (default 60), with the clock at
# its normal pace and no slot due.
# Usage: soak.sh VARDEX_BINARY [CYCLES]   (CYCLES default 100; run it with nice -n 19)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vardex=$(realpath "$1")
cycles=${2:-100}
speed=${SPEED:-60}
idle_seconds=${IDLE_SECONDS:-60}
python=/usr/bin/python3
gost_conf="$root/tests/crypto/data/gost_openssl.cnf"

work=$(mktemp -d -t vardex-soak-XXXXXX)
server="" loop=""
cleanup() {
    [ -n "$loop" ] && kill "$loop" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY

# A program folder with its own certificate store and slot 1 every PERIOD minutes.
make_home() {
    local home=$1 period=$2
    mkdir -p "$home"
    export VARDEX_HOME="$home" XDG_DATA_HOME="$home/data" VARDEX_MACHINE_STORE="$home/machine-certs"
    OPENSSL_CONF="$gost_conf" VARDEX_TEST_CA_DIR="$home" \
        openssl req -x509 -newkey gost2012_256 -pkeyopt paramset:A -nodes -days 365 -utf8 \
        -subj "/CN=ООО Демо-Телеком/O=ООО Демо-Телеком/emailAddress=noc@demo-telecom.ru" \
        -keyout "$home/operator.key" -out "$home/operator.crt" 2>/dev/null
    "$vardex" cert import "$home/operator.crt" --key "$home/operator.key" --machine >/dev/null
    local serial
    serial=$(OPENSSL_CONF="$gost_conf" VARDEX_TEST_CA_DIR="$home" \
        openssl x509 -in "$home/operator.crt" -noout -serial | cut -d= -f2)
    local key value
    while read -r key value; do
        "$vardex" config set "$key" "$value" >/dev/null
    done <<SETTINGS
SKZI_TYPE 1
CERT_SN $serial
PERIODTIME1 $period
PERIODICITY1 0
REESTRDIR1 $home/registry
STORAGEPERIOD1 1
TIMEOUTZ 1
REQDATA 0
FILELOG $home
MAILERR 0
ALIVE 0
UPDATECHECK 0
JOTTINGCHECK 0
SETTINGS
}

# "VmRSS RssAnon private threads fds" of the process, memory in KiB.
sample() {
    local pid=$1
    local rss anon threads private fds
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    anon=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
    private=$(awk '/^Private_(Clean|Dirty):/ {sum += $2} END {print sum}' "/proc/$pid/smaps_rollup")
    fds=$(ls "/proc/$pid/fd" | wc -l)
    echo "$rss $anon $private $threads $fds"
}

# Context switches of all the process's threads so far.
switches() {
    cat /proc/"$1"/task/*/status | awk '/ctxt_switches:/ {sum += $2} END {print sum}'
}

saved() {
    grep -c "Реестр получен и сохранен" "$1" || true
}

report() {
    local label=$1 values=$2
    read -r rss anon private threads fds <<<"$values"
    printf '%-22s VmRSS %6.1f MiB  RssAnon %5.1f MiB  private %5.1f MiB  threads %2d  fds %3d\n' \
        "$label" "$(bc -l <<<"$rss/1024")" "$(bc -l <<<"$anon/1024")" \
        "$(bc -l <<<"$private/1024")" "$threads" "$fds"
}

mkfifo "$work/port"
"$python" "$root/tests/fakes/registry_server.py" --generate-entries 300 \
    > "$work/port" 2> "$work/service.log" &
server=$!
read -r port < "$work/port"
export VARDEX_SERVICE_HOST="127.0.0.1:$port"

echo "== soak: $cycles cycles, clock $speed times fast (work folder $work)"
make_home "$work/soak" 1
VARDEX_SOAK_SPEED=$speed "$vardex" > "$work/soak.out" 2> "$work/soak.err" &
loop=$!
until [ "$(saved "$work/soak.out")" -ge 1 ]; do
    kill -0 "$loop" 2>/dev/null || { cat "$work/soak.err"; exit 1; }
    sleep 0.2
done
first=$(sample "$loop")
start=$(date +%s)
report "after cycle 1" "$first"
next_report=10
while [ "$(saved "$work/soak.out")" -lt "$cycles" ]; do
    kill -0 "$loop" 2>/dev/null || { cat "$work/soak.err"; exit 1; }
    done_cycles=$(saved "$work/soak.out")
    if [ "$done_cycles" -ge "$next_report" ]; then
        report "after cycle $done_cycles" "$(sample "$loop")"
        next_report=$((next_report * 2))
    fi
    sleep 1
done
last=$(sample "$loop")
report "after cycle $(saved "$work/soak.out")" "$last"
echo "   $(( $(date +%s) - start )) s for the cycles after the first;" \
    "$(grep -c "Ошибка" "$work/soak.out" || true) error lines;" \
    "$(ls "$work/soak/registry" | wc -l) archives kept"
kill "$loop"
wait "$loop" || true
loop=""

echo "== idle: slot 1 ran at start and is next due in 100000 minutes; ${idle_seconds} s"
make_home "$work/idle" 100000
"$vardex" > "$work/idle.out" 2> "$work/idle.err" &
loop=$!
until [ "$(saved "$work/idle.out")" -ge 1 ]; do
    kill -0 "$loop" 2>/dev/null || { cat "$work/idle.err"; exit 1; }
    sleep 0.2
done
sleep 5
before=$(switches "$loop")
sleep "$idle_seconds"
after=$(switches "$loop")
report "idle" "$(sample "$loop")"
echo "   wakeups: $((after - before)) context switches in ${idle_seconds} s"
