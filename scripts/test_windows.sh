#!/usr/bin/env bash
# The Windows build of the Qt-free logic, run under Wine: builds src/ below app, the logic's tests
# (tests/core, with GoogleTest from Debian's sources) and hoardex_search_cli with MinGW-w64 against
# PCRE 8.39 built for Windows (scripts/build_windows.sh --pcre, once, into its cache), runs the tests
# under Wine, and compares the search's hit counts under Wine with the Linux build's on a generated
# corpus and the benchmark's search texts. Prints "windows: N passed, 0 failed" (N: the test
# executables and the compared texts); exit status 1 on any failure.
# HOARDEX_JOBS: compile jobs (default: the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${HOARDEX_JOBS:-$(nproc)}
build=$root/build/windows-logic
linux=$root/build/linux-logic

pcre=$(scripts/build_windows.sh --pcre)
mkdir -p build # on a fresh clone build/ is not there yet, and the logs lie beside the folder

PKG_CONFIG_LIBDIR=$pcre/lib/pkgconfig cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$pcre" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOARDEX_LOGIC_ONLY=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DHOARDEX_BUILD_TESTS=ON -DHOARDEX_GTEST_SOURCES=/usr/src/googletest -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; echo "windows: configuring the logic for Windows failed ($build.configure.log)" >&2; exit 1; }
cmake --build "$build" -j"$jobs" >"$build.build.log" 2>&1 || {
    grep -B3 -A8 -m5 'error' "$build.build.log" >&2
    echo "windows: the logic or its tests do not compile for Windows (MinGW g++ 12, warnings as errors);" \
        "the first errors are above, the whole log is $build.build.log" >&2
    exit 1
}

# Wine: a prefix of its own, quiet, and the MinGW run-time DLLs the executables load.
# A crash ends the test at once instead of waiting in the debugger.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
export WINEPATH="/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot -i >/dev/null 2>&1
    wineserver -w # the new prefix is whole only when its server has ended
fi
log=$(mktemp "${TMPDIR:-/tmp}/hoardex-windows.XXXXXX")
trap 'rm -f "$log"; wineserver -k 2>/dev/null || true' EXIT

echo "== windows: the logic's tests under Wine"
ctest --test-dir "$build" -j4 --timeout 300 --output-on-failure 2>&1 | tee "$log" | grep -E '^ *[0-9]+/[0-9]+ Test|tests passed' || true
tests=$(awk '/tests passed, 0 tests failed out of/ { print $NF }' "$log")
if [ -z "$tests" ]; then
    tail -80 "$log" >&2
    echo "windows: the logic's tests failed under Wine" >&2
    exit 1
fi

echo "== windows: the search's hits under Wine against the Linux build's"
cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHOARDEX_LOGIC_ONLY=ON -DHOARDEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$linux" -j"$jobs" --target generate_lore hoardex_search_cli >/dev/null
corpus=$build/lore-100000.txt
[ -f "$corpus" ] || "$linux/bench/generate_lore" 100000 1 "$corpus" >/dev/null
# The benchmark's own search texts, in code page 1251, one a line.
texts=()
while IFS=$'\t' read -r text _; do
    texts+=("$text")
done < <(grep -v '^#' bench/search_texts.tsv)
printf '%s\n' "${texts[@]}" | iconv -f UTF-8 -t CP1251 >"$build/texts.txt"
compared=0
for caseless in "" --caseless; do
    "$linux/bench/hoardex_search_cli" --repeat 1 $caseless --texts "$build/texts.txt" "$corpus" |
        awk '$1 == "search" { print $2, $5 }' >"$build/hits-linux.txt"
    wine "$build/bench/hoardex_search_cli.exe" --repeat 1 $caseless --texts "$(winepath -w "$build/texts.txt")" \
        "$(winepath -w "$corpus")" | tr -d '\r' | awk '$1 == "search" { print $2, $5 }' >"$build/hits-windows.txt"
    if ! diff "$build/hits-linux.txt" "$build/hits-windows.txt" >&2 ||
        [ "$(wc -l <"$build/hits-linux.txt")" -ne ${#texts[@]} ]; then
        echo "windows: the search's hits under Wine differ from the Linux build's ${caseless:-(with case)}" >&2
        exit 1
    fi
    compared=$((compared + $(wc -l <"$build/hits-linux.txt")))
done
echo "windows search: $compared texts give the Linux build's hits"

echo "windows: $((tests + compared)) passed, 0 failed"
