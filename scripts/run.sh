#!/usr/bin/env bash
# Installs what is missing, builds Hoardex and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exe=build/release/src/app/Hoardex
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Hoardex is built ($exe), but there is no display to show its window (DISPLAY is not set)."
    echo "Run it from a desktop session, or under a virtual X server:"
    echo "    xvfb-run -a $exe"
    exit 2
fi
exec "$exe" "$@"
