#!/usr/bin/env bash
# Runs every velmora-cli command over hostile inputs (written by build/bench/fuzz_cases) with a time and
# memory bound per run, and counts the outcomes. Each run is bounded in processor time (--cpu-seconds:
# a busy loop) and, more loosely, in wall time (--seconds: a run that blocks), so a loaded machine
# slows the runs down without making them faults. A run passes when it ends with status 0, or with
# status 1 and a message; a crash, a time-out, a usage error, a silent failure or a sanitizer's report
# is a fault. Exit status 1 when any run faulted.
#
#   bench/fuzz_cli.sh [--cases N] [--seed S] [--build DIR] [--seconds T] [--cpu-seconds C] [--keep] [--progress]
#
# The suite runs a small sample (--cases 30); run it standalone on thousands of cases.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cases=2000
seed=21
build="$root/build"
seconds=30
cpu_seconds=30
keep=0
progress=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --cases) cases=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --cpu-seconds) cpu_seconds=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --progress) progress=1; shift ;;
    *) echo "usage: $0 [--cases N] [--seed S] [--build DIR] [--seconds T] [--cpu-seconds C] [--keep] [--progress]" >&2; exit 2 ;;
    esac
done
cli="$build/cli/velmora-cli"
generator="$build/bench/fuzz_cases"
[[ -x "$cli" && -x "$generator" ]] || { echo "$0: build velmora-cli and fuzz_cases first" >&2; exit 2; }

# 4 GB of address space per run; AddressSanitizer reserves far more for its shadow memory, so a
# sanitizer build runs with the time bound only.
memory_kb=4194304
# (Not `ldd | grep -q`: under pipefail, grep leaving early can fail the pipe and hide the match.)
if [[ $(ldd "$cli") == *libasan* ]]; then
    memory_kb=unlimited
fi

work=$(mktemp -d)
cleanup() { if [[ $keep == 0 ]]; then rm -rf "$work"; else echo "cases kept in $work"; fi; }
trap cleanup EXIT

start=$(date +%s)
echo "cases by kind:"
"$generator" "$work/cases" "$cases" "$seed" | sed 's/^/  /' || exit 1

runs=0 passed=0 refused=0 faults=0
declare -A by_status
fault_list=()

# One bounded run: records its outcome.
run() {
    local label=$1
    shift
    local status
    (
        ulimit -v "$memory_kb"
        ulimit -t "$cpu_seconds"
        exec timeout -s KILL "$seconds" "$cli" "$@"
    ) >/dev/null 2>"$work/stderr"
    status=$?
    # A sanitizer's report is a fault whatever the status it left.
    if grep -qE "runtime error:|ERROR: (Address|UndefinedBehavior)Sanitizer" "$work/stderr"; then
        status=sanitizer
    fi
    runs=$((runs + 1))
    by_status[$status]=$((${by_status[$status]:-0} + 1))
    if [[ $status != 0 && $status != 1 ]]; then
        [[ $progress == 1 ]] && echo "fault: status $status: velmora-cli $*"
    fi
    if [[ $status == 0 ]]; then
        passed=$((passed + 1))
    elif [[ $status == 1 && -s "$work/stderr" ]]; then
        refused=$((refused + 1))
    else
        faults=$((faults + 1))
        fault_list+=("status $status: velmora-cli $* ($label) $(head -c 300 "$work/stderr" | tr '\n' ' ')")
    fi
}

for folder in "$work"/cases/case-*; do
    target="$folder/input.dcm"
    [[ -e "$folder/DICOMDIR" ]] && target="$folder/DICOMDIR"
    name=$(basename "$folder")
    out="$work/out/$name"
    mkdir -p "$out"
    run "$name" tags "$target"
    run "$name" info "$target"
    run "$name" info "$folder/"
    run "$name" render "$target" -o "$out/picture.png"
    run "$name" save "$target" -o "$out/copy.dcm"
    run "$name" export "$folder/" --out "$out/pictures" --source all --frames
    run "$name" video "$target" --out "$out/video.avi" --source all --frames
    run "$name" reformat "$target" --plane coronal --slab 4 --mode mip --out "$out/reformat"
    run "$name" report "$target"
    run "$name" extract "$target" -o "$out/document.pdf"
    run "$name" anonymize "$target" --out "$out/anonymized"
    run "$name" media "$target" --out "$out/media"
    rm -rf "$out"
    [[ $progress == 1 ]] && echo "$name: runs $runs passed $passed refused $refused faults $faults"
done

elapsed=$(($(date +%s) - start))
echo "runs: $runs (cases: $cases, commands per case: 12, bound: ${cpu_seconds} s of processor time," \
    "${seconds} s wall time, ${memory_kb} KB)"
echo "passed: $passed  refused with a message: $refused  faults: $faults  time: ${elapsed} s"
printf "by status:"
for status in "${!by_status[@]}"; do printf " %s=%s" "$status" "${by_status[$status]}"; done
echo
if [[ $faults -gt 0 ]]; then
    printf '%s\n' "${fault_list[@]:0:30}"
    exit 1
fi
exit 0
