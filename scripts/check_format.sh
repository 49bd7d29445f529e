#!/usr/bin/env bash
# Checks every committed C++ source against the committed .clang-format, with clang-format 14.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "format check: clang-format 14 is not installed (scripts/deps.sh test installs it)" >&2
    exit 1
fi

# Files deleted in the working tree but not yet in a commit are passed over.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
export format
mapfile -t bad < <(printf '%s\n' "${files[@]}" |
    xargs -P "$(nproc)" -I{} sh -c '"$format" --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {})

if [ ${#bad[@]} -ne 0 ]; then
    echo "format check: ${#bad[@]} file(s) differ from .clang-format:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    echo "fix with: $format -i ${bad[*]}" >&2
    exit 1
fi
echo "format check: ${#files[@]} files in the house format"
