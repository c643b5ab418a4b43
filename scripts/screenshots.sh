#!/usr/bin/env bash
# Draws the desktop application's windows into docs/ (settings-main.png,
# settings-extra.png, tray-menu.png, log-viewer.png) on a virtual X server, so the pictures can be made
# again after a window changes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-screenshots -DCMAKE_BUILD_TYPE=Release -DVARDEX_BUILD_TESTS=ON >/dev/null
cmake --build build-screenshots -j"$(nproc)" --target vardex_screenshots
xvfb-run -a -s "-screen 0 1366x768x24" build-screenshots/tests/gui/vardex_screenshots docs
