#!/usr/bin/env bash
# Runs a program (a window test) under openbox inside the current X server (xvfb-run's), once
# openbox has finished starting: openbox runs its --startup command then, which opens the fifo this
# script waits on. Stacking and focus faults show only under a window manager.
# Usage: xvfb-run -a -s '-screen 0 1600x1200x24' RunUnderWindowManager.sh PROGRAM [ARGS...]
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/ready"
# openbox gets a home of its own, so no user's configuration changes its behaviour.
HOME=$work XDG_CONFIG_HOME=$work/config openbox --sm-disable --startup "sh -c 'echo up > \"$work/ready\"'" \
    >"$work/openbox.log" 2>&1 &
openbox_pid=$!
# Opened read-write, so opening does not block when openbox fails before it writes.
exec 3<>"$work/ready"
if ! read -r -t 60 -u 3 _; then
    echo "openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi
export VELMORA_REQUIRE_WINDOW_MANAGER=1
status=0
"$@" || status=$?
kill "$openbox_pid" 2>/dev/null || true
wait "$openbox_pid" 2>/dev/null || true
exit "$status"
