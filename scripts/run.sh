#!/usr/bin/env bash
# Installs what is missing and builds vardex. Without arguments it then shows a whole
# registry exchange against the loopback stand-in of the service (scripts/demo.sh); with
# arguments it runs vardex with them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEX_BUILD_TESTS=OFF
if [ $# -eq 0 ]; then
    exec "$root/scripts/demo.sh" "$root/build/vardex"
fi
exec "$root/build/vardex" "$@"
