#!/usr/bin/env bash
# Peak memory (maximum resident set) of whole `velmora-cli export` and `video` runs over a small
# and a large generated series: with images released once written, the peak should not grow with
# the number of slices.
#
#   bench/export_memory.sh [SMALL] [LARGE]     (defaults 10 and 1000; run after a build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
small=${1:-10}
large=${2:-1000}
work=$(mktemp -d /tmp/velmora-export-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT

peak() { # prints the peak resident set in MB of the command, and its wall time
    /usr/bin/time -f '%M %e' -o "$work/time" "$@" >/dev/null
    read -r kb seconds <"$work/time"
    awk -v kb="$kb" -v s="$seconds" 'BEGIN { printf "%8.1f MB %7.2f s", kb / 1024, s }'
}

for n in "$small" "$large"; do
    "$build/bench/write_series" "$work/in$n" "$n"
done
printf '%-34s %12s %12s\n' "512x512 16-bit slices" "$small slices" "$large slices"
for kind in png video; do
    line=""
    for n in "$small" "$large"; do
        rm -rf "$work/out"
        mkdir -p "$work/out"
        if [ "$kind" = png ]; then
            line+=$(peak "$build/cli/velmora-cli" export "$work/in$n" --source series --format png --out "$work/out")
        else
            line+=$(peak "$build/cli/velmora-cli" video "$work/in$n" --source series -o "$work/out/v.avi")
        fi
        line+="  "
    done
    printf '%-34s %s\n' "velmora-cli ${kind/png/export --format png}" "$line"
done
