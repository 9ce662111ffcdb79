#!/usr/bin/env bash
# One frame of a long multi-frame image as a whole process: `velmora-cli render --frame N` beside
# DCMTK's `dcm2pnm +F N` (frames count from 0 for velmora-cli, from 1 for dcm2pnm), wall time and
# peak memory (maximum resident set), medians of PAIRS runs of each, taken in turns. Then the
# in-process figures of build/bench/multiframe_bench (first frame, stepping, cine memory, the
# min-max window over all frames).
#
#   bench/multiframe_render.sh [FRAMES] [PAIRS]      (defaults 1000 and 7; run after a build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
cli="${VELMORA_CLI:-$build/cli/velmora-cli}" # another velmora-cli to measure (an earlier build)
frames=${1:-1000}
pairs=${2:-7}
work=$(mktemp -d /tmp/velmora-multiframe-XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/bench/multiframe_bench" write "$work/run.dcm" "$frames"
echo "input: $frames frames of 512x512, 16 bits, native ($(du -m "$work/run.dcm" | cut -f1) MB); $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"

source "$(dirname "$0")/process_figures.sh"

# CPU (user + system) is the figure to trust on a machine busy with other work.
printf '%-8s %-32s %10s %10s %10s\n' frame program "wall s" "CPU s" "peak MB"
for n in 1 $((frames / 2)) "$frames"; do
    rm -f "$work/ours" "$work/peer"
    for _ in $(seq "$pairs"); do
        measure "$work/ours" "$cli" render "$work/run.dcm" --frame $((n - 1)) -o "$work/ours.png"
        measure "$work/peer" dcm2pnm +F "$n" +Wi 1 +on "$work/run.dcm" "$work/peer.png"
    done
    for who in ours peer; do
        name="velmora-cli render --frame $((n - 1))"
        [ "$who" = peer ] && name="dcm2pnm +F $n +Wi 1 +on"
        printf '%-8s %-32s %10.4f %10.4f %10.1f\n' "$n" "$name" "$(median "$work/$who" 1)" "$(median "$work/$who" 3)" \
            "$(awk -v kb="$(median "$work/$who" 2)" 'BEGIN { print kb / 1024 }')"
    done
done
echo
"$build/bench/multiframe_bench" "$work/run.dcm" 3
