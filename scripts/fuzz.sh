#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one after another for a bounded time, starting
# from a copy of its seed corpus in tests/fuzz/corpus. Any finding -- a crash, a failed check,
# a sanitizer report, a leak, an input slower than the timeout or one over the memory limit --
# fails the run; the input that caused it is kept in build/fuzz/findings.
#
#   HOARDEX_FUZZ_SECONDS  seconds per target (default 30)
#   HOARDEX_FUZZ_TARGETS  names of the targets to run, e.g. "regex search" (default all)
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

failed=0
for name in $targets; do
    exe=$build/tests/fuzz/fuzz_$name
    corpus=$work/$name
    mkdir -p "$corpus"
    cp tests/fuzz/corpus/"$name"/* "$corpus"/
    log=$work/$name.log
    status=0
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
            "$(ls "$corpus" | wc -l)" "${rss:-?}"
    else
        failed=1
        printf '%-8s FAILED  after %s runs (exit %s); the input is in %s\n' "$name" "${runs:-?}" "$status" \
            "$findings/"
        grep -v '^#\|^INFO:\|^"' "$log" | tail -n 40 >&2
    fi
done
exit "$failed"
