#!/usr/bin/env bash
# Shows that the tests catch the one-line faults in tests/faults: applies each to a scratch copy of the committed
# tree, builds the tests the patch names (its "# test:" line) and runs them, which must fail; the fault is taken
# out again before the next. Prints a Markdown table; exits non-zero when a fault went unnoticed. Run by hand;
# HOARDEX_JOBS (default 3) builds at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${HOARDEX_JOBS:-3}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-test-faults.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

git archive HEAD | tar -x -C "$scratch/"
cd "$scratch"
cmake --preset test >/dev/null

missed=0
echo "| fault | test | caught |"
echo "|---|---|---|"
for patch in "$root"/tests/faults/*.patch; do
    name=$(basename "$patch" .patch)
    tests=$(sed -n 's/^# test: //p' "$patch")
    git apply "$patch" 2>/dev/null || patch -p1 -s <"$patch"
    # shellcheck disable=SC2086 # one target a word
    cmake --build build/test -j"$jobs" --target $tests >/dev/null
    for test in $tests; do
        if ctest --test-dir build/test -R "^$test\$" >"$scratch/$name-$test.log" 2>&1; then
            caught=no
            missed=1
        else
            caught=yes
        fi
        printf '| %s | %s | %s |\n' "$name" "$test" "$caught"
    done
    git apply -R "$patch" 2>/dev/null || patch -p1 -R -s <"$patch"
done
exit "$missed"
