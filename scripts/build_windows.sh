#!/usr/bin/env bash
# Builds Hoardex for 64-bit Windows on Debian 12 and writes build/windows/Hoardex-<version>-windows-x86_64.zip.
#
# PCRE and Qt come from Debian's own source packages, the same versions as the Linux build links, fetched
# through a private apt source list (the machine's apt set-up is left as it is) and cross-built once into
# a cache folder keyed by their versions; a second run builds only Hoardex.
#   scripts/build_windows.sh              the cache if missing, then Hoardex and the zip
#   scripts/build_windows.sh --deps-only  only the cache (PCRE and Qt)
#   scripts/build_windows.sh --pcre       only PCRE, whose folder it prints (for the logic's tests)
# HOARDEX_WINDOWS_CACHE names the cache folder (default ~/.cache/hoardex-windows), HOARDEX_JOBS the
# number of compile jobs (default: the core count).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=${1:-all}
case $mode in all | --deps-only | --pcre) ;; *) echo "usage: $0 [--deps-only | --pcre]" >&2; exit 2 ;; esac

scripts/deps.sh dpkg-dev qt6-base-dev-tools zip nsis python3-markdown >&2
jobs=${HOARDEX_JOBS:-$(nproc)}

# The Linux build's versions, so both builds search with the same PCRE and draw with the same Qt.
pcre_version=$(dpkg-query -W -f='${source:Version}' libpcre3)
qt_version=$(dpkg-query -W -f='${source:Version}' libqt6core6)
cache=${HOARDEX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hoardex-windows}
pcre_prefix=$cache/pcre-${pcre_version#*:}
mkdir -p "$cache"
log() { echo "== windows: $*" >&2; }

# apt-get with a source list of its own in the cache: deb-src lines for the machine's own Debian mirror.
apt_private() {
    local dir=$cache/apt
    if [ ! -f "$dir/sources.list" ]; then
        local codename uri
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        uri=$(mirror_uri "$codename")
        [ -n "$uri" ] || { echo "windows: no Debian mirror for $codename in /etc/apt" >&2; exit 1; }
        mkdir -p "$dir/lists/partial"
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $codename main" \
            >"$dir/sources.list"
    fi
    apt-get -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
        -o Dir::State::Lists="$dir/lists" "$@"
}

# The first URI of the machine's apt sources that serves the release itself (not its -security or -updates).
mirror_uri() {
    local codename=$1 f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v want="$codename" '
            /^[ \t]*$/ { if (uri != "" && ok) { print uri; exit } uri = ""; ok = 0; next }
            tolower($1) == "uris:" { uri = $2 }
            tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == want) ok = 1 }
            END { if (uri != "" && ok) print uri }' "$f" | head -1
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v want="$codename" '$1 == "deb" {
            i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; if ($i ~ /\]$/ && $2 ~ /^\[/) i++
            if ($(i + 1) == want) { print $i; exit } }' "$f"
    done
}

# Unpacks Debian's source package <name> at <version> into $cache/src and prints its folder.
fetch_source() {
    local name=$1 version=$2 patches=$3 dir=$cache/src
    local folder=$dir/$name-${version#*:}
    if [ ! -d "$folder" ]; then
        mkdir -p "$dir"
        [ -n "$(ls "$cache/apt/lists" 2>/dev/null)" ] || apt_private update >&2
        (cd "$dir" && apt_private source --download-only "$name=$version" >&2)
        local dsc
        dsc=$(ls "$dir/${name}_${version#*:}.dsc")
        if [ "$patches" = yes ]; then
            dpkg-source -x "$dsc" "$folder.tmp" >&2
        else
            dpkg-source --skip-patches -x "$dsc" "$folder.tmp" >&2
        fi
        mv "$folder.tmp" "$folder"
    fi
    echo "$folder"
}

build_pcre() {
    [ -f "$pcre_prefix/lib/libpcre.a" ] && return
    local src
    src=$(fetch_source pcre3 "$pcre_version" yes)
    log "PCRE $pcre_version"
    rm -rf "$cache/build-pcre" && cp -a "$src" "$cache/build-pcre"
    # Debian's own switches for amd64 (JIT, UTF-8, Unicode properties), static so that the zip needs no
    # PCRE DLL.
    (cd "$cache/build-pcre" && exec >&2 && touch aclocal.m4 configure Makefile.in config.h.in &&
        ./configure -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$pcre_prefix" \
            --enable-jit --enable-utf8 --enable-unicode-properties --disable-cpp --disable-shared --enable-static \
            --disable-pcregrep-libz --disable-pcregrep-libbz2 --disable-pcretest-libreadline &&
        make -s -j"$jobs" libpcre.la && make -s install-libLTLIBRARIES install-includeHEADERS \
            install-nodist_includeHEADERS install-pkgconfigDATA)
    rm -rf "$cache/build-pcre"
}

# Qt for Windows with only what Hoardex and its tests use: Core, Gui, Widgets and Test, the windows
# and offscreen platform plugins (the offscreen one for the tests only), the vista style. The host
# tools (moc, rcc, uic) are Debian's; wintab.h, which tablet input needs, is not in Debian's tarball;
# the Windows platform plugin of 6.4 does not compile without OpenGL, so Qt picks dynamic OpenGL; the
# third-party libraries are Qt's own copies. Direct2D stays on, since the Windows platform plugin
# takes its font database from it; only Direct2D's own platform plugin is left out. The cache is
# keyed by these switches: changing one builds Qt afresh beside the old one.
qt_switches=(
    -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON -DFEATURE_style_windowsvista=ON
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_imageformatplugin=OFF -DFEATURE_direct2d1_1=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_md4c=OFF
)
qt_prefix=$cache/qt-${qt_version#*:}-$(printf '%s\n' "${qt_switches[@]}" | sha256sum | cut -c1-12)

build_qt() {
    [ -x "$qt_prefix/bin/qt-cmake" ] && return
    local src
    src=$(fetch_source qt6-base "$qt_version" no)
    log "Qt $qt_version into $qt_prefix (about 45 minutes on 2 cores; logs in $cache)"
    # A build that was stopped goes on where it stopped, unless it was of other sources or switches.
    [ "$(cat "$cache/build-qt/hoardex-prefix" 2>/dev/null)" = "$qt_prefix" ] || rm -rf "$cache/build-qt"
    mkdir -p "$cache/build-qt" && echo "$qt_prefix" >"$cache/build-qt/hoardex-prefix"
    cmake -S "$src" -B "$cache/build-qt" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qt_switches[@]}" >"$cache/qt-configure.log" 2>&1 ||
        { tail -40 "$cache/qt-configure.log" >&2; echo "windows: Qt's configure failed ($cache/qt-configure.log)" >&2; exit 1; }
    cmake --build "$cache/build-qt" -j"$jobs" >"$cache/qt-build.log" 2>&1 ||
        { grep -B2 -A10 -m3 'error' "$cache/qt-build.log" >&2; echo "windows: Qt's build failed ($cache/qt-build.log)" >&2; exit 1; }
    cmake --install "$cache/build-qt" >"$cache/qt-install.log" 2>&1
    rm -rf "$cache/build-qt"
}

# Qt's own Russian texts: the same files on every platform, so the Linux package's.
copy_translations() {
    mkdir -p "$qt_prefix/translations"
    cp /usr/share/qt6/translations/qtbase_ru.qm "$qt_prefix/translations/"
}

start=$(date +%s)
build_pcre
if [ "$mode" = --pcre ]; then
    echo "$pcre_prefix"
    exit 0
fi
build_qt
copy_translations
log "PCRE and Qt for Windows are in $pcre_prefix and $qt_prefix ($(($(date +%s) - start)) s)"
[ "$mode" = --deps-only ] && exit 0

# ---- Hoardex itself ----
version=$(sed -n 's/^project(Hoardex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=$root/build/windows
app=$out/app
mkdir -p "$out" # on a fresh clone build/ is not there yet, and the logs lie beside the folder
log "Hoardex $version"
# HOARDEX_WINDOWS_GUI_TESTS=ON: the window's tests (tests/gui) as well, in the same build, for
# scripts/test_windows.sh to run under Wine.
targets=(hoardex)
test_switches=(-DHOARDEX_BUILD_TESTS=OFF)
if [ "${HOARDEX_WINDOWS_GUI_TESTS:-OFF}" = ON ]; then
    targets+=(hoardex_gui_tests)
    test_switches=(-DHOARDEX_BUILD_TESTS=ON -DHOARDEX_GTEST_SOURCES=/usr/src/googletest)
fi
PKG_CONFIG_LIBDIR=$pcre_prefix/lib/pkgconfig "$qt_prefix/bin/qt-cmake" -S "$root" -B "$app" -G Ninja -Wno-dev \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_FIND_ROOT_PATH="$pcre_prefix" \
    -DCMAKE_BUILD_TYPE=Release "${test_switches[@]}" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$out.configure.log" 2>&1 ||
    { tail -30 "$out.configure.log" >&2; echo "windows: configuring Hoardex for Windows failed ($out.configure.log)" >&2; exit 1; }
cmake --build "$app" -j"$jobs" --target "${targets[@]}" -- -k 0 >"$out.build.log" 2>&1 || {
    grep -B3 -A8 -m5 'error' "$out.build.log" >&2
    echo "windows: Hoardex does not compile for Windows (MinGW g++ 12, -O3, warnings as errors);" \
        "the first errors are above, the whole log is $out.build.log" >&2
    exit 1
}

# The folder a player unpacks: the program, the DLLs it loads (followed through every DLL's own
# imports, the plugins' too), the platform and style plugins, Qt's Russian texts, the sample database.
name=Hoardex-$version-windows-x86_64
stage=$out/$name
rm -rf "$stage" && mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"
cp "$app/src/app/Hoardex.exe" "$stage/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$qt_prefix/translations/qtbase_ru.qm" "$stage/translations/"
cp examples/items.txt "$stage/"
dll_dirs=("$qt_prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$stage/Hoardex.exe" "$stage/platforms/qwindows.dll" "$stage/styles/qwindowsvistastyle.dll")
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        [ -f "$stage/$dll" ] && continue
        for dir in "${dll_dirs[@]}"; do
            if [ -f "$dir/$dll" ]; then # the system's own DLLs are in none of these folders
                cp "$dir/$dll" "$stage/"
                queue+=("$stage/$dll")
                break
            fi
        done
    done
done
# Debian's MinGW run-time DLLs carry their debug data (libstdc++ alone 19 MB of it): a player needs none.
find "$stage" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
x86_64-w64-mingw32-strip --strip-all "$stage/Hoardex.exe"
cp res/windows/README.txt "$stage/README.txt"
# The manual, in Russian, as one HTML page a browser opens from the folder.
/usr/bin/python3 - docs/USING.ru.md "$stage/manual-ru.html" <<'PY'
import sys, markdown
text = open(sys.argv[1], encoding="utf-8").read()
body = markdown.markdown(text, extensions=["tables", "sane_lists"])
open(sys.argv[2], "w", encoding="utf-8", newline="\r\n").write(
    '<!DOCTYPE html>\n<html lang="ru"><head><meta charset="utf-8"><title>Hoardex: руководство</title>'
    '<style>body{font-family:sans-serif;max-width:50em;margin:auto;padding:1em;line-height:1.4}</style>'
    '</head><body>\n' + body + '\n</body></html>\n')
PY
rm -f "$out/$name.zip"
(cd "$out" && zip -q -r -X "$name.zip" "$name")
log "$out/$name.zip: $(cd "$stage" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"

# The installer: the same files, each named for the uninstaller to remove.
nsh=$out/installer-files.nsh
{
    echo '!ifdef INSTALL'
    (cd "$stage" && find . -type d | sed 's|^\.||' | sort) | while read -r dir; do
        echo "SetOutPath \"\$INSTDIR${dir//\//\\}\""
        (cd "$stage$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
            echo "File \"$stage$dir/${f#./}\""
        done
    done
    echo 'SetOutPath "$INSTDIR"'
    echo '!endif'
    echo '!ifdef UNINSTALL'
    # Not the sample database: by now it may be the player's base, which an uninstall never touches.
    (cd "$stage" && find . -type f ! -name items.txt | sed 's|^\./||' | sort) | while read -r f; do
        echo "Delete \"\$INSTDIR\\${f//\//\\}\""
    done
    echo '!endif'
} >"$nsh"
setup=$out/Hoardex-$version-windows-x86_64-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DICON="$root/res/icons/hoardex.ico" -DFILES="$nsh" \
    -DOUTFILE="$setup" res/windows/hoardex.nsi >"$out.installer.log" 2>&1 ||
    { tail -20 "$out.installer.log" >&2; echo "windows: makensis failed ($out.installer.log)" >&2; exit 1; }
log "$setup"
log "done in $(($(date +%s) - start)) s"
