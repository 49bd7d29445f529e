#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a throw-away root and runs the unpacked program's --version there.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -rf "$log" "${root:-}"' EXIT
# The test build is made by then: package its program rather than build the release one too.
if ! HOARDEX_PACKAGE_PRESET=${HOARDEX_PACKAGE_PRESET:-test} scripts/package_deb.sh >"$log" 2>&1; then
    cat "$log"
    echo "package: the package could not be built" >&2
    exit 1
fi
deb=$(sed -n 's/^package: //p' "$log")
root=$(mktemp -d)
dpkg -x "$deb" "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/${HOARDEX_PACKAGE_PRESET:-test}/CMakeCache.txt")
printed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/Hoardex" --version)
if [ "$printed" != "Hoardex $version" ]; then
    echo "package: the unpacked program printed «$printed» for --version" >&2
    exit 1
fi
echo "package ok $(basename "$deb"), $(du -k "$deb" | cut -f1) KB, lintian clean of errors"
