#!/usr/bin/env bash
# Builds the Debian package (CPack; dependencies computed from the shared libraries) into
# build-package/packages/, checks it with lintian (no error allowed) and runs it unpacked in a
# temporary root. Install it with: sudo apt install ./build-package/packages/velmora_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="${VELMORA_PACKAGE_BUILD_DIR:-$root/build-package}"
# Only what the package holds is built: the install step does not build the tests and benchmarks.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" --target velmora velmora-cli velmora-cli-all velmora-cli-net velmora_install_files
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/packages" >/dev/null)
deb=$(ls "$build"/packages/velmora_*.deb)
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"
bash "$root/tests/install/CheckInstalledPackage.sh" "$deb"
echo "$deb"
