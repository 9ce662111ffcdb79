#!/usr/bin/env bash
# Sets up, builds and runs every test (window tests under a virtual X server).
# --sanitize: build into build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer and run there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ "${1:-}" == "--sanitize" ]]; then
    shift
    export VELMORA_BUILD_DIR="${VELMORA_BUILD_DIR:-$root/build-sanitize}"
    export VELMORA_SANITIZE=1
    # Leaks inside the toolkits' process-wide caches are not this project's; memory errors are.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
    # Undefined behaviour aborts like a memory error: its own exit status (1) would pass for a refusal.
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}"
fi
bash "$root/scripts/build.sh"
cd "${VELMORA_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "$(nproc)" --timeout 1800 "$@"
