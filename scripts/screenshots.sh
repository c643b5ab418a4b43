#!/usr/bin/env bash
# Draws the desktop application's windows into docs/ (settings-main.png,
# settings-extra.png, tray-menu.png, log-viewer.png, registry-lookup.png) on a virtual X
# server, and a
# registry workbook as LibreOffice prints it (registry-spreadsheet.png), so the pictures
# can be made again after a change. LibreOffice and poppler are needed only here, so this
# script installs them itself.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
extra=()
for package in libreoffice-calc-nogui poppler-utils; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        extra+=("$package")
done
if [ ${#extra[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${extra[@]}"
fi

cmake -S . -B build-screenshots -DCMAKE_BUILD_TYPE=Release -DVARDEX_BUILD_TESTS=ON >/dev/null
cmake --build build-screenshots -j"$(nproc)" --target vardex_screenshots vardex
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 tests/fakes/make_registry_archive.py --out "$work/R_20261213100000.zip" \
    --entries 40 --seed 7 >/dev/null
# The look-up answers four questions about entries of that registry: a name under a mask,
# a URL with its host in other letter case, an address in a subnet, a name of URLs' hosts.
xvfb-run -a -s "-screen 0 1366x768x24" build-screenshots/tests/gui/vardex_screenshots docs \
    "$work/R_20261213100000.zip" a.b.proxy-15347.org 'https://Магазин-79316.xyz/forum' \
    89.9.130.7 cdn.video-9156.ru
build-screenshots/vardex show-dump "$work/R_20261213100000.zip" --xlsx "$work/reestr.xlsx" >/dev/null
HOME="$work" soffice --headless --convert-to pdf "$work/reestr.xlsx" --outdir "$work" >/dev/null
pdftoppm -png -r 70 -f 1 -l 1 -singlefile "$work/reestr.pdf" docs/registry-spreadsheet
echo "записан docs/registry-spreadsheet.png"
