#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a throw-away root and runs the unpacked program's --version there;
# checks the manual page, and (as root) that installing it changes neither the default program for text files
# nor /etc/mailcap.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -rf "$log" "${root:-}"' EXIT
# The test build is made by then: package its program rather than build the release one too.
if ! HOARDEX_PACKAGE_PRESET=${HOARDEX_PACKAGE_PRESET:-test} scripts/package_deb.sh >"$log" 2>&1; then
    cat "$log"
    echo "package: the package could not be built" >&2
    exit 1
fi
deb=$(sed -n 's/^package: //p' "$log")
root=$(mktemp -d)
dpkg -x "$deb" "$root"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/${HOARDEX_PACKAGE_PRESET:-test}/CMakeCache.txt")
printed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/Hoardex" --version)
if [ "$printed" != "Hoardex $version" ]; then
    echo "package: the unpacked program printed «$printed» for --version" >&2
    exit 1
fi
# The manual page in the package names every option the unpacked program's --help prints.
manual=$(zcat "$root/usr/share/man/man1/Hoardex.1.gz" | sed 's/\\-/-/g')
for option in $(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/Hoardex" --help |
    grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
    if ! grep -qF -- "$option" <<<"$manual"; then
        echo "package: the manual page does not name $option, which --help prints" >&2
        exit 1
    fi
done
# Installed on this system, the package leaves the default program for text files and /etc/mailcap as they were;
# Hoardex is only offered for text files. Needs root; the package is removed again after.
if [ "$(id -u)" -ne 0 ]; then
    echo "package: the install check needs root; skipped"
elif dpkg-query -W -f='${Status}' hoardex 2>/dev/null | grep -q "install ok installed"; then
    echo "package: hoardex is installed here already; the install check is skipped"
else
    home=$(mktemp -d)
    trap 'rm -rf "$log" "${root:-}" "$home"; dpkg -r hoardex >/dev/null 2>&1 || true' EXIT
    mkdir -p "$home/config" "$home/data/applications"
    # The player's text editor, and their choice of it for text files.
    cat >"$home/data/applications/hoardex-check-editor.desktop" <<'TXT'
[Desktop Entry]
Type=Application
Name=Text editor
Exec=true %f
MimeType=text/plain;
TXT
    printf '[Default Applications]\ntext/plain=hoardex-check-editor.desktop\n' >"$home/config/mimeapps.list"
    query() {
        env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
            XDG_DATA_DIRS=/usr/local/share:/usr/share xdg-mime query default text/plain
    }
    mailcap() { if [ -e /etc/mailcap ]; then sha256sum </etc/mailcap; else echo none; fi; }
    before=$(query)
    mailcap_before=$(mailcap)
    [ "$before" = hoardex-check-editor.desktop ] || {
        echo "package: xdg-mime does not see the editor set as default (it says «$before»)" >&2
        exit 1
    }
    dpkg -i "$deb" >"$log" 2>&1 || { cat "$log"; echo "package: dpkg -i failed" >&2; exit 1; }
    after=$(query)
    mailcap_after=$(mailcap)
    offered=$(grep -c '^text/plain=.*hoardex\.desktop' /usr/share/applications/mimeinfo.cache || true)
    dpkg -r hoardex >/dev/null
    if [ "$after" != "$before" ]; then
        echo "package: installed, the default program for text/plain became «$after» (was «$before»)" >&2
        exit 1
    fi
    if [ "$mailcap_after" != "$mailcap_before" ]; then
        echo "package: installing changed /etc/mailcap" >&2
        exit 1
    fi
    if [ "$offered" != 1 ]; then
        echo "package: installed, Hoardex is not offered for text/plain in mimeinfo.cache" >&2
        exit 1
    fi
    echo "package: installed, text/plain still opens with $after, /etc/mailcap unchanged, Hoardex offered"
fi
echo "package ok $(basename "$deb"), $(du -k "$deb" | cut -f1) KB, lintian clean of errors"
