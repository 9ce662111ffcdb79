#!/usr/bin/env bash
# Sharing a study, whole processes: `velmora-cli anonymize` of an N-image series (512x512, 16 bits),
# and `velmora-cli pacs send` of it to a local Orthanc by C-STORE beside DCMTK's `storescu` sending the
# same folder on one association. Wall time, CPU time and peak memory, medians of PAIRS runs; the
# archive's storage is emptied between sends so both store the same objects anew.
#
#   bench/share_process.sh [N] [PAIRS]   (defaults 500, 3; run after a build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELMORA_BUILD_DIR:-$root/build}"
cli="$build/cli/velmora-cli"
count=${1:-500}
pairs=${2:-3}
work=$(mktemp -d /tmp/velmora-share-XXXXXX)
orthanc_pid=
cleanup() {
    [ -n "$orthanc_pid" ] && kill "$orthanc_pid" 2>/dev/null && wait "$orthanc_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
command -v storescu >/dev/null || { echo "storescu is missing: install dcmtk" >&2; exit 1; }
command -v Orthanc >/dev/null || { echo "Orthanc is missing: install orthanc" >&2; exit 1; }

"$build/bench/write_series" "$work/series" "$count"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
http=$(free_port)
dicom=$(free_port)
cat >"$work/orthanc.json" <<JSON
{ "Name": "bench", "StorageDirectory": "$work/storage", "IndexDirectory": "$work/index",
  "HttpPort": $http, "DicomPort": $dicom, "DicomAet": "ORTHANC", "RemoteAccessAllowed": false,
  "AuthenticationEnabled": false, "StorageCompression": false, "Plugins": [] }
JSON
Orthanc "$work/orthanc.json" >"$work/orthanc.log" 2>&1 &
orthanc_pid=$!
for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$http/system" >/dev/null && break
    sleep 0.1
done
empty_archive() {
    for id in $(curl -sf "http://127.0.0.1:$http/patients" | tr -d '[]", ' | tr '\n' ' '); do
        curl -sf -X DELETE "http://127.0.0.1:$http/patients/$id" >/dev/null
    done
}

source "$(dirname "$0")/process_figures.sh"
load=$(cut -d' ' -f1 /proc/loadavg)
for run in $(seq "$pairs"); do
    rm -rf "$work/anon"
    measure "$work/anonymize" "$cli" anonymize "$work/series" --out "$work/anon"
    empty_archive
    measure "$work/ours" "$cli" pacs send "dicom://ORTHANC@127.0.0.1:$dicom" "$work/series"
    empty_archive
    measure "$work/peer" storescu -aec ORTHANC +sd "127.0.0.1" "$dicom" "$work/series"
done
stored=$(curl -sf "http://127.0.0.1:$http/statistics" | tr ',' '\n' | grep CountInstances | tr -dc 0-9)
echo "$count images, medians of $pairs runs ($(nproc) cores, load $load before, $(cut -d' ' -f1 /proc/loadavg) after); $stored stored by the last send"
printf '%-44s %10s %10s %10s\n' program "wall s" "CPU s" "peak MB"
row() {
    printf '%-44s %10.3f %10.2f %10.1f\n' "$1" "$(median "$2" 1)" "$(median "$2" 3)" \
        "$(awk -v kb="$(median "$2" 2)" 'BEGIN { print kb / 1024 }')"
}
row "velmora-cli anonymize FOLDER --out DIR" "$work/anonymize"
row "velmora-cli pacs send dicom://... FOLDER" "$work/ours"
row "storescu +sd 127.0.0.1 PORT FOLDER" "$work/peer"
awk -v a="$(median "$work/ours" 1)" -v b="$(median "$work/peer" 1)" \
    'BEGIN { printf "ratio pacs send / storescu (wall): %.2f\n", a / b }'
