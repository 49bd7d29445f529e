#!/usr/bin/env bash
# The Windows program as a player gets it, tried under Wine on a virtual display: unpacks the zip
# that scripts/build_windows.sh made into a folder with Cyrillic letters and spaces in its name,
# makes a new Wine prefix under Xvfb, sets the sample database as the default database in the
# registry (wine reg), starts Hoardex.exe, waits for its window, searches «к силе» by keystrokes (as
# the escapes of its bytes, see below),
# takes a screenshot, closes the window with Esc, and checks the window's title and exit code 0.
# Prints "windows window: ok (<screenshot>)".
#   scripts/check_windows_window.sh [ZIP]   (default: the newest build/windows/Hoardex-*-windows-x86_64.zip)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine_display.sh
root=$PWD
scripts/deps.sh test xdotool imagemagick unzip >&2

zip=${1:-$(ls -t build/windows/Hoardex-*-windows-x86_64.zip 2>/dev/null | head -1)}
[ -f "$zip" ] || { echo "windows window: no zip; scripts/build_windows.sh makes it" >&2; exit 1; }
zip=$(realpath "$zip")
shot=$root/build/windows/window.png

work=$(mktemp -d "${TMPDIR:-/tmp}/hoardex-window.XXXXXX")
folder="$work/Мои программы/Hoardex с базой"
mkdir -p "$folder"
(cd "$folder" && unzip -q "$zip")
exe=$(ls "$folder"/*/Hoardex.exe)
here=$(dirname "$exe")

wine_on_own_display "$work" 90 120

db=$(winepath -w "$here/items.txt")
wine reg add 'HKCU\Software\Local AppWizard-Generated Applications\Hoardex\Options' /v DefaultDB /t REG_SZ \
    /d "$db" /f >/dev/null 2>&1

(cd "$here" && wine ./Hoardex.exe >"$work/hoardex.log" 2>&1; echo $? >"$work/exit") &
window=""
for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name '^Hoardex$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { echo "windows window: no window titled Hoardex within a minute" >&2; cat "$work/hoardex.log" >&2; exit 1; }
title=$(xdotool getwindowname "$window")
sleep 3 # the default database loads
# No window manager runs here: a click in the tree gives the window the keyboard. The tree has the
# focus at start; Tab goes to the search field, Enter is the default button «Поиск».
xdotool mousemove --window "$window" 150 300 click 1 2>/dev/null || true
sleep 0.5
xdotool key Tab
sleep 0.3
# «к силе» as the search's escapes of its code page 1251 bytes: xdotool puts a letter that is on no
# key on a spare key for its keystroke, and Wine keeps the first such key's letter, so Cyrillic
# keystrokes do not arrive whole; the Latin ones do.
xdotool type --delay 60 '\xEA \xF1\xE8\xEB\xE5'
xdotool key Return
sleep 3
mkdir -p "$(dirname "$shot")"
import -window root "$shot"
xdotool key Escape
for _ in $(seq 60); do [ -f "$work/exit" ] && break; sleep 0.5; done
code=$(cat "$work/exit" 2>/dev/null || echo "none")
if [ "$title" != Hoardex ] || [ "$code" != 0 ]; then
    echo "windows window: title \"$title\", exit code $code" >&2
    cat "$work/hoardex.log" >&2
    exit 1
fi
echo "windows window: ok ($shot)"
