# Sourced by the whole-process benchmarks: timing one run and taking medians. Needs $work, a
# scratch folder.

measure() { # appends "wall-seconds peak-kilobytes cpu-seconds" of one run of the command to the file $1
    local out=$1
    shift
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{ print $1, $2, $3 + $4 }' "$work/time" >>"$out"
}

median() { # the median of column $2 of file $1
    sort -g -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
