#!/usr/bin/env bash
# Scrolling through a series never shown before, as whole processes beside aeskulap (Debian's GTK
# DICOM viewer) on the same series: the wheel turned STEPS notches at RATE a second over the picture
# (xdotool), the pictures painted counted from outside (bench/screen_watch samples the screen the
# same way for both), and the resident memory before and after. Then Down held for 6 s (25 repeats a
# second) and how long the last picture comes after the key is let go; then a synchronised 2x2 of
# four 500-slice series read through to the end (per viewport), with the default image cache and
# with a 200 MB one.
#
#   bench/viewer_scroll.sh [STEPS] [RATE]   (defaults 150, 100; run after building velmora,
#                                           write_series, write_synced and screen_watch; needs
#                                           xvfb-run and xdotool)
# aeskulap is installed here for the benchmark only (it is no dependency of ours); it is given the
# series' files, as it opens no folder from its command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
steps=${1:-150}
rate=${2:-100}
command -v aeskulap >/dev/null || apt-get install -y --no-install-recommends aeskulap >/dev/null
work=$(mktemp -d /tmp/velmora-scroll-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/write_series" "$work/series" 500 512
"$build/bench/write_synced" "$work/synced" 500
cat "$work"/series/* "$work"/synced/*/* >/dev/null
config() { # a settings folder of its own with the given lines
    rm -rf "$work/config" && mkdir -p "$work/config/Velmora"
    printf 'ShowSplash=0\n%s\n' "$@" >"$work/config/Velmora/Velmora.conf"
}
export XDG_CONFIG_HOME="$work/config"
watch="$build/bench/screen_watch"
velmora="$build/gui/velmora"
run() { # label, then screen_watch's arguments
    local label=$1
    shift
    printf '%-34s ' "$label"
    xvfb-run -a -s '-screen 0 1600x1200x24' "$watch" "$@" 2>/dev/null | tr '\n' ' '
    echo
}
config 'view_layout=1x1'
run "wheel 1x1 velmora" --steps "$steps" --rate "$rate" -- "$velmora" -cd "$work/series/"
run "wheel 1x1 aeskulap" --steps "$steps" --rate "$rate" -- sh -c "exec aeskulap $work/series/*.dcm"
run "Down held 6 s velmora" --steps 150 --rate 25 --key Down -- "$velmora" -cd "$work/series/"
run "Down held 6 s aeskulap" --steps 150 --rate 25 --key Down -- sh -c "exec aeskulap $work/series/*.dcm"
config 'view_layout=2x2'
run "wheel 2x2 synchronised velmora" --grid 2 --steps 499 --rate "$rate" -- "$velmora" -cd "$work/synced/"
config 'view_layout=2x2' 'image_cache_mb=200'
run "wheel 2x2, 200 MB cache, velmora" --grid 2 --steps 499 --rate "$rate" -- "$velmora" -cd "$work/synced/"
