#!/usr/bin/env bash
# `cmake --install` into a private prefix, with DESTDIR: everything lands where the desktop
# looks for it, the menu entry and the D-Bus service are valid, and the service starts the
# installed program.
set -euo pipefail
build=$1
stage=$(mktemp -d /tmp/files-install-XXXXXX)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/files-test
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > "$stage.log" 2>&1 || { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install"; }
rm -f "$stage.log"
root=$stage$prefix
app=org.vemo.file-explorer

for f in bin/file-explorer bin/files-ctl; do
  [ -x "$root/$f" ] || fail "$f is not installed as a program"
done
desktop=$root/share/applications/$app.desktop
icon=$root/share/icons/hicolor/scalable/apps/$app.svg
service=$root/share/dbus-1/services/org.freedesktop.FileManager1.service
for f in "$desktop" "$icon" "$service"; do [ -f "$f" ] || fail "missing ${f#"$stage"}"; done

# The menu entry: valid (hints allowed), and claiming folders with the installed icon's name.
out=$(desktop-file-validate "$desktop") || fail "desktop-file-validate: $out"
if grep -q -E ': (error|warning):' <<<"$out"; then fail "desktop-file-validate: $out"; fi
for line in Type=Application Name=Files "Exec=file-explorer %U" "Icon=$app" Terminal=false StartupNotify=true \
            "MimeType=inode/directory;" "Categories=System;FileTools;FileManager;Utility;Core;"; do
  grep -qxF "$line" "$desktop" || fail "the menu entry lacks $line"
done

# The icon is well-formed SVG.
python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$icon" \
  || fail "the icon is not an SVG document"

# The service starts the program at its installed place (the prefix, not the staging folder).
grep -qxF "Name=org.freedesktop.FileManager1" "$service" || fail "the service names another bus name"
grep -qxF "Exec=$prefix/bin/file-explorer" "$service" || fail "the service starts $(grep '^Exec=' "$service")"

# The installed program runs.
"$root/bin/file-explorer" --version | grep -q '^file-explorer [0-9]' || fail "the installed program does not run"
echo "installed and checked under $prefix"
