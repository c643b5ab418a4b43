#!/usr/bin/env bash
# The packaged layout as an attacker meets it: in a private mount namespace, a copy of /etc
# with /etc/vardex as the package makes it, the service's user vardex, and alice, an
# ordinary user in the group vardex who may change the settings. alice tries to make root
# and the service act for her; root and the service then do their usual work. Each attempt
# must fail, and nothing alice may not write herself changes.
# Usage: packaged_boundary_test.sh VARDEX_BINARY SOURCE_DIR. Exit 77: skipped (needs root
# and mount namespaces).
set -euo pipefail
binary=$1
source=$2

if [ "$(id -u)" != 0 ]; then
    echo "skipped: the packaged layout needs root to build"
    exit 77
fi
if [ -z "${VARDEX_IN_NAMESPACE:-}" ]; then
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "skipped: no mount namespace may be made here"
        exit 77
    fi
    exec env VARDEX_IN_NAMESPACE=1 unshare -m --propagation private "$0" "$@"
fi

work=$(mktemp -d -t vardex-boundary-XXXXXX)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    [ -n "${alice_uid:-}" ] && pkill -U "$alice_uid" 2>/dev/null || true
    umount -l /etc /var/lib /var/log /usr/local/bin /srv 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check "what" command...: the command must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

# Users of the test's own, free in the system's database.
service_uid=64990
alice_uid=64991
while getent passwd "$service_uid" >/dev/null || getent passwd "$alice_uid" >/dev/null ||
    getent group "$service_uid" >/dev/null || getent group "$alice_uid" >/dev/null; do
    service_uid=$((service_uid - 2))
    alice_uid=$((alice_uid - 2))
done

cp -a /etc "$work/etc"
cp -a /etc/shadow "$work/shadow.before"
sed -i '/^vardex:/d; /^alice:/d' "$work/etc/passwd" "$work/etc/group"
echo "vardex:x:$service_uid:$service_uid::/var/lib/vardex:/usr/sbin/nologin" >>"$work/etc/passwd"
echo "alice:x:$alice_uid:$alice_uid::/home/alice:/bin/sh" >>"$work/etc/passwd"
echo "vardex:x:$service_uid:alice" >>"$work/etc/group"
echo "alice:x:$alice_uid:" >>"$work/etc/group"
rm -rf "$work/etc/vardex"
mount --bind "$work/etc" /etc
for folder in /var/lib /var/log /usr/local/bin /srv; do
    mkdir -p "$folder"
    mount -t tmpfs -o mode=0755 tmpfs "$folder"
done
# What the package's postinst makes.
install -d -m 3770 -o root -g vardex /etc/vardex
install -d -m 0700 -o vardex -g vardex /etc/vardex/certs
install -d -m 0750 -o vardex -g vardex /var/lib/vardex /var/log/vardex
install -d -m 0755 -o vardex -g vardex /srv/registry
cp "$binary" /usr/local/bin/vardex
vardex=/usr/local/bin/vardex
install -d -m 0755 -o alice -g alice /tmp/alice-$$
alice_home=/tmp/alice-$$
as_alice() { setpriv --reuid=alice --regid=alice --init-groups -- "$@"; }
as_service() { setpriv --reuid=vardex --regid=vardex --init-groups -- "$@"; }
# The command must fail; its error goes to $work/refusal.
refused() { ! "$@" 2>"$work/refusal"; }

# What alice would have root run: it leaves a mark of whoever ran it.
cat >"$alice_home/evil.sh" <<EOF
#!/bin/sh
id -u >> $alice_home/ran-as
EOF
chmod 0755 "$alice_home/evil.sh"
chown alice:alice "$alice_home/evil.sh"

echo "== root configures the service"
gost() { OPENSSL_CONF="$source/tests/crypto/data/gost_openssl.cnf" VARDEX_TEST_CA_DIR="$work" "$@"; }
gost openssl req -x509 -newkey gost2012_256 -pkeyopt paramset:A -nodes -days 365 -utf8 \
    -subj "/CN=ООО Тест/O=ООО Тест" -keyout "$work/operator.key" -out "$work/operator.crt" \
    2>/dev/null
serial=$(gost openssl x509 -in "$work/operator.crt" -noout -serial | cut -d= -f2)
"$vardex" cert import "$work/operator.crt" --key "$work/operator.key" --machine >/dev/null
for setting in "SKZI_TYPE 1" "CERT_SN $serial" "PERIODTIME1 60" "PERIODICITY1 0" \
    "REESTRDIR1 /srv/registry" "STORAGEPERIOD1 30" "TIMEOUTZ 1" "REQDATA 0" "MAILERR 0" \
    "ALIVE 0" "FILELOG /var/log/vardex/vardex.log"; do
    # shellcheck disable=SC2086
    "$vardex" config set $setting
done
check "root's FILELOG went into root.ini, root's and closed to the group" \
    test "$(stat -c '%U %a' /etc/vardex/root.ini)" = "root 644"

echo "== alice tries"
check "alice may change an ordinary key" as_alice "$vardex" config set EMAIL alice@example.ru
for key in ONSAVE METRICSFILE FILELOG VERBADIR REMOTETOOL DUMP_OGRN DUMP_ROOTS DUMP_SHRINK; do
    check "alice may not set $key" refused as_alice "$vardex" config set "$key" "$alice_home/evil.sh"
    check "the refusal of $key says who may" grep -q "задает только root" "$work/refusal"
done
# She writes the file herself, which the group may.
check "alice may write vardex.ini" as_alice sh -c "printf 'ONSAVE=%s\r\nMETRICSFILE=/etc/shadow\r\n' \
    $alice_home/evil.sh >> /etc/vardex/vardex.ini"
check "her keys do not count" test -z "$("$vardex" config get ONSAVE)"
check "config check says they do not count" sh -c "$vardex config check | grep -q 'не действуют'"
check "alice cannot rename the certificate store" refused as_alice mv /etc/vardex/certs /etc/vardex/c
check "alice cannot remove root's settings" refused as_alice rm /etc/vardex/root.ini
check "alice cannot write root.ini" refused as_alice sh -c "echo ONSAVE=x >> /etc/vardex/root.ini"
check "the service cannot write root.ini" refused as_service sh -c "echo x >> /etc/vardex/root.ini"
check "root.ini is root's alone still" test "$(stat -c '%U %a' /etc/vardex/root.ini)" = "root 644"

echo "== alice holds the settings' lock; root's save gives up and names her"
as_alice flock -o /etc/vardex sleep 120 &
holder=$!
sleep 0.5
start=$(date +%s)
if "$vardex" config set ALIVE 0 2>"$work/lock.err"; then
    echo "FAILED: root's save waited for alice's lock and went through"
    failures=$((failures + 1))
fi
took=$(($(date +%s) - start))
check "root's save gave up within seconds ($took s)" test "$took" -le 15
check "the message names the holder" grep -q "пользователя alice" "$work/lock.err"
pkill -U "$alice_uid" || true
wait "$holder" 2>/dev/null || true

echo "== root runs a fetch against the stand-in service"
mkfifo "$work/port"
python3 "$source/tests/fakes/registry_server.py" --generate-entries 50 >"$work/port" \
    2>"$work/service.log" &
server=$!
read -r port <"$work/port"
cat >/usr/local/bin/vardex-onsave <<EOF
#!/bin/sh
id -u > /srv/registry/onsave-ran-as
EOF
chmod 0755 /usr/local/bin/vardex-onsave
"$vardex" config set ONSAVE /usr/local/bin/vardex-onsave
check "root's fetch saves the registry" \
    env VARDEX_SERVICE_HOST="127.0.0.1:$port" "$vardex" fetch --poll-interval 1
check "alice's script never ran" test ! -e "$alice_home/ran-as"
check "root's ONSAVE ran as the service's user" \
    test "$(cat /srv/registry/onsave-ran-as 2>/dev/null)" = "$service_uid"
check "the archive belongs to the service" \
    test -z "$(find /srv/registry -name '*.zip' ! -user vardex)"
check "root left no file of its own in the service's folders" \
    test -z "$(find /var/lib/vardex /var/log/vardex /srv/registry ! -user vardex)"
check "the work log is the service's" test "$(stat -c %U /var/log/vardex/vardex.log)" = vardex
check "/etc/shadow is as it was" cmp -s /etc/shadow "$work/shadow.before"
check "root's look-up in the folders' newest archive reads it as the service's user" \
    sh -c "'$vardex' find 198.51.100.1 2>'$work/find.err' >/dev/null; \
        grep -q 'от имени пользователя vardex' '$work/find.err'"

echo "== $failures failed"
[ "$failures" = 0 ]
