#!/usr/bin/env bash
# Installs the Debian packages Hoardex needs, when they are missing:
#   scripts/deps.sh        what building and running the program need
#   scripts/deps.sh test   that, and what the test command, the checks and the benchmarks need
#   scripts/deps.sh [test] PACKAGE...   and these as well (the Windows build's own tools)
# Silent when everything is there; runs apt-get update only when a package cannot be found without it.
# Waits (up to five minutes) for another package manager that holds apt's lock, and says so.
set -euo pipefail

run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev libpcre3-dev
    qt6-translations-l10n      # Qt's own texts (file dialog, standard buttons) in the user's language
    qt6-qpa-plugins            # the platform plugins the window is drawn through
)
test_packages=(
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev   # sanitizers and libFuzzer; the runtimes are only a recommended package of clang
    clang-format               # version 14 on Debian 12: the test command checks the sources' format
    clang-tidy                 # version 14 too, as clang-format: the test command runs it over src/
    g++-mingw-w64-x86-64-posix googletest   # the test command builds the Qt-free layers and their tests for Windows
    wine wine64                # ... and runs them
    nsis python3-markdown      # the Windows installer, and the manual in the zip as HTML
    python3-pefile             # the test command reads the Windows program's version resource
    locales                    # ... and runs the window's tests under Wine in a Russian locale
    xvfb xauth fonts-dejavu-core desktop-file-utils
    ripgrep                    # the benchmark compares the search with grep and ripgrep
    python3                    # the values table's CSV is read back with Python's csv module
    dpkg-dev lintian appstream # the Debian package: shlibdeps, its check, the metainfo's check
    xdg-utils mailcap          # ... and the package check: the default program for text files, update-mime
)

packages=("${run_packages[@]}")
if [ "${1:-}" = test ]; then
    packages+=("${test_packages[@]}")
    shift
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root (or sudo)." >&2; exit 1; }
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
lock_wait=300
apt_get() {
    if command -v fuser >/dev/null && fuser /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock >/dev/null 2>&1; then
        echo "Another package manager is running; waiting up to $lock_wait s for it to finish."
    fi
    $sudo apt-get -o DPkg::Lock::Timeout=$lock_wait "$@"
}
echo "Installing: ${missing[*]}"
if ! apt_get install -y -q --no-install-recommends "${missing[@]}"; then
    apt_get update -q
    apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
