#!/usr/bin/env bash
# Launch to the first painted image, as whole processes beside aeskulap (Debian's GTK DICOM viewer)
# opening the same paths: one 512x512 file, and a folder of N slices (128x128, so that 10,000 fit on
# a disk). The screen is watched from outside (bench/screen_watch), the same way for both viewers;
# RUNS runs of each in turns, warm page cache, under one Xvfb.
#
#   bench/viewer_first_image.sh [N] [RUNS]   (defaults 10000, 3; run after building velmora,
#                                            write_series and screen_watch; needs xvfb-run, xdotool)
# aeskulap is installed here for the benchmark only (it is no dependency of ours); it is given the
# folder's files, as it opens no folder from its command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
slices=${1:-10000}
runs=${2:-3}
command -v aeskulap >/dev/null || apt-get install -y --no-install-recommends aeskulap >/dev/null
work=$(mktemp -d /tmp/velmora-first-image-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/write_series" "$work/one" 1 512
"$build/bench/write_series" "$work/folder" "$slices" 128
cat "$work"/one/* "$work"/folder/* >/dev/null
# A settings folder of its own: no prompt to become the default viewer, no splash.
mkdir -p "$work/config/Velmora"
printf 'ShowSplash=0\n' >"$work/config/Velmora/Velmora.conf"
export XDG_CONFIG_HOME="$work/config"
cat >"$work/run.sh" <<SCRIPT
set -u
for run in \$(seq $runs); do
    printf 'one file    velmora   '; "$build/bench/screen_watch" -- "$build/gui/velmora" -cd "$work/one/IM00001.dcm"
    printf 'one file    aeskulap  '; "$build/bench/screen_watch" -- aeskulap "$work/one/IM00001.dcm" 2>/dev/null
    printf '$slices slices velmora  '; "$build/bench/screen_watch" -- "$build/gui/velmora" -cd "$work/folder/"
    printf '$slices slices aeskulap '; "$build/bench/screen_watch" -- sh -c 'exec aeskulap "$work"/folder/*.dcm 2>/dev/null'
done
SCRIPT
xvfb-run -a -s '-screen 0 1600x1200x24' bash "$work/run.sh"
