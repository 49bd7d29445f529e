#!/usr/bin/env bash
# Compiles the Qt-free layers (src/base, src/regex, src/db, src/search, src/capture) for Windows, syntax only, with
# the MinGW-w64 cross compiler (the posix one: the win32 one has no std::mutex) and the build's warnings
# as errors; or the files named on the command line. Only PCRE's header is on the include path, so
# a POSIX header slipping in fails here.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null; then
    echo "windows check: $cxx is not installed (scripts/deps.sh test installs it)" >&2
    exit 1
fi

include=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-win.XXXXXX")
trap 'rm -rf "$include"' EXIT
cp /usr/include/pcre.h "$include/"

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(ls src/base/*.cpp src/regex/*.cpp src/db/*.cpp src/search/*.cpp src/capture/*.cpp)
fi
export cxx include
check() {
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror \
        -Isrc -isystem "$include" "$1" >"$include/${1//\//_}.log" 2>&1 || echo "$1"
}
export -f check
mapfile -t bad < <(printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} bash -c 'check "$@"' _ {})

if [ ${#bad[@]} -ne 0 ]; then
    for f in "${bad[@]}"; do
        echo "windows check: $f does not compile for Windows:" >&2
        head -20 "$include/${f//\//_}.log" >&2
    done
    echo "windows check: ${#bad[@]} of ${#files[@]} files failed; guard the platform's code with #ifdef _WIN32" >&2
    exit 1
fi
echo "windows check: ${#files[@]} files of src/base, src/regex, src/db, src/search and src/capture compile for Windows"
