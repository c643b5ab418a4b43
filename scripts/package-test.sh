#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and proves them on this machine, as root:
# their contents and dependencies, then a real `apt install` of both, the settings written
# where and how the file-system layout wants them, the manual page and the completion,
# `apt remove` keeping the settings and `apt purge` removing them but never the
# certificate store. Then the unit runs under a real systemd: one of its own as PID 1 in
# private PID and mount namespaces (the machine's own init need not be systemd), with
# private /run, /tmp and /var/tmp so that its boot-time clean-up cannot touch the host's,
# configured as the README's walkthrough does it, against the stand-in service on
# loopback. Everything it installs or creates is removed again at the end.
# Not part of scripts/test.sh: it builds an optimised tree and changes the system.
# Usage: package-test.sh [VARDEX_DEB]   (a package built before; vardex-desktop beside it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "package-test.sh: run as root" >&2; exit 1; }

# What the checks use beyond the build: ps and pgrep, man.
missing=()
for package in procps man-db; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
deb=${1:-$(bash "$root/scripts/package.sh" | tail -1)}
deb=$(realpath "$deb")
desktop=${deb/vardex_/vardex-desktop_}
failures=0
check() {  # check DESCRIPTION COMMAND...
    if "${@:2}" >/dev/null 2>&1; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

check "vardex holds the program, the unit, sysusers, man page and completion" bash -c "
    for f in ./usr/bin/vardex ./lib/systemd/system/SrvVardex.service ./usr/lib/sysusers.d/vardex.conf \
             ./usr/share/man/man1/vardex.1.gz ./usr/share/bash-completion/completions/vardex; do
        dpkg-deb -c '$deb' | awk '{print \$6}' | grep -qx \"\$f\" || exit 1
    done"
check "vardex pulls in no Qt Widgets and no X libraries" bash -c "! dpkg-deb -f '$deb' Depends | grep -Eq 'widgets|libx11|libgl'"
check "vardex-desktop holds the windows, the desktop entry and the icon" bash -c "
    contents() { dpkg-deb -c \"\$1\" | awk '{print \$6}'; }
    contents '$desktop' | grep -qx ./usr/bin/vardex-desktop &&
    contents '$desktop' | grep -qx ./usr/share/applications/vardex.desktop &&
    contents '$desktop' | grep -qx ./usr/share/icons/hicolor/scalable/apps/vardex.svg"
check "vardex-desktop depends on this very vardex" bash -c "dpkg-deb -f '$desktop' Depends | grep -q 'vardex (= '"

work=$(mktemp -d -t vardex-package-test-XXXXXX)
archives=/srv/vardex-package-test
member=vardex-pkgtest-member
server=""
init=""
cleanup() {
    [ -n "$init" ] && kill -KILL "$init" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work" "$archives"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vardex-desktop vardex >/dev/null 2>&1 || true
    rm -rf /etc/vardex /var/lib/vardex /var/log/vardex
    userdel "$member" 2>/dev/null || true
    rm -f /usr/local/sbin/vardex-package-test-onsave
    userdel vardex 2>/dev/null || true
    groupdel vardex 2>/dev/null || true
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" "$desktop" >/dev/null
check "the service's user and group exist" id vardex
check "/etc/vardex belongs to root and the group vardex, setgid and sticky" bash -c '[ "$(stat -c %U:%G:%a /etc/vardex)" = root:vardex:3770 ]'
check "the certificate store is the service user's alone" bash -c '[ "$(stat -c %U /etc/vardex/certs)" = vardex ] && [ "$(( 0$(stat -c %a /etc/vardex/certs) & 077 ))" = 0 ]'
check "the state folder is there before the service starts" bash -c '[ "$(stat -c %U /var/lib/vardex)" = vardex ]'
check "config set as root writes /etc/vardex/vardex.ini for the group" bash -c '
    env -u VARDEX_HOME vardex config set EMAIL noc@example.ru &&
    [ "$(stat -c %G:%a /etc/vardex/vardex.ini)" = vardex:660 ]'
check "the unit runs as vardex" grep -qx User=vardex /lib/systemd/system/SrvVardex.service
check "systemd accepts the unit" systemd-analyze verify /lib/systemd/system/SrvVardex.service
check "man vardex finds the page" man -w vardex
check "the completion completes a key" bash -c '
    source /usr/share/bash-completion/completions/vardex
    COMP_WORDS=(vardex config set SMTPH); COMP_CWORD=3; _vardex; [ "${COMPREPLY[*]}" = SMTPHost ]'

# The walkthrough: the operator's certificate into the computer's store, the settings.
gost() { OPENSSL_CONF="$root/tests/crypto/data/gost_openssl.cnf" VARDEX_TEST_CA_DIR="$work" "$@"; }
gost openssl req -x509 -newkey gost2012_256 -pkeyopt paramset:A -nodes -days 365 -utf8 \
    -subj "/CN=ООО Проверка пакета/O=ООО Проверка пакета" \
    -keyout "$work/operator.key" -out "$work/operator.crt" 2>/dev/null
serial=$(gost openssl x509 -in "$work/operator.crt" -noout -serial | cut -d= -f2)
unset VARDEX_HOME
vardex cert import "$work/operator.crt" --key "$work/operator.key" --machine >/dev/null
install -d -o vardex -g vardex "$archives"
while read -r key value; do
    vardex config set "$key" "$value" 2>/dev/null
done <<SETTINGS
EMAIL
START_TYPE 2
SKZI_TYPE 1
CERT_SN $serial
PERIODICITY1 0
PERIODTIME1 1
REESTRDIR1 $archives
STORAGEPERIOD1 30
TIMEOUTZ 1
REQDATA 0
FILELOG /var/log/vardex/vardex.log
MAILERR 0
ALIVE 0
SETTINGS
check "config check finds the walkthrough's settings complete" vardex config check

# A member of the group tries to make root and the service run her script.
useradd --no-create-home --groups vardex "$member"
printf '#!/bin/sh\nid -u >> %s/evil-ran-as\n' "$work" >"$work/evil.sh"
chmod 0755 "$work" "$work/evil.sh"
as_member() { setpriv --reuid="$member" --regid="$member" --init-groups -- "$@"; }
check "a member may change an ordinary key" as_member vardex config set EMAIL noc@example.ru
check "a member may not set ONSAVE" bash -c "
    ! setpriv --reuid=$member --regid=$member --init-groups -- \
        vardex config set ONSAVE $work/evil.sh 2>$work/refusal &&
    grep -q 'задает только root' $work/refusal"
as_member sh -c "printf 'ONSAVE=%s\r\n' $work/evil.sh >> /etc/vardex/vardex.ini"
check "her ONSAVE written by hand does not count" test -z "$(vardex config get ONSAVE)"
printf '#!/bin/sh\nid -u >> %s/onsave-ran-as\n' "$archives" >/usr/local/sbin/vardex-package-test-onsave
chmod 0755 /usr/local/sbin/vardex-package-test-onsave
vardex config set ONSAVE /usr/local/sbin/vardex-package-test-onsave
check "root's loop in a terminal is refused: the state folder is the service's" bash -c '
    timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY vardex </dev/null 2>&1 | grep -q "sudo -u vardex vardex"'

mkfifo "$work/port"
python3 "$root/tests/fakes/registry_server.py" --generate-entries 3000 >"$work/port" 2>"$work/service.log" &
server=$!
read -r port <"$work/port"
unshare --pid --fork --mount --propagation private --mount-proc sh -c '
    for folder in /run /tmp /var/tmp; do mount -t tmpfs tmpfs "$folder" || exit 1; done
    mkdir -p /run/systemd/system/SrvVardex.service.d
    printf "[Service]\nEnvironment=VARDEX_SERVICE_HOST=%s\n" "$1" \
        >/run/systemd/system/SrvVardex.service.d/package-test.conf
    exec env container=vardex-package-test /lib/systemd/systemd --system --unit=SrvVardex.service
' sh "127.0.0.1:$port" >"$work/systemd.log" 2>&1 &
boot=$!
for _ in $(seq 50); do init=$(pgrep -P "$boot" || true); [ -n "$init" ] && break; sleep 0.2; done
insystemd() { nsenter -t "$init" -m -p "$@"; }
unit() { insystemd systemctl show -p "$1" --value SrvVardex.service 2>/dev/null; }
for _ in $(seq 60); do [ "$(unit ActiveState)" = active ] && break; sleep 1; done
check "systemd starts the unit and hears that it is ready" test "$(unit ActiveState)" = active
check "the service runs as vardex" test "$(insystemd ps -o user= -p "$(unit MainPID)")" = vardex
for _ in $(seq 180); do compgen -G "$archives/*.zip" >/dev/null && break; sleep 1; done
check "the service saves the registry as vardex" bash -c "[ \"\$(stat -c %U $archives/*.zip)\" = vardex ]"
check "its work log is in /var/log/vardex" bash -c \
    "iconv -f cp1251 -t utf-8 /var/log/vardex/vardex.log | grep -q 'Реестр получен и сохранен'"
check "its state is in /var/lib/vardex" bash -c '[ "$(stat -c %U /var/lib/vardex/vardex.status)" = vardex ]'
check "the journal has its lines" bash -c "nsenter -t $init -m -p journalctl -u SrvVardex.service | grep -q 'Старт службы'"
insystemd systemctl stop SrvVardex.service
check "systemctl stop ends it cleanly" test "$(unit Result):$(unit ExecMainStatus)" = success:0
kill -KILL "$init"
init=""
check "root's fetch saves the registry" \
    env VARDEX_SERVICE_HOST="127.0.0.1:$port" vardex fetch --poll-interval 1 >/dev/null
check "root's ONSAVE ran as vardex only, under the service and in root's fetch" \
    test "$(sort -u "$archives/onsave-ran-as")" = "$(id -u vardex)"
check "the member's script never ran" test ! -e "$work/evil-ran-as"
check "root left no file of its own among the service's" \
    test -z "$(find /var/lib/vardex /var/log/vardex "$archives" ! -user vardex)"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vardex-desktop vardex >/dev/null
check "apt remove keeps the settings" test -f /etc/vardex/vardex.ini
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vardex >/dev/null
check "apt purge removes the settings" test ! -e /etc/vardex/vardex.ini
check "apt purge keeps the certificate store" test -d /etc/vardex/certs
echo "$failures failed"
[ "$failures" -eq 0 ]
