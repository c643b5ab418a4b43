#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and proves them on this machine, as root:
# their contents and dependencies, then a real `apt install` of both, the settings written
# where and how the file-system layout wants them, the manual page and the completion,
# `apt remove` keeping the settings and `apt purge` removing them but never the
# certificate store. Everything it installs or creates is removed again at the end.
# Not part of scripts/test.sh: it builds an optimised tree and changes the system.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "package-test.sh: run as root" >&2; exit 1; }

deb=$(bash "$root/scripts/package.sh" | tail -1)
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

cleanup() {
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vardex-desktop vardex >/dev/null 2>&1 || true
    rm -rf /etc/vardex /var/lib/vardex /var/log/vardex
    userdel vardex 2>/dev/null || true
    groupdel vardex 2>/dev/null || true
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" "$desktop" >/dev/null
check "the service's user and group exist" id vardex
check "/etc/vardex belongs to root and the group vardex, setgid" bash -c '[ "$(stat -c %U:%G:%a /etc/vardex)" = root:vardex:2770 ]'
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
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vardex-desktop vardex >/dev/null
check "apt remove keeps the settings" test -f /etc/vardex/vardex.ini
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vardex >/dev/null
check "apt purge removes the settings" test ! -e /etc/vardex/vardex.ini
check "apt purge keeps the certificate store" test -d /etc/vardex/certs
echo "$failures failed"
[ "$failures" -eq 0 ]
