#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, as many at once as there are cores, starting
# from a copy of its seed corpus in tests/fuzz/corpus. Any finding -- a crash, a failed check,
# a sanitizer report, a leak, an input slower than the timeout or one over the memory limit --
# fails the run; the input that caused it is kept in build/fuzz/findings.
#
#   HOARDEX_FUZZ_SECONDS  seconds per target (default 30)
#   HOARDEX_FUZZ_TARGETS  names of the targets to run, e.g. "regex search" (default all)
#   HOARDEX_FUZZ_JOBS     targets run at once (default: the cores this process may use)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${HOARDEX_FUZZ_SECONDS:-30}
build=build/fuzz
findings=$build/findings

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target hoardex_fuzzers

targets=${HOARDEX_FUZZ_TARGETS:-$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')}
work=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

# One target's run; its line of the report goes to $work/NAME.result, its status to $work/NAME.status.
fuzz_one() {
    local name=$1 exe=$build/tests/fuzz/fuzz_$1 corpus=$work/$1 log=$work/$1.log status=0 runs rss
    mkdir -p "$corpus"
    cp tests/fuzz/corpus/"$name"/* "$corpus"/
    # -close_fd_mask=2: the logic's own failure lines go nowhere; libFuzzer and the checks keep a copy
    # of the standard error stream for their reports.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$exe" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
        -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$findings/$name-" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -n 1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        printf '%-8s ok      %s runs in %s s, corpus %s inputs, peak %s MB\n' "$name" "${runs:-?}" "$seconds" \
            "$(ls "$corpus" | wc -l)" "${rss:-?}" >"$work/$name.result"
    else
        printf '%-8s FAILED  after %s runs (exit %s); the input is in %s\n' "$name" "${runs:-?}" "$status" \
            "$findings/" >"$work/$name.result"
    fi
    echo "$status" >"$work/$name.status"
}

jobs=${HOARDEX_FUZZ_JOBS:-$(nproc)}
running=0
for name in $targets; do
    fuzz_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
for name in $targets; do
    cat "$work/$name.result"
    if [ "$(cat "$work/$name.status")" != 0 ]; then
        failed=1
        grep -v '^#\|^INFO:\|^"' "$work/$name.log" | tail -n 40 >&2
    fi
done
exit "$failed"
