#!/usr/bin/env bash
# The Windows installer's round trip under Wine, in a new prefix on a virtual display: installs
# silently (with the desktop shortcut), checks the program, the Start-menu link, the uninstall entry
# and the «Открыть с помощью» entry, starts the installed Hoardex with a base (its values exported),
# then uninstalls silently, once keeping the settings (/KEEPSETTINGS=yes) and, after a second install,
# once removing them (/KEEPSETTINGS=no), and checks what is left each time: the base and the files
# beside it always, the settings only when kept, nothing of the program.
# Prints "windows installer: ok".
#   scripts/check_windows_installer.sh [SETUP]  (default: the newest build/windows/Hoardex-*-setup.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine_display.sh

setup=${1:-$(ls -t build/windows/Hoardex-*-windows-x86_64-setup.exe 2>/dev/null | head -1)}
[ -f "$setup" ] || { echo "windows installer: no installer; scripts/build_windows.sh makes it" >&2; exit 1; }
setup=$(realpath "$setup")

work=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-installer.XXXXXX")
fail() {
    echo "windows installer: $*" >&2
    exit 1
}
wine_on_own_display "$work" 121 150

user=$WINEPREFIX/drive_c/users/$(id -un)
# Wine links Desktop, Documents and the like to the user's home: folders of the prefix's own
# instead, so that the desktop shortcut lands nowhere outside it.
for link in "$user"/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done
program=$user/AppData/Local/Programs/Hoardex
menu="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Hoardex.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Hoardex'
settings_key='HKCU\Software\Local AppWizard-Generated Applications\Hoardex\Options'
has_key() { wine reg query "$1" >/dev/null 2>&1; }

# A base in the program's own folder, the worst place for it, with the files Hoardex writes beside one.
# The sample base the installer brings stays too: by then it may be the player's.
side=(items.txt "мои вещи.txt" "мои вещи.txt.bak" "мои вещи.txt.bak-2" "мои вещи.txt.hoardex-add"
    "мои вещи.txt.hoardex-tmp" "мои вещи.txt.bak.hoardex-tmp" "мои вещи.txt.hoardex-add.broken")

install() {
    wine "$setup" /S /DESKTOP >/dev/null 2>&1
    wineserver -w
    [ -x "$program/Hoardex.exe" ] || fail "no Hoardex.exe in $program"
    [ -f "$program/uninstall.exe" ] || fail "no uninstall.exe"
    [ -f "$menu" ] || fail "no Start-menu link"
    [ -f "$user/Desktop/Hoardex.lnk" ] || fail "no desktop shortcut with /DESKTOP"
    wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | grep -q 'uninstall.exe' || fail "no uninstall entry"
    has_key 'HKCU\Software\Classes\.txt\OpenWithList\Hoardex.exe' || fail "not among the programs for .txt"
    has_key 'HKCU\Software\Classes\Applications\Hoardex.exe\shell\open\command' || fail "no open command"
    if wine reg query 'HKCU\Software\Classes\.txt' /ve 2>/dev/null | grep -qi hoardex; then
        fail "made the default program for .txt"
    fi
    for f in "${side[@]:2}"; do echo "kept $f" >"$program/$f"; done
    cp examples/items.txt "$program/мои вещи.txt"
    wine reg add "$settings_key" /v DefaultDB /t REG_SZ /d "$(winepath -w "$program/мои вещи.txt")" /f >/dev/null 2>&1
}

# The installed program with a base, as the «Открыть с помощью» entry starts it: from its own folder,
# through its own DLLs, reading the base and writing the values of its items.
start_with_base() {
    (cd "$program" && wine ./Hoardex.exe --export-values "" --columns "Вес" "мои вещи.txt" "$(winepath -w "$work/values.csv")" \
        >"$work/hoardex.log" 2>&1) || { cat "$work/hoardex.log" >&2; fail "the installed Hoardex failed with the base"; }
    [ "$(wc -l <"$work/values.csv")" -gt 10 ] || fail "the installed Hoardex wrote no values of the base"
}

uninstall() {
    wine "$program/uninstall.exe" /S "/KEEPSETTINGS=$1" >/dev/null 2>&1
    wineserver -w # the uninstaller runs on from a copy of itself
    [ ! -e "$program/Hoardex.exe" ] || fail "Hoardex.exe left after the uninstall"
    [ ! -e "$program/platforms" ] || fail "the platforms folder left after the uninstall"
    [ ! -e "$program/uninstall.exe" ] || fail "uninstall.exe left"
    [ ! -e "$menu" ] || fail "the Start-menu link left"
    [ ! -e "$user/Desktop/Hoardex.lnk" ] || fail "the desktop shortcut left"
    ! has_key "$uninstall_key" || fail "the uninstall entry left"
    ! has_key 'HKCU\Software\Classes\.txt\OpenWithList\Hoardex.exe' || fail "the «Открыть с помощью» entry left"
    ! has_key 'HKCU\Software\Classes\Applications\Hoardex.exe' || fail "the application entry left"
    for f in "${side[@]}"; do [ -f "$program/$f" ] || fail "the uninstall removed $f"; done
    left=$(cd "$program" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
    [ "$left" = "$(printf '%s\n' "${side[@]}" | sort | tr '\n' ' ')" ] || fail "left in the folder: $left"
    if [ "$1" = yes ]; then
        has_key "$settings_key" || fail "the settings were removed though kept"
    else
        ! has_key "$settings_key" || fail "the settings were kept though removed"
    fi
}

install
start_with_base
uninstall yes
install
uninstall no
echo "windows installer: ok"
