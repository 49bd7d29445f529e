#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

echo "== tests"
cmake --workflow --preset test

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan

if [ -x scripts/fuzz.sh ]; then
    echo "== fuzzing"
    scripts/fuzz.sh
fi
