#!/usr/bin/env bash
# Runs clang-tidy 14 with the repository's .clang-tidy over the program's sources (src/, headers included), one
# process a core, from the compile commands of the test build (cmake --preset test makes them); or over the files
# named on the command line. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tidy=clang-tidy-14
if ! command -v "$tidy" >/dev/null; then
    echo "tidy check: $tidy is not installed (scripts/deps.sh test installs it)" >&2
    exit 1
fi
build=${HOARDEX_TIDY_BUILD:-build/test}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy check: $build/compile_commands.json is missing; run cmake --preset test first" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(python3 - "$build/compile_commands.json" "$root/src/" <<'PY'
import json, sys
src = sys.argv[2]
for f in sorted({e["file"] for e in json.load(open(sys.argv[1]))}):
    if f.startswith(src) and f.endswith(".cpp"):
        print(f[len(src) - len("src/"):])
PY
    )
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-tidy.XXXXXX")
trap 'rm -rf "$logs"' EXIT
export tidy build logs root
check() {
    local log="$logs/${1//\//_}.log"
    "$tidy" --quiet -p "$build" --header-filter="^$root/src/" "$1" >"$log" 2>&1 || true
    # clang-tidy counts a finding as a warning; an error is a file it could not read.
    if grep -qE '(warning|error): ' "$log"; then
        echo "$1"
    fi
}
export -f check
jobs=${HOARDEX_TIDY_JOBS:-$(nproc)}
start=$SECONDS
mapfile -t bad < <(printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c 'check "$@"' _ {})

if [ ${#bad[@]} -ne 0 ]; then
    for f in "${bad[@]}"; do
        grep -E -A3 '(warning|error): ' "$logs/${f//\//_}.log" >&2 || true
    done
    echo "tidy check: findings in ${#bad[@]} of ${#files[@]} files; mend them, or suppress one with a NOLINT" \
        "that says why" >&2
    exit 1
fi
echo "tidy check: ${#files[@]} files of src/ without findings ($((SECONDS - start)) s, $jobs at a time)"
