#!/usr/bin/env bash
# The longest and mean gap between two events the viewer's window processes while it opens a folder
# of N slices (64x64, written by write_series), with the scan on the window's thread (as before scans
# ran in the background) and in the background, RUNS runs of each taken in turns, warm page cache.
#
#   bench/scan_window.sh [N] [RUNS]   (defaults 10000, 3; run after a build; needs xvfb-run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
slices=${1:-10000}
runs=${2:-3}
work=$(mktemp -d /tmp/velmora-scan-window-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/write_series" "$work/folder" "$slices" 64
cat "$work"/folder/* >/dev/null
for _ in $(seq "$runs"); do
    for mode in --blocking ""; do
        xvfb-run -a -s '-screen 0 1600x1200x24' "$build/bench/scan_window_bench" "$work/folder" $mode
    done
done
