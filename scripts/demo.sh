#!/usr/bin/env bash
# A whole registry exchange on this machine, with nothing outside it: a test GOST
# certificate is made and imported into a private store, the stand-in for the registry
# operator's service starts on loopback with a generated registry, and `vardex fetch`
# signs and submits the request, polls for the result and saves the archive.
# Usage: demo.sh VARDEX_BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vardex=$1
python=/usr/bin/python3

home=$(mktemp -d -t vardex-demo-XXXXXX)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; true' EXIT
export VARDEX_HOME="$home" XDG_DATA_HOME="$home/data" VARDEX_MACHINE_STORE="$home/machine-certs"

echo "== program folder: $home"
echo "== a test GOST R 34.10-2012 certificate for the operator"
OPENSSL_CONF="$root/tests/crypto/data/gost_openssl.cnf" VARDEX_TEST_CA_DIR="$home" \
    openssl req -x509 -newkey gost2012_256 -pkeyopt paramset:A -nodes -days 365 -utf8 \
    -subj "/CN=ООО Демо-Телеком/O=ООО Демо-Телеком/emailAddress=noc@demo-telecom.ru" \
    -keyout "$home/operator.key" -out "$home/operator.crt" 2>/dev/null
"$vardex" cert import "$home/operator.crt" --key "$home/operator.key"
serial=$(OPENSSL_CONF="$root/tests/crypto/data/gost_openssl.cnf" VARDEX_TEST_CA_DIR="$home" \
    openssl x509 -in "$home/operator.crt" -noout -serial | cut -d= -f2)

echo "== settings"
"$vardex" config set SKZI_TYPE 1
"$vardex" config set CERT_SN "$serial"
"$vardex" config set PERIODICITY1 0
"$vardex" config set PERIODTIME1 60
"$vardex" config set REESTRDIR1 "$home/registry"
"$vardex" config set STORAGEPERIOD1 30
"$vardex" config set TIMEOUTZ 1
"$vardex" config set REQDATA 0
"$vardex" config set FILELOG "$home"
"$vardex" config set MAILERR 0
"$vardex" config set ALIVE 0

echo "== the registry operator's service, on loopback, with a registry of 3000 entries"
mkfifo "$home/port"
"$python" "$root/tests/fakes/registry_server.py" --generate-entries 3000 --not-ready 2 \
    > "$home/port" 2> "$home/service.log" &
server=$!
read -r port < "$home/port"
export VARDEX_SERVICE_HOST="127.0.0.1:$port"

echo "== vardex fetch"
"$vardex" fetch --poll-interval 2 | tee "$home/fetch.out"
archive=$(sed -n 's/^Реестр сохранен: //p' "$home/fetch.out")

"$python" - "$archive" <<'PYTHON'
import re, sys, zipfile
# The demo's registry is small enough to read whole.
with zipfile.ZipFile(sys.argv[1]) as archive:
    dump = archive.read("dump.xml")
update = re.search(rb'updateTime="([^"]*)"', dump[:128])
print("== archive:", sys.argv[1])
print("   dump.xml updateTime:", update.group(1).decode("cp1251") if update else "?")
print("   entries:", dump.count(b"<content "))
PYTHON
