#!/usr/bin/env bash
# Installs what is missing, checks the sources' format and the Windows build of the logic, builds everything
# and runs every test: the normal build and clang-tidy over src/, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzz target for a bounded time, and Hoardex built for Windows
# (the logic's and the window's tests under Wine, the zip, the installer: scripts/test_windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

log=$(mktemp "${TMPDIR:-/tmp}/hoardex-test.XXXXXX")
windows_log=$(mktemp "${TMPDIR:-/tmp}/hoardex-test-windows.XXXXXX")
trap 'rm -f "$log" "$windows_log"' EXIT

echo "== sources: format, the fuzz fault patches"
scripts/check_format.sh
# A fault that no longer applies would never be run by scripts/check_fuzz_faults.sh or scripts/check_test_faults.sh.
for patch in tests/fuzz/faults/*.patch tests/faults/*.patch; do
    git apply --check "$patch" || { echo "fault patch no longer applies: $patch" >&2; exit 1; }
done

echo "== tests"
cmake --workflow --preset test 2>&1 | tee -a "$log"

echo "== clang-tidy over src/, from the test build's compile commands"
scripts/check_tidy.sh

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan 2>&1 | tee -a "$log"

fuzzed=0
if [ -x scripts/fuzz.sh ]; then
    echo "== fuzzing"
    scripts/fuzz.sh 2>&1 | tee -a "$log"
    fuzzed=$(grep -c '^[a-z]* *ok ' "$log" || true)
fi

echo "== the Debian package"
scripts/check_package.sh 2>&1 | tee -a "$log"
packaged=$(grep -c '^package ok ' "$log" || true)

echo "== Windows: the logic, the program, its zip and the window's tests under Wine"
scripts/test_windows.sh 2>&1 | tee "$windows_log"
windows=$(awk '/^windows: [0-9]+ passed, 0 failed$/ { print $2 }' "$windows_log")

# Every step above stops the run on a failure, so what is left to say is how much passed.
passed=$(awk '/tests passed, 0 tests failed out of/ { n += $NF } END { print n + 0 }' "$log")
echo "summary: $((passed + fuzzed + packaged + windows)) passed, 0 failed"
