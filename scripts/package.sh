#!/usr/bin/env bash
# Builds the Debian packages vardex and vardex-desktop with Debian's own tooling
# (dpkg-buildpackage and debhelper) into build-package/ inside the tree, checks them with
# lintian and prints the path of the vardex package as its last line.
# Installs its build dependencies when they are missing (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-package"

"$root/scripts/install-deps.sh"
tools=(dpkg-dev debhelper fakeroot lintian)
missing=()
for package in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# dpkg-buildpackage puts the packages beside the source folder: the source is copied into
# build-package/src (tracked files and the uncommitted changes alike), the packages land
# in build-package/.
rm -rf "$out"
mkdir -p "$out/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 cp --parents -t "$out/src")
(cd "$out/src" && dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$out/build.log" 2>&1) || {
    tail -40 "$out/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
}
changes=$(ls "$out"/vardex_*.changes)
lintian --fail-on error,warning "$changes" >&2
ls "$out"/vardex_*.deb
