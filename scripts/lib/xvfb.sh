# shellcheck shell=bash
# Sourced by the scripts that run the real window: one way to start a private X server and to
# wait for a program's window on it.
#
#   start_xvfb WORK_DIR [SCREEN]   starts Xvfb (default screen 1280x1024x24) on a display no
#                                  other X server holds, sets xvfb_pid and exports DISPLAY once
#                                  the display answers; its log is WORK_DIR/xvfb.log
#   wait_for_window PID [SECONDS] [NAME]
#                                  prints the first visible window of process PID (whose title
#                                  matches the regular expression NAME, if given) once it is
#                                  mapped; fails when PID ends first or after SECONDS (default 15)
#
# The caller ends xvfb_pid; these functions start nothing else.

start_xvfb() {
    local work=$1 screen=${2:-1280x1024x24}
    # -displayfd lets the server take the first free display and write its number to fd 3.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    # shellcheck disable=SC2034 # the caller ends it
    xvfb_pid=$!
    local _
    for _ in $(seq 100); do
        [[ -s "$work/display" ]] && break
        sleep 0.1
    done
    [[ -s "$work/display" ]] || {
        echo "Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        return 1
    }
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
    # The number comes when the server is up; a server of the same number that was going away
    # may still be seen for a moment, so the display is asked before anyone uses it.
    for _ in $(seq 100); do
        xdpyinfo > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "display $DISPLAY does not answer" >&2
    return 1
}

wait_for_window() {
    local pid=$1 seconds=${2:-15} name=${3:-} window="" _
    local criteria=(--onlyvisible --pid "$pid")
    [[ -n "$name" ]] && criteria+=(--name "$name")
    for _ in $(seq $((seconds * 10))); do
        window=$(xdotool search "${criteria[@]}" 2> /dev/null | head -n1 || true)
        [[ -n "$window" ]] && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    [[ -n "$window" ]] || return 1
    echo "$window"
}
