#!/usr/bin/env bash
# Checks every committed C++ source against the committed .clang-format, with clang-format 14.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "format check: clang-format 14 is not installed (scripts/deps.sh installs it)" >&2
    exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue # deleted in the working tree, not yet committed
    "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done

if [ ${#bad[@]} -ne 0 ]; then
    echo "format check: ${#bad[@]} file(s) differ from .clang-format:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    echo "fix with: $format -i ${bad[*]}" >&2
    exit 1
fi
echo "format check: ${#files[@]} files in the house format"
