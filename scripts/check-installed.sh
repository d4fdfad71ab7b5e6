#!/usr/bin/env bash
# Run inside an X server: starts the installed program and checks that its window appears with
# its caption and the window class that the desktop entry names.
set -euo pipefail
/usr/bin/halvo-api-tester &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=
for _ in $(seq 1 100); do
    window=$(xdotool search --name 'Halvo API Tester' 2>/dev/null | head -n 1) || true
    [[ -n "$window" ]] && break
    sleep 0.1
done
if [[ -z "$window" ]]; then
    echo "the installed program showed no window" >&2
    exit 1
fi
xprop -id "$window" WM_CLASS _NET_WM_NAME
expected_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/halvo-api-tester.desktop)
xprop -id "$window" WM_CLASS | grep -q "\"$expected_class\"" || {
    echo "window class does not match StartupWMClass=$expected_class" >&2
    exit 1
}
echo "the installed program started: window $window"
