#!/usr/bin/env bash
# Runs one end-to-end check against the real window:
#
#   run_e2e.sh LAUNCHER SERVICE CHECKER CHECK
#
# Starts, each private to this run: an X server (Xvfb), a session bus, the accessibility bus, the
# local HTTPS rates service and the program (LAUNCHER) pointed at that service, then runs
# `CHECKER CHECK` with the program's process id and window in its environment. Everything it
# started ends with it, also when the check fails, hangs or the run is interrupted: the run is
# its own process group, and a watchdog ends that group should the check outlive its time.
set -euo pipefail

if (($# != 4)); then
    echo "usage: run_e2e.sh LAUNCHER SERVICE CHECKER CHECK" >&2
    exit 2
fi

# A group of our own, so that the cleanup reaches every process started below and nothing else.
if [[ "$(ps -o pgid= -p $$ | tr -d ' ')" != "$$" ]]; then
    exec setsid --wait "$0" "$@"
fi

source "$(dirname "$0")/../../scripts/lib/xvfb.sh"

launcher=$1 service=$2 checker=$3 check=$4
limit=${HALVO_E2E_LIMIT:-150}
work=$(mktemp -d "${TMPDIR:-/tmp}/halvo-e2e.XXXXXX")
bus_pid=""
xvfb_pid=""

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    # The session bus forks away from this group; it is ended by its own id.
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
    # Everything in this run's group but this shell, which still has to clean up and report.
    local pids
    pids=$(ps -eo pid=,pgid= | awk -v group=$$ -v self=$$ '$2 == group && $1 != self { print $1 }')
    [[ -n "$pids" ]] && kill -TERM $pids 2> /dev/null || true
    # The X server must be gone before the next run may take its number: one that is still
    # going away removes the socket of its successor.
    for _ in $(seq 50); do
        [[ -n "$xvfb_pid" ]] && [[ "$(ps -o stat= -p "$xvfb_pid" 2> /dev/null)" == [!Z]* ]] || break
        sleep 0.1
    done
    sleep 0.2
    pids=$(ps -eo pid=,pgid= | awk -v group=$$ -v self=$$ '$2 == group && $1 != self { print $1 }')
    [[ -n "$pids" ]] && kill -KILL $pids 2> /dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

(sleep "$limit"; echo "run_e2e.sh: no end after ${limit} s, stopping" >&2; kill -TERM $$) &

start_xvfb "$work"

eval "$(dbus-launch --sh-syntax)"
bus_pid=$DBUS_SESSION_BUS_PID
/usr/libexec/at-spi-bus-launcher --launch-immediately > "$work/atspi.log" 2>&1 &
# A program that starts before the accessibility bus answers stays off it for good.
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        > /dev/null 2>&1 && break
    sleep 0.1
done

# The log exists before the service starts: a background job's redirection is made in the child,
# which the loop below may overtake.
: > "$work/service.log"
"$service" --port 0 --ca-out "$work/ca.pem" > "$work/service.log" 2>&1 &
port=""
for _ in $(seq 100); do
    port=$(sed -n 's|^fake rates service on https://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/service.log")
    [[ -n "$port" ]] && break
    sleep 0.1
done
[[ -n "$port" ]] || { echo "the rates service did not start" >&2; cat "$work/service.log" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Qt and the bus libraries keep allocations to the end of the process by design; leaks are the
# unit tests' business, not this run's.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
"$launcher" --endpoint-prefix "https://127.0.0.1:$port/apijsonv2.php?token=" \
    --ca-file "$work/ca.pem" > "$work/program.log" 2>&1 &
program_pid=$!

window=$(wait_for_window "$program_pid" 15) || {
    echo "the program's window did not appear" >&2
    cat "$work/program.log" >&2
    exit 1
}

export HALVO_E2E_PID=$program_pid HALVO_E2E_WINDOW=$window
status=0
/usr/bin/python3 "$checker" "$check" || status=$?
if ((status != 0)); then
    echo "--- program output" >&2
    cat "$work/program.log" >&2
fi
exit "$status"
