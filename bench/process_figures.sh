# Sourced by the whole-process benchmarks: timing one run and taking medians. Needs $build, the
# build folder (with bench/process_usage).

measure() { # appends "wall-seconds peak-kilobytes cpu-seconds" of one run of the command to the file $1
    local out=$1
    shift
    # To the microsecond: /usr/bin/time counts hundredths of a second, a quarter of a render's time.
    "$build/bench/process_usage" "$@" | awk '{ print $1 / 1e6, $2, $3 / 1e3 }' >>"$out"
}

median() { # the median of column $2 of file $1
    sort -g -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
