#!/usr/bin/env bash
# The Orca screen reader run without sound, every phrase it speaks written to a log, so that a check
# can assert what a blind user hears:
#
#   orca_speech.sh start DIR   starts Orca with its home, runtime folder and log in DIR; prints
#                              its process id. Orca is ready once it has said "Screen reader on."
#   orca_speech.sh said DIR    prints the phrases spoken since the last 'said', one a line
#   orca_speech.sh stop DIR    ends that Orca and the speech server it started
#
# Needs a display (DISPLAY), a session bus whose accessibility bus answers, and a program started
# with QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (run_e2e.sh gives all three), and
# the packages orca speech-dispatcher espeak-ng (scripts/deps.sh). Orca stays in the caller's
# process group, so that run_e2e.sh's cleanup ends it should the check not.
set -euo pipefail

cmd=${1:?start, said or stop}
dir=${2:?a folder for the files of Orca}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
log=$dir/orca-debug.txt

spoken() {
    # Orca logs each utterance as SPEECH OUTPUT: 'text', with its voice after it in braces.
    sed -n -e "s/.*SPEECH OUTPUT: '\(.*\)'{.*/\1/p;t" -e "s/.*SPEECH OUTPUT: '\(.*\)'.*/\1/p"
}

case $cmd in
start)
    mkdir -p "$dir/home/.config/speech-dispatcher" "$dir/run"
    chmod 700 "$dir/run"
    # No sound card here: ALSA's null device swallows the voice.
    printf 'pcm.!default {\n  type null\n}\n' > "$dir/home/.asoundrc"
    # Without a sound server the speech server waits for one unless it is told to use ALSA.
    sed 's/^# *AudioOutputMethod .*/AudioOutputMethod "alsa"/' /etc/speech-dispatcher/speechd.conf \
        > "$dir/home/.config/speech-dispatcher/speechd.conf"
    # Orca's launcher, changed in three places: it buffers its debug log in blocks, and written a
    # line at a time a check reads what was said a moment ago; it refuses to start while any
    # other Orca of the same user runs anywhere on the machine, and one on other buses and
    # another display (a second check, a colleague's session) is no rival; and under a name of
    # its own it is no rival to theirs either.
    sed -e "s/open(args.debug_file, 'w')/open(args.debug_file, 'w', buffering=1)/" \
        -e "s/^    if otherOrcas():$/    if False:/" \
        -e "s/setProcessName('orca')/setProcessName('orca-e2e')/" /usr/bin/orca \
        > "$dir/orca-private"
    for changed in "buffering=1" "^    if False:$" "setProcessName('orca-e2e')"; do
        grep -q "$changed" "$dir/orca-private" || {
            echo "orca_speech.sh: /usr/bin/orca has changed, $changed could not be made" >&2
            exit 1
        }
    done
    : > "$log"
    echo 0 > "$dir/said.mark"
    HOME=$dir/home XDG_RUNTIME_DIR=$dir/run /usr/bin/python3 "$dir/orca-private" \
        --debug-file="$log" < /dev/null > "$dir/orca.out" 2>&1 &
    echo $! > "$dir/orca.pid"
    cat "$dir/orca.pid"
    ;;
said)
    read -r from < "$dir/said.mark" || from=0
    total=$(wc -l < "$log")
    tail -n +"$((from + 1))" "$log" | head -n "$((total - from))" | spoken
    echo "$total" > "$dir/said.mark"
    ;;
stop)
    if [[ -f "$dir/orca.pid" ]]; then
        kill "$(cat "$dir/orca.pid")" 2> /dev/null || true
        rm -f "$dir/orca.pid"
    fi
    # The speech server leaves the caller's group when it starts; it is ended by its own id.
    for pidfile in "$dir"/run/speech-dispatcher/pid/*.pid; do
        [[ -f "$pidfile" ]] && kill "$(cat "$pidfile")" 2> /dev/null || true
    done
    ;;
*)
    echo "orca_speech.sh: start, said or stop" >&2
    exit 2
    ;;
esac
