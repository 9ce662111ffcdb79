#!/usr/bin/env bash
# Start-up of the command line against DCMTK's dcm2pnm, as whole processes, side by side in one run:
# --help, and the render of a 512x512 CT-like slice (16 bits stored in 12) to PNG. Each case runs
# PAIRS pairs (the order alternating); the table gives the median CPU time (user + system, the figure
# to trust on a busy machine), the median wall time and the median peak resident memory (measured by
# build/bench/process_usage), then the shared libraries each program loads.
#
#   bench/cli_startup_bench.sh [--build DIR] [--pairs N] [--cli FILE]
#     --cli: another velmora-cli to measure (an earlier build, copied with its velmora-cli-all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
pairs=7
cli=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--pairs N] [--cli FILE]" >&2; exit 2 ;;
    esac
done
cli=${cli:-$build/cli/velmora-cli}
writer="$build/bench/write_series"
usage="$build/bench/process_usage"
[[ -x "$cli" && -x "$writer" && -x "$usage" ]] ||
    { echo "$0: build velmora-cli, write_series and process_usage first" >&2; exit 2; }
command -v dcm2pnm >/dev/null || { echo "$0: dcm2pnm (package dcmtk) is missing" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$writer" "$work/series" 1
slice="$work/series/IM00001.dcm"

# Runs one command; prints "WALL_MICROSECONDS KILOBYTES CPU_MILLISECONDS".
measure() {
    "$usage" "$@" || { echo "$0: failed: $*" >&2; exit 1; }
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One case: a name, then our command and DCMTK's, separated by "--".
run_case() {
    local name=$1; shift
    local ours=() theirs=()
    while [[ $1 != -- ]]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    : >"$work/ours"; : >"$work/theirs"
    for ((i = 0; i < pairs; ++i)); do
        if ((i % 2)); then
            measure "${theirs[@]}" >>"$work/theirs"; measure "${ours[@]}" >>"$work/ours"
        else
            measure "${ours[@]}" >>"$work/ours"; measure "${theirs[@]}" >>"$work/theirs"
        fi
    done
    local ot tt om tm oc tc
    ot=$(cut -d' ' -f1 "$work/ours" | median); tt=$(cut -d' ' -f1 "$work/theirs" | median)
    om=$(cut -d' ' -f2 "$work/ours" | median); tm=$(cut -d' ' -f2 "$work/theirs" | median)
    oc=$(cut -d' ' -f3 "$work/ours" | median); tc=$(cut -d' ' -f3 "$work/theirs" | median)
    awk -v n="$name" -v ot="$ot" -v tt="$tt" -v om="$om" -v tm="$tm" -v oc="$oc" -v tc="$tc" 'BEGIN {
        printf "%-26s %9.1f %9.1f %7.2f %9.1f %9.1f %8.1f %8.1f\n", n, oc, tc, oc / tc, ot / 1000, tt / 1000,
            om / 1024, tm / 1024 }'
}

libraries() {
    LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'calling init' || true
}

echo "medians of $pairs pairs, whole processes; ours: velmora-cli, peer: dcm2pnm ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
echo "CPU: user + system ms (ratio of CPU); wall: ms; peak: resident MB"
printf "%-26s %9s %9s %7s %9s %9s %8s %8s\n" "case" "ours CPU" "peer CPU" "ratio" "ours wall" "peer wall" \
    "ours MB" "peer MB"
run_case "--help" "$cli" --help -- dcm2pnm --help
# dcm2pnm under the window stored in the file, as velmora-cli renders it: the same picture.
run_case "render 512x512 CT to PNG" "$cli" render "$slice" -o "$work/ours.png" -- dcm2pnm +Wi 1 +on "$slice" \
    "$work/theirs.png"
echo "PNG written: ours $(stat -c %s "$work/ours.png") bytes, dcm2pnm $(stat -c %s "$work/theirs.png") bytes"
echo
echo "shared libraries loaded for --help: velmora-cli $(libraries "$cli" --help), dcm2pnm $(libraries dcm2pnm --help)"
if [[ -x "$(dirname "$cli")/velmora-cli-all" ]]; then
    echo "velmora-cli-all (video, filters) loads $(libraries "$(dirname "$cli")/velmora-cli-all" --help)"
fi
