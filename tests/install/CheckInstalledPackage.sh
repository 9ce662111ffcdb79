#!/usr/bin/env bash
# Unpacks the Debian package into a temporary root (dpkg-deb -x) and runs the programs installed
# there, with a fresh home: they must find their data in that root, not in the build or source tree.
# Checks the installed desktop files and that the MIME package recognises a DICOM file by its magic.
# Usage: CheckInstalledPackage.sh BUILD_DIR (packs the build with CPack first) | PACKAGE.deb
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

if [[ $1 == *.deb ]]; then
    deb=$1
else
    cpack -G DEB --config "$1/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; exit 1; }
    deb=$(ls "$work"/packages/*.deb)
fi
root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
share=$root/usr/share

# A fresh account, no display: nothing of the user's or the build's can stand in.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY DCMDICTPATH
cd "$work"

for file in bin/velmora bin/velmora-cli bin/velmora-cli-all bin/velmora-cli-net share/velmora/settings/windowlevels.xml \
    share/applications/velmora.desktop share/mime/packages/velmora.xml \
    share/metainfo/org.velmora.Velmora.metainfo.xml share/icons/hicolor/scalable/apps/velmora.svg \
    share/icons/hicolor/48x48/apps/velmora.png share/icons/hicolor/256x256/apps/velmora.png \
    share/man/man1/velmora.1.gz share/man/man1/velmora-cli.1.gz share/man/man1/velmora-cli-all.1.gz share/man/man1/velmora-cli-net.1.gz \
    share/bash-completion/completions/velmora-cli share/doc/velmora/copyright; do
    [ -e "$root/usr/$file" ] || fail "the package does not install /usr/$file"
done
if command -v file >/dev/null; then
    file "$share/icons/hicolor/48x48/apps/velmora.png" | grep -q "PNG image data, 48 x 48" ||
        fail "the 48x48 icon is not a 48x48 PNG"
fi

# The installed presets, with one preset only this root has: using it proves which file was read.
presets=$share/velmora/settings/windowlevels.xml
sed -i 's|</WINDOWLEVEL>|<PRESET name="Installed check" center="10.00" width="20.00"/>\n</WINDOWLEVEL>|' "$presets"

help=$("$bin/velmora-cli" --help) || fail "installed velmora-cli --help failed"
grep -q "^Usage: velmora-cli" <<<"$help" || fail "velmora-cli --help prints no usage"
grep -qxF "Default window-level presets: $presets" <<<"$help" ||
    fail "velmora-cli does not use the installed presets: $(grep presets <<<"$help")"

"$bin/velmora-cli" demo "$work/demo" >/dev/null || fail "installed velmora-cli demo failed"
fixture=$(find "$work/demo" -type f -name 'IM*' | sort | head -n 1)
"$bin/velmora-cli" render "$fixture" -o "$work/slice.png" --preset "Installed check" ||
    fail "installed velmora-cli render with the installed preset failed"
[ -s "$work/slice.png" ] || fail "render wrote no picture"
# A filter runs in velmora-cli-all, which must be the one beside the installed velmora-cli.
"$bin/velmora-cli" render "$fixture" -o "$work/sharp.png" --filter sharpen ||
    fail "installed velmora-cli render --filter (through velmora-cli-all) failed"

viewer_help=$("$bin/velmora" --help) || fail "installed velmora --help failed"
grep -q "^Usage: velmora " <<<"$viewer_help" || fail "velmora --help prints no usage"
grep -qxF "Default window-level presets: $presets" <<<"$viewer_help" ||
    fail "velmora does not use the installed presets: $(grep presets <<<"$viewer_help")"

command -v desktop-file-validate >/dev/null &&
    { desktop-file-validate "$share/applications/velmora.desktop" || fail "desktop entry is not valid"; }
grep -qx "Exec=velmora %F" "$share/applications/velmora.desktop" || fail "desktop entry Exec is not 'velmora %F'"
grep -qx "MimeType=application/dicom;" "$share/applications/velmora.desktop" || fail "desktop entry MimeType"
command -v appstreamcli >/dev/null && {
    appstreamcli validate --no-net "$share/metainfo/org.velmora.Velmora.metainfo.xml" >"$work/as.log" 2>&1 ||
        { cat "$work/as.log" >&2; fail "AppStream metainfo is not valid"; }
}

# The MIME package alone (no system definitions) recognises a DICOM file without an extension by
# the "DICM" magic at offset 128, and leaves other files alone.
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
    mkdir -p "$work/mime-only/mime/packages"
    cp "$share/mime/packages/velmora.xml" "$work/mime-only/mime/packages/"
    update-mime-database "$work/mime-only/mime" >/dev/null
    cp "$fixture" "$work/no-extension"
    printf 'not a DICOM file\n' >"$work/plain"
    type_of() {
        XDG_DATA_DIRS=$work/mime-only XDG_DATA_HOME=$work/empty gio info -a standard::content-type "$1" |
            sed -n 's/^ *standard::content-type: //p'
    }
    [ "$(type_of "$work/no-extension")" = application/dicom ] ||
        fail "a DICOM file without extension is $(type_of "$work/no-extension"), not application/dicom"
    [ "$(type_of "$work/plain")" != application/dicom ] || fail "a text file is taken for DICOM"
else
    echo "update-mime-database or gio is missing: the MIME magic is not checked"
fi

[ "$failed" -eq 0 ] && echo "the package installs and runs from $root"
exit "$failed"
