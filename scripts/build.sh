#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="${VELMORA_BUILD_DIR:-$root/build}"
sanitize=OFF
[[ "${VELMORA_SANITIZE:-0}" == 1 ]] && sanitize=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELMORA_BUILD_TYPE:-RelWithDebInfo}" \
    -DVELMORA_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" "$@"
