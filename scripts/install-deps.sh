#!/usr/bin/env bash
# Installs every Debian package that building, running and testing vardex need.
# Safe to run again: it asks apt only for what is missing.
set -euo pipefail

packages=(
    # build
    build-essential cmake pkg-config
    # libraries
    libssl-dev openssl libengine-gost-openssl libcurl4-openssl-dev libzip-dev libexpat1-dev libxlsxwriter-dev
    libidn2-dev libpsl-dev publicsuffix
    qt6-base-dev libsystemd-dev
    # the desktop application: Qt's own texts in Russian, a font to draw with
    qt6-translations-l10n fonts-dejavu-core
    # tests
    libgtest-dev libgmock-dev libbenchmark-dev python3 python3-aiosmtpd python3-pyftpdlib
    tinyproxy python3-openpyxl
    # the unit check (systemd-analyze) and the manual page check (groff)
    systemd groff-base
    # the packaged layout's boundary test: unshare, setpriv, flock and pkill
    util-linux procps
    # registry archives signed years ago, for the signature's check at the signing time
    faketime
    # the checks of the filtering lists: nft and named-checkzone
    nftables bind9-utils
    # the fuzz targets (fuzz/run.sh): clang and its libFuzzer runtime
    clang libclang-rt-14-dev
    # the benchmarks' reference parser (bench/show_dump.sh, bench/lists.sh) and their meter
    libxml2-utils time
    # screenshots of the windows (scripts/screenshots.sh)
    xvfb xauth
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: missing packages (${missing[*]}); run as root" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
