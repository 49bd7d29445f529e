#!/usr/bin/env bash
# Shows that each fuzz target can catch a fault: applies every one-line fault in tests/fuzz/faults to a scratch
# copy of the committed tree, builds its fuzz targets, and runs the targets the patch names, first over their
# committed seed corpus, then fuzzing for the usual time (HOARDEX_FUZZ_SECONDS, default 30). Prints a Markdown
# table of what caught each fault and how soon; exits non-zero when a fault went unnoticed. Run by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${HOARDEX_FUZZ_SECONDS:-30}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-faults.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

git archive HEAD | tar -x -C "$scratch/"
cd "$scratch"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target hoardex_fuzzers >/dev/null

missed=0
echo "| fault | target | caught by | after |"
echo "|---|---|---|---|"
for patch in "$root"/tests/fuzz/faults/*.patch; do
    name=$(basename "$patch" .patch)
    targets=$(sed -n 's/^# target: //p' "$patch")
    git apply "$patch" 2>/dev/null || patch -p1 -s <"$patch"
    cmake --build --preset fuzz --target hoardex_fuzzers >/dev/null
    for target in $targets; do
        exe=build/fuzz/tests/fuzz/fuzz_$target
        work=$scratch/run-$name-$target
        mkdir -p "$work/corpus"
        cp "$root"/tests/fuzz/corpus/"$target"/* "$work/corpus/"
        start=$(date +%s.%N)
        if ! "$exe" -runs=0 -close_fd_mask=2 -artifact_prefix="$work/" "$work/corpus" >"$work/replay.log" 2>&1; then
            how="the seed corpus"
        elif ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -close_fd_mask=2 \
            -artifact_prefix="$work/" "$work/corpus" >"$work/fuzz.log" 2>&1; then
            how="fuzzing"
        else
            how="nothing"
            missed=1
        fi
        took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
        printf '| %s | fuzz_%s | %s | %.1f s |\n' "$name" "$target" "$how" "$took"
    done
    git apply -R "$patch" 2>/dev/null || patch -p1 -R -s <"$patch"
done
exit "$missed"
