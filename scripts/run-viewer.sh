#!/usr/bin/env bash
# Sets up, builds and starts the viewer; without a path it opens the bundled demo study.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" --target velmora velmora-cli
if [ $# -eq 0 ]; then
  set -- -demo
fi
exec "${VELMORA_BUILD_DIR:-$root/build}/gui/velmora" "$@"
