#!/usr/bin/env bash
# Hoardex for Windows, tried under Wine:
# - the Qt-free logic: builds src/ below app, the logic's tests (tests/core, with GoogleTest from
#   Debian's sources) and hoardex_search_cli with MinGW-w64 against PCRE 8.39 built for Windows, runs
#   the tests, and compares the search's hit counts with the Linux build's on a generated corpus and
#   the benchmark's search texts;
# - the program: builds it, its zip and its installer (scripts/build_windows.sh, with Qt from its
#   cache or built once), checks the zip (its size, the version resource, --version), and runs the
#   window's tests (tests/gui) built for Windows, on Qt's offscreen platform;
# - the zip as a player gets it (scripts/check_windows_window.sh) and the installer's round trip
#   (scripts/check_windows_installer.sh), each on a virtual display in a Wine prefix of its own.
# Prints "windows: N passed, 0 failed" (N: the test executables, the compared texts and the checks);
# exit status 1 on any failure, with a line that says what broke.
# HOARDEX_JOBS: compile jobs (default: the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${HOARDEX_JOBS:-$(nproc)}
build=$root/build/windows-logic
linux=$root/build/linux-logic
scripts/deps.sh test python3-pefile >&2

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

# Wine: a prefix of its own, quiet, and the MinGW run-time DLLs the executables load. A crash ends
# the test at once instead of waiting in the debugger; Wine writes no menu entries or file
# associations into the user's desktop. A prefix made without a display never gets a graphics
# driver, so it is made on a virtual one.
export WINEPREFIX=$root/build/windows-wine WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d"
export WINEPATH="/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    xvfb-run -a sh -c 'wine wineboot -i && wineserver -w' >/dev/null 2>&1 # whole once its server has ended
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

echo "== windows: the program, its zip and installer, the window's tests"
HOARDEX_WINDOWS_GUI_TESTS=ON scripts/build_windows.sh
app=$root/build/windows/app
qt=$(sed -n 's|^Qt6_DIR:PATH=\(.*\)/lib/cmake/Qt6$|\1|p' "$app/CMakeCache.txt")
version=$(sed -n 's/^project(Hoardex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$root/build/windows/Hoardex-$version-windows-x86_64.zip
stage=${zip%.zip}
checks=0

# The zip: small enough to download, and the version resource Explorer and the task manager show.
size=$(stat -c %s "$zip")
if [ "$size" -gt $((13 * 1024 * 1024)) ]; then
    echo "windows: the zip is $((size / 1024)) KiB, more than 13 MiB" >&2
    exit 1
fi
/usr/bin/python3 - "$stage/Hoardex.exe" "$version" <<'PY' || { echo "windows: Hoardex.exe's version resource is wrong" >&2; exit 1; }
import sys, pefile
pe = pefile.PE(sys.argv[1])
strings = {}
for info in pe.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
want = {"FileDescription": "Просмотрщик базы шмота", "FileVersion": sys.argv[2], "ProductVersion": sys.argv[2],
        "CompanyName": "The Hoardex developers", "LegalCopyright": "Copyright (C) 2026 the Hoardex developers"}
wrong = {k: strings.get(k) for k, v in want.items() if strings.get(k) != v}
if wrong:
    sys.exit(f"windows: version resource: {wrong}")
fixed = pe.VS_FIXEDFILEINFO[0]
if (fixed.FileVersionMS, fixed.FileVersionLS) != (0x10000, 0x1):
    sys.exit("windows: the fixed file version is not 1.0.0.1")
PY
said=$(wine "$stage/Hoardex.exe" --version 2>/dev/null | tr -d '\r')
[ "$said" = "Hoardex $version" ] || { echo "windows: Hoardex.exe --version says \"$said\"" >&2; exit 1; }
echo "windows zip: $((size / 1024)) KiB, version resource and --version $version"
checks=$((checks + 1))

echo "== windows: the window's tests under Wine, on Qt's offscreen platform"
# Qt's DLLs from the cache, and its plugins from the folder it was built for (Wine passes no QT_
# variable on); the offscreen plugin is there for these tests only. The tests run in a Russian
# locale, which gives Wine code page 1251 as on a player's Windows: made here, in build/, when the
# system has none.
export WINEPATH="$qt/bin;$WINEPATH"
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
    mkdir -p "$root/build/locale"
    [ -d "$root/build/locale/ru_RU.UTF-8" ] || localedef -i ru_RU -f UTF-8 "$root/build/locale/ru_RU.UTF-8"
    export LOCPATH=$root/build/locale
fi
gui_start=$(date +%s)
# Two at a time; a case that hangs under Wine (seen now and then, never the same one twice in a
# row) is run once more, and the retry is named in the output.
xvfb-run -a ctest --test-dir "$app" -L gui -j2 --repeat until-pass:2 --output-on-failure >"$log" 2>&1 || true
grep -E '^ *([0-9]+/[0-9]+)? *Test +#' "$log" || true
gui=$(awk '/tests passed, 0 tests failed out of/ { print $NF }' "$log")
if [ -z "$gui" ]; then
    # Qt Test's own report does not reach ctest through Wine: each failed one again, into a file.
    for t in $(sed -n 's/^\s*[0-9]* - \([a-z_]*\) (.*/\1/p' "$log"); do
        timeout 90 wine "$app/tests/$t.exe" -o "$(winepath -w "$app/$t.txt"),txt" >/dev/null 2>&1 || true
        grep -a -A3 -E '^(FAIL|QFATAL)' "$app/$t.txt" | sed "s/^/$t: /" >&2 || echo "$t: hung or crashed" >&2
    done
    echo "windows: the window's tests failed under Wine: $(grep -E '^\s+[0-9]+ - ' "$log" | tr -s ' ' | tr '\n' ';')" >&2
    exit 1
fi
echo "windows window tests: $gui passed in $(($(date +%s) - gui_start)) s"

echo "== windows: the zip as a player gets it, and the installer's round trip"
wineserver -k 2>/dev/null || true
scripts/check_windows_window.sh "$zip"
checks=$((checks + 1))
scripts/check_windows_installer.sh "${zip%.zip}-setup.exe"
checks=$((checks + 1))

echo "windows: $((tests + compared + gui + checks)) passed, 0 failed"
