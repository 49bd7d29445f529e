#!/usr/bin/env bash
# Installs the Debian packages Hoardex needs to build, test and run, when they are missing.
# Silent when everything is there; runs apt-get update only when a package cannot be found without it.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev libpcre3-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev   # sanitizers and libFuzzer; the runtimes are only a recommended package of clang
    clang-format               # version 14 on Debian 12: the test command checks the sources' format
    g++-mingw-w64-x86-64       # the test command compiles the Qt-free layers for Windows
    qt6-translations-l10n      # Qt's own texts (file dialog, standard buttons) in the user's language
    xvfb xauth fonts-dejavu-core desktop-file-utils
    ripgrep                    # the benchmark compares the search with grep and ripgrep
)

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
echo "Installing: ${missing[*]}"
if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
