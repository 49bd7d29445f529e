#!/usr/bin/env bash
# Builds the Debian package build/package/hoardex_<version>_amd64.deb from a release build:
# the program (stripped), its desktop entry, metainfo, icons and manual page, a changelog and a copyright file.
# Depends is what dpkg-shlibdeps finds in the libraries the program links, plus Qt's platform plugins and its
# translations. Checked with lintian (fails on an error).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

# The release build; the test command packages the program its test build has just made (HOARDEX_PACKAGE_PRESET=test).
preset=${HOARDEX_PACKAGE_PRESET:-release}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target hoardex
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/$preset/CMakeCache.txt")
arch=$(dpkg --print-architecture)

out=build/package
root=$out/root
rm -rf "$root"
mkdir -p "$root"
DESTDIR="$PWD/$root" cmake --install "build/$preset" --prefix /usr --strip >/dev/null

doc=$root/usr/share/doc/hoardex
mkdir -p "$doc"
gzip -9n "$root/usr/share/man/man1/Hoardex.1"
ln -s Hoardex.1.gz "$root/usr/share/man/man1/hoardex.1.gz"
cat >"$doc/copyright" <<TXT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Hoardex
Comment: The program's licence has not been chosen yet. Until it is, no licence is granted beyond what the
 law allows without one; in particular this is not an open-source licence.

Files: *
Copyright: 2026 the Hoardex developers
License: LicenseRef-not-chosen
 The licence of Hoardex has not been chosen yet.

Files: usr/share/metainfo/*
Copyright: 2026 the Hoardex developers
License: CC0-1.0
 To the extent possible under law, the authors have waived all copyright and related or neighboring rights to
 this metadata file. On Debian systems the full text of the CC0 1.0 Universal licence is in
 /usr/share/common-licenses/CC0-1.0.
TXT
cat >"$out/changelog" <<TXT
hoardex ($version) unstable; urgency=medium

  * First package of Hoardex.

 -- Hoardex developers <hoardex@users.noreply.github.com>  $(date -R -d @"${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")
TXT
gzip -9nc "$out/changelog" >"$doc/changelog.gz"

# dpkg-shlibdeps reads a source package's control file; this one only names the package.
work=$out/shlibs
rm -rf "$work"
mkdir -p "$work/debian"
printf 'Source: hoardex\n\nPackage: hoardex\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "$PWD/../root/usr/bin/Hoardex" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<TXT
Package: hoardex
Version: $version
Architecture: $arch
Maintainer: Hoardex developers <hoardex@users.noreply.github.com>
Installed-Size: $size
Depends: $depends, qt6-qpa-plugins, qt6-translations-l10n
Section: utils
Priority: optional
Description: browse and search the lore texts of a MUD's items
 Hoardex keeps a player's collection of item identification texts (lore
 texts) from a Russian-language MUD, one item per line of a code page 1251
 text file. It shows the items grouped by type in a tree, shows an item's
 lore with each attribute on a line of its own, searches every lore text
 with a regular expression or only the hits of the last search, chooses
 items by their numbers, and appends newly pasted lore texts to the file.
TXT
# Offered for text files, never their default program: update-mime would make a mailcap entry of the desktop
# entry's text/plain unless the package has a file of its own here, and it has an empty one.
mkdir -p "$root/usr/lib/mime/packages"
: >"$root/usr/lib/mime/packages/hoardex"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/Hoardex"

deb=$out/hoardex_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
lintian --fail-on error "$deb"
echo "package: $deb"
