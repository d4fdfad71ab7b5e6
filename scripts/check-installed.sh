#!/usr/bin/env bash
# Starts the installed program under an X server of its own (Xvfb) and checks that its window
# appears with its caption and the window class that the desktop entry names.
set -euo pipefail
source "$(dirname "$0")/lib/xvfb.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/halvo-installed.XXXXXX")
pid="" xvfb_pid=""
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2> /dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
/usr/bin/halvo-api-tester &
pid=$!
window=$(wait_for_window "$pid" 10 'Halvo API Tester') || {
    echo "the installed program showed no window" >&2
    exit 1
}
xprop -id "$window" WM_CLASS _NET_WM_NAME
expected_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/halvo-api-tester.desktop)
xprop -id "$window" WM_CLASS | grep -q "\"$expected_class\"" || {
    echo "window class does not match StartupWMClass=$expected_class" >&2
    exit 1
}
echo "the installed program started: window $window"
