#!/usr/bin/env bash
# A folder scan as users run it, whole processes: `velmora-cli info FOLDER/` (start-up, scan, tree
# building and printing) beside GDCM's `gdcmscanner -r -d FOLDER` collecting the same 14 attributes,
# wall time, CPU time (user + system, over all threads) and peak memory (maximum resident set),
# medians of PAIRS runs of each taken in turns, with a warm page cache. The folder is the one
# build/bench/scan_bench generates (N slices). The load of the machine is printed with the figures:
# velmora-cli reads with two threads, gdcmscanner with one, so on a busy machine the wall times
# depend on how much of the cores each gets.
#
#   bench/scan_process.sh [N] [PAIRS] [FOLDER]   (defaults 10000, 7, a temporary folder; run after a build)
#   VELMORA_CLI=FILE measures another velmora-cli (an earlier build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
cli="${VELMORA_CLI:-$build/cli/velmora-cli}"
slices=${1:-10000}
pairs=${2:-7}
work=$(mktemp -d /tmp/velmora-scan-process-XXXXXX)
folder=${3:-$work/folder}
trap 'rm -rf "$work"' EXIT
command -v gdcmscanner >/dev/null || { echo "gdcmscanner is missing: install libgdcm-tools" >&2; exit 1; }

# Writes the folder (reused when it exists), and warms the page cache.
"$build/bench/scan_bench" "$slices" --keep "$folder" --runs 1 --threads 1 >/dev/null
tags=()
for tag in 0010,0010 0010,0040 0010,0030 0010,0020 0010,1010 0008,0020 0008,0030 0020,0010 0008,0060 \
    0008,1030 0008,103e 0008,0031 0008,0021 0020,0011; do
    tags+=(-t "$tag")
done

source "$(dirname "$0")/process_figures.sh"

load=$(cut -d' ' -f1 /proc/loadavg)
for _ in $(seq "$pairs"); do
    measure "$work/ours" "$cli" info "$folder/"
    measure "$work/peer" gdcmscanner -r -d "$folder" "${tags[@]}"
done
ours=$(median "$work/ours" 1)
peer=$(median "$work/peer" 1)
echo "$slices slices, medians of $pairs pairs ($(nproc) cores, load $load before, $(cut -d' ' -f1 /proc/loadavg) after)"
printf '%-36s %10s %10s %10s\n' program "wall s" "CPU s" "peak MB"
printf '%-36s %10.3f %10.2f %10.1f\n' "velmora-cli info FOLDER/" "$ours" "$(median "$work/ours" 3)" \
    "$(awk -v kb="$(median "$work/ours" 2)" 'BEGIN { print kb / 1024 }')"
printf '%-36s %10.3f %10.2f %10.1f\n' "gdcmscanner -r -d FOLDER (14 tags)" "$peer" "$(median "$work/peer" 3)" \
    "$(awk -v kb="$(median "$work/peer" 2)" 'BEGIN { print kb / 1024 }')"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio velmora-cli / gdcmscanner: %.2f\n", a / b }'
