# Sourced by the whole-process benchmarks: timing one run and taking medians. Needs $work, a
# scratch folder, and $build, the build folder.

measure() { # appends "wall-seconds peak-kilobytes cpu-seconds" of one run of the command to the file $1
    local out=$1
    shift
    # build/bench/process_usage counts to the microsecond; /usr/bin/time to the hundredth of a second,
    # a quarter of a render's time.
    if [[ -x "${build:-}/bench/process_usage" ]]; then
        "$build/bench/process_usage" "$@" | awk '{ print $1 / 1e6, $2, $3 / 1e3 }' >>"$out"
    else
        /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null 2>&1
        awk '{ print $1, $2, $3 + $4 }' "$work/time" >>"$out"
    fi
}

median() { # the median of column $2 of file $1
    sort -g -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
