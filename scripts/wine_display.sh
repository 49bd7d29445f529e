# Sourced by the Windows checks: a virtual display of their own, and a new Wine prefix made on it (a prefix
# made without a display has no graphics driver). Wine writes no menu entries or file associations, and no
# debugger waits on a crash. The display, the prefix and the work folder go when the script exits.
#   wine_on_own_display WORK FIRST LAST   WORK: a scratch folder (the prefix is WORK/wine, and WORK is removed
#                                         at exit); FIRST..LAST: the display numbers to choose a free one from
wine_on_own_display() {
    local work=$1 n
    for n in $(seq "$2" "$3"); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    wine_xvfb=$!
    wine_work=$work
    export DISPLAY=:$n WINEPREFIX=$work/wine WINEDEBUG=-all
    export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=d;mshtml=d"
    trap wine_cleanup EXIT
    local _
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    wine wineboot -i >/dev/null 2>&1
    wineserver -w
}

wine_cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$wine_xvfb" 2>/dev/null || true
    rm -rf "$wine_work"
}
