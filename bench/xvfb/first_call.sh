#!/usr/bin/env bash
# What a user feels on a call, measured from outside and set beside the floor: the real program
# under Xvfb (xcb platform, not offscreen) is driven with xdotool as a user would (type the
# token, click Call WebAPI) against the local HTTPS rates service, three calls in one fresh
# process, and its processor time and memory are read from /proc. Beside it, in the same run and
# on the same reply: `curl -o /dev/null` (receiving and decrypting only), `curl | simdjson_walk`
# (bench/floor: simdjson's DOM parse walking every value, the floor a reader is set against),
# `curl | python3 json.load` and `curl | jq .`, each timed with GNU time. Prints markdown tables
# with the ratios to the floor and to jq; figures are medians of --runs interleaved rounds.
#
#   bash bench/xvfb/first_call.sh [--runs N] [--200mb] [--200mb-rates] [--nginx] [--no-build]
#                                 [--shot FILE] [--huge-pages] [--a11y on|off|both]
#                                 [--orca] [--perf DIR] [--dbus DIR] [--enter]
#
#   --runs N       rounds: in each, a fresh process per reply and every peer once (default 3)
#   --200mb        also a 200 MB record-like reply (first round only; several GB of memory, a
#                  few minutes)
#   --200mb-rates  also a 200 MB rates-like reply (first round only, as --200mb)
#   --nginx        serve the replies as static files from a local HTTPS nginx, as the first
#                  measurement of large replies did; the rates service then only makes the files
#   --no-build     use the program as already built in the build directory
#   --shot FILE    screenshot of the window after the first 20 MB call (default
#                  /tmp/xbench-shot.png)
#   --huge-pages   the program built with -DHALVO_HUGE_PAGES=ON (large buffers marked for 2 MB
#                  transparent huge pages), in its own build directory (default
#                  build-xbench-huge-pages); without it, the product's default (off)
#   --a11y MODE    the accessibility bus: the script starts a D-Bus session and the AT-SPI bus
#                  (as a desktop with a screen reader has them) and runs the program with Qt's
#                  bridge on (QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), off (no
#                  session bus for the program: Qt turns its bridge on whenever the bus says
#                  accessibility is enabled, which Debian's default settings and any running
#                  screen reader do), or both: every round runs the program once each way, in
#                  turns, and a table sets the two side by side. Without it, the program runs
#                  as it is started here, with the caller's session bus, if any
#   --orca         with --a11y: the Orca screen reader runs through the whole measurement
#                  (headless, its speech to a null sound device), listening to the bus as it
#                  does on a desktop; a program with the bridge off is not seen by it
#   --perf DIR     in the first round, the first call of each reply (and mode) recorded with
#                  `perf record -g` into DIR/MODE-TOKEN.data, to see where it went (the figures
#                  of those calls then include perf's own cost)
#   --enter        each call is made as a keyboard user makes it, Enter in the token field, not
#                  by a click on Call WebAPI (which moves the focus to the button on the first
#                  call, and the pointer to it: with Orca running, both are presented, which a
#                  later call, the focus and the pointer already there, does not pay for)
#   --dbus DIR     with --a11y: in the first round, every call with the bridge on is watched on
#                  the AT-SPI bus with dbus-monitor, into DIR/TOKEN-N.log, and a table counts
#                  its messages by kind per call, to see what a call draws: the events sent (the
#                  program's, and the pointer's from the registry) and the questions asked of the
#                  program (by interface, method and, for a property, the property)
#
# The program's endpoint is fixed when it is built, so it has its own build directory
# (HALVO_XBENCH_BUILD, default build-xbench) configured for 127.0.0.1 and a port that was free;
# when that port is taken at run time the script picks another and rebuilds the one file that
# holds it. HALVO_XBENCH_SOURCE builds another source tree instead (say, an exported commit to
# measure it as it was). The build is a benchmark build (-DHALVO_BUILD_BENCH=ON) so that it
# also makes the simdjson walker.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/xvfb.sh

runs=3
with_big=0
use_nginx=0
do_build=1
shot=/tmp/xbench-shot.png
build_dir=""
huge_pages=OFF
with_big_rates=0
a11y=""
perf_dir=""
dbus_dir=""
call_by=click
with_orca=0
source_dir=${HALVO_XBENCH_SOURCE:-.}
while (($#)); do
    case $1 in
    --runs) runs=$2; shift ;;
    --200mb) with_big=1 ;;
    --200mb-rates) with_big_rates=1 ;;
    --a11y) a11y=$2; shift ;;
    --perf) perf_dir=$2; shift ;;
    --dbus) dbus_dir=$2; shift ;;
    --enter) call_by=enter ;;
    --orca) with_orca=1 ;;
    --nginx) use_nginx=1 ;;
    --no-build) do_build=0 ;;
    --shot) shot=$2; shift ;;
    --huge-pages) huge_pages=ON ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;;
    esac
    shift
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "--runs wants a positive number" >&2; exit 2; }
case $a11y in
"") modes=(plain) ;;
on | off) modes=("$a11y") ;;
both) modes=(off on) ;;
*) echo "--a11y wants on, off or both" >&2; exit 2 ;;
esac
default_build=build-xbench
[[ $huge_pages == ON ]] && default_build=build-xbench-huge-pages
build_dir=${HALVO_XBENCH_BUILD:-$default_build}

log() { echo "-- $*" >&2; }
fail() { echo "first_call.sh: $*" >&2; exit 1; }

# ---- what the measurement needs ------------------------------------------------------------
packages=(xvfb x11-utils xdotool curl jq python3 time imagemagick openssl iproute2 libsimdjson-dev libbenchmark-dev rapidjson-dev)
((use_nginx)) && packages+=(nginx)
[[ -n $a11y ]] && packages+=(dbus-x11 at-spi2-core)
((with_orca)) && packages+=(orca speech-dispatcher espeak-ng)
((with_orca)) && [[ -z $a11y ]] && { echo "--orca wants --a11y" >&2; exit 2; }
[[ -n $dbus_dir && -z $a11y ]] && { echo "--dbus wants --a11y" >&2; exit 2; }
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    log "installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# /usr/local may hold other programs of the same names; these are the Debian ones.
import_cmd=/usr/bin/import

port_free() { ! ss -Htln "sport = :$1" | grep -q .; }
free_port() {
    local p
    for p in $(shuf -i 20000-60999 -n 200); do
        port_free "$p" && { echo "$p"; return; }
    done
    fail "no free port found"
}

# ---- the program, built for a port that is free now -----------------------------------------
cache="$build_dir/CMakeCache.txt"
port=""
if [[ -f $cache ]]; then
    configured_from=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    [[ $configured_from -ef $source_dir ]] ||
        fail "$build_dir was configured from $configured_from; remove it or set HALVO_XBENCH_SOURCE"
    host=$(sed -n 's/^HALVO_API_HOST:STRING=//p' "$cache")
    [[ $host =~ ^127\.0\.0\.1:([0-9]+)$ ]] && port=${BASH_REMATCH[1]}
fi
if [[ -z $port ]] || ! port_free "$port"; then
    ((do_build)) || [[ -z $port ]] || fail "port $port of $build_dir is taken; run without --no-build"
    port=$(free_port)
    do_build=1
fi
if ((do_build)); then
    log "building $build_dir for https://127.0.0.1:$port"
    launcher=()
    command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_BUILD_TESTS=OFF \
        -DHALVO_BUILD_BENCH=ON -DHALVO_HUGE_PAGES="$huge_pages" -DHALVO_API_HOST="127.0.0.1:$port" \
        "${launcher[@]}" > /dev/null
    cmake --build "$build_dir" --target halvo-api-tester fake-rates-service simdjson_walk >&2
fi
program="$build_dir/src/app/halvo-api-tester"
service_bin="$build_dir/tools/fake-rates-service"
walker="$build_dir/bench/floor/simdjson_walk"
[[ -x $program && -x $service_bin && -x $walker ]] || fail "$program, $service_bin or $walker is missing"

# ---- scratch space and everything started here ends with the script -----------------------
work=$(mktemp -d /tmp/xbench.XXXXXX)
chmod 755 "$work"
service_pid="" xvfb_pid="" nginx_pid="" app_pid="" bus_pid="" atspi_pid="" orca_pid="" monitor_pid=""
stop_pid() {
    [[ -n $1 ]] && kill -0 "$1" 2> /dev/null || return 0
    kill "$1" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$1" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}
cleanup() {
    stop_pid "$monitor_pid"
    stop_pid "$app_pid"
    stop_pid "$orca_pid"
    stop_pid "$atspi_pid"
    [[ -n $bus_pid ]] && kill "$bus_pid" 2> /dev/null
    stop_pid "$nginx_pid"
    stop_pid "$xvfb_pid"
    stop_pid "$service_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # seconds, then a command that succeeds once ready
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# ---- the rates service, and nginx if asked ---------------------------------------------------
service_port=$port
((use_nginx)) && service_port=$(free_port)
"$service_bin" --port "$service_port" --ca-out "$work/service-ca.pem" --log-served > "$work/service.log" 2>&1 &
service_pid=$!
wait_for 30 grep -q '^fake rates service on' "$work/service.log" || fail "the rates service did not start: $(cat "$work/service.log")"
ca="$work/service-ca.pem"
served_log="$work/service.log"

tokens=(size-20000000 numbers-20000000 rates-20000000)
names=("20 MB records" "20 MB numbers" "20 MB rates-like")
if ((with_big)); then
    tokens+=(size-200000000)
    names+=("200 MB records")
fi
if ((with_big_rates)); then
    tokens+=(rates-200000000)
    names+=("200 MB rates-like")
fi
small_token=demo
url_for() { echo "https://127.0.0.1:$port/apijsonv2.php?token=$1"; }

if ((use_nginx)); then
    log "nginx on 127.0.0.1:$port serving the replies as files"
    mkdir -p "$work/www" "$work/nginx-tmp"
    for t in "${tokens[@]}" "$small_token"; do
        curl -sf --cacert "$ca" -o "$work/www/$t.json" "https://127.0.0.1:$service_port/apijsonv2.php?token=$t"
    done
    chmod -R a+rX "$work/www"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=xbench test CA" -keyout "$work/ca.key" -out "$work/ca.pem" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2> /dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$work/server.key" -out "$work/server.csr" 2> /dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$work/server.ext"
    openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
        -days 2 -extfile "$work/server.ext" -out "$work/server.pem" 2> /dev/null
    cat > "$work/nginx.conf" << EOF
daemon off;
worker_processes 1;
user $(id -un);
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 64; }
http {
    access_log $work/access.log;
    client_body_temp_path $work/nginx-tmp/body;
    proxy_temp_path $work/nginx-tmp/proxy;
    fastcgi_temp_path $work/nginx-tmp/fastcgi;
    uwsgi_temp_path $work/nginx-tmp/uwsgi;
    scgi_temp_path $work/nginx-tmp/scgi;
    sendfile on;
    server {
        listen 127.0.0.1:$port ssl;
        ssl_certificate $work/server.pem;
        ssl_certificate_key $work/server.key;
        root $work/www;
        charset utf-8;
        charset_types application/json;
        location = /apijsonv2.php {
            default_type application/json;
            try_files /\$arg_token.json =404;
        }
    }
}
EOF
    touch "$work/access.log"
    nginx -p "$work" -c "$work/nginx.conf" 2> "$work/nginx-stderr.log" &
    nginx_pid=$!
    wait_for 20 curl -sf --cacert "$work/ca.pem" -o /dev/null "$(url_for "$small_token")" ||
        fail "nginx did not start: $(cat "$work/nginx-stderr.log" "$work/nginx-error.log" 2> /dev/null)"
    ca="$work/ca.pem"
    served_log="$work/access.log"
fi

# ---- the X server ----------------------------------------------------------------------------
start_xvfb "$work" || fail "no X server"
export QT_QPA_PLATFORM=xcb
log "Xvfb on $DISPLAY"

# ---- the accessibility bus, if asked ---------------------------------------------------------
[[ -z $perf_dir ]] || mkdir -p "$perf_dir"
if [[ -n $a11y ]]; then
    eval "$(dbus-launch --sh-syntax)"
    bus_pid=$DBUS_SESSION_BUS_PID
    /usr/libexec/at-spi-bus-launcher --launch-immediately > "$work/atspi.log" 2>&1 &
    atspi_pid=$!
    # A program that starts before the accessibility bus answers stays off it for good.
    wait_for 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress > /dev/null 2>&1 || fail "the AT-SPI bus did not start: $(cat "$work/atspi.log")"
    log "AT-SPI bus on $DBUS_SESSION_BUS_ADDRESS"
    a11y_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress | tr -d ' ')
    [[ -z $dbus_dir ]] || mkdir -p "$dbus_dir"
fi
if ((with_orca)); then
    orca_home="$work/orca-home"
    mkdir -p "$orca_home/.config/speech-dispatcher" "$work/orca-run"
    chmod 700 "$work/orca-run"
    printf 'pcm.!default {\n  type null\n}\n' > "$orca_home/.asoundrc"
    # speech-dispatcher waits for a sound server that is not there unless told to use ALSA.
    sed 's/^# *AudioOutputMethod .*/AudioOutputMethod "alsa"/' /etc/speech-dispatcher/speechd.conf \
        > "$orca_home/.config/speech-dispatcher/speechd.conf"
    # Orca refuses to start beside another of the same user's, which may be reading another
    # session on this machine; this one goes by another name and looks for none.
    sed -e "s/setProcessName('orca')/setProcessName('orca-xbench')/" \
        -e 's/^def otherOrcas():/def otherOrcas():\n    return []/' /usr/bin/orca > "$work/orca"
    HOME=$orca_home XDG_RUNTIME_DIR=$work/orca-run /usr/bin/python3 "$work/orca" \
        --debug-file="$work/orca-debug.txt" < /dev/null > "$work/orca.log" 2>&1 &
    orca_pid=$!
    wait_for 30 grep -q 'Orca' "$work/orca-debug.txt" 2> /dev/null || fail "Orca did not start: $(tail -5 "$work/orca.log")"
    sleep 3
    log "Orca running ($orca_pid)"
fi

# ---- reading a process from outside ----------------------------------------------------------
tick=$(getconf CLK_TCK)
cpu_ticks() { # utime + stime of every thread of the process, in clock ticks
    local stat rest
    read -r stat < "/proc/$1/stat" || return 1
    rest=${stat##*) }
    # shellcheck disable=SC2086
    set -- $rest
    echo $((${12} + ${13}))
}
status_kb() { # a field of /proc/PID/status, in kB
    local key value _
    while read -r key value _; do
        [[ $key == "$2:" ]] && { echo "$value"; return; }
    done < "/proc/$1/status"
}
served_count() { # replies the service or nginx has finished sending
    local n=0 line
    while read -r line; do
        [[ $use_nginx == 1 || $line == served* ]] && n=$((n + 1))
    done < "$served_log"
    echo "$n"
}
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# Waits until the process has used no processor time for 300 ms and, if given, the service has
# finished more than `served_before` replies. Sets idle_ticks (at the last growth) and
# idle_at_ms (when that growth was seen).
idle_ms=300
wait_idle() { # pid timeout_s [served_before]
    local pid=$1 deadline=$(($(now_ms) + $2 * 1000)) need=${3:-}
    local last last_change now t
    last=$(cpu_ticks "$pid") || return 1
    last_change=$(now_ms)
    while :; do
        sleep 0.05
        now=$(now_ms)
        t=$(cpu_ticks "$pid") || { echo "the program ended" >&2; return 1; }
        if ((t != last)); then
            last=$t
            last_change=$now
        fi
        # Until the reply is out the client may be waiting on the network, not idle; after it,
        # whatever is still in the socket keeps the client busy, so its processor time shows it.
        if [[ -n $need ]] && (($(served_count) > need)); then
            need=""
        fi
        [[ -z $need ]] && ((now - last_change >= idle_ms)) && break
        ((now < deadline)) || { echo "no idle within $2 s" >&2; return 1; }
    done
    idle_ticks=$last
    idle_at_ms=$last_change
}

layout="$source_dir/src/app/form_layout.h"
control_centre() { # name -> "x y" in window pixels, from the window's table of controls
    awk -v name="$1" '$1 == "HALVO_PLACE("name"," { gsub(/[,()]/, " "); print $3 + int($5 / 2), $4 + int($6 / 2) }' "$layout"
}
read -r token_x token_y <<< "$(control_centre Edt_Token)"
read -r button_x button_y <<< "$(control_centre Btn_CallApi)"
[[ -n $token_x && -n $button_x ]] || fail "no Edt_Token or Btn_CallApi in $layout"

window=""
start_program() { # mode: plain, on or off
    local env_args=(-u QT_ACCESSIBILITY -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
    case $1 in
    plain) env_args=() ;;
    on) env_args+=(QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) ;;
    # A bus address that leads nowhere: without one libdbus would launch a bus of its own.
    off) env_args+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus") ;;
    esac
    env "${env_args[@]}" SSL_CERT_FILE="$ca" "$program" > "$work/program.log" 2>&1 &
    app_pid=$!
    window=$(wait_for_window "$app_pid" 30 '^Halvo API Tester') ||
        fail "no window: $(cat "$work/program.log")"
    wait_idle "$app_pid" 30
}
stop_program() {
    stop_pid "$app_pid"
    app_pid=""
}
type_token() {
    xdotool mousemove --window "$window" "$token_x" "$token_y" click 1
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 1 "$1"
}
# One call, a click on Call WebAPI (Enter with --enter): sets call_ticks and call_ms (click to
# last processor use); with a file, the call is recorded by perf into it; with a log, the AT-SPI
# bus is watched into it.
timed_call() { # timeout_s [perf_file] [dbus_log]
    local before_served before_ticks click_ms perf_pid=""
    wait_idle "$app_pid" 30
    # Orca is still asking about the token just typed long after the program has gone quiet
    # for 300 ms (it handles each key in turn, a fraction of a second each): the click waits
    # until Orca has been idle for a second too, or the first call pays for the typing's
    # questions (about 240 round trips for a 13-character token).
    if [[ -n $orca_pid ]]; then
        local program_idle_ms=$idle_ms
        idle_ms=1000
        wait_idle "$orca_pid" 30
        idle_ms=$program_idle_ms
        wait_idle "$app_pid" 30
    fi
    if [[ -n ${2:-} ]]; then
        perf record -q -g -p "$app_pid" -o "$2" 2> "$work/perf.log" &
        perf_pid=$!
        sleep 1
    fi
    if [[ -n ${3:-} ]]; then
        # Appended to, so that emptying it below leaves no hole where the monitor was.
        : > "$3"
        dbus-monitor --address "$a11y_address" >> "$3" 2>&1 &
        monitor_pid=$!
        wait_for 5 grep -q 'member=Name\(Acquired\|Lost\)' "$3" || fail "dbus-monitor did not start: $(head -3 "$3")"
        # What the monitor's own arrival brought is not the call's.
        sleep 0.3
        : > "$3"
    fi
    before_served=$(served_count)
    before_ticks=$(cpu_ticks "$app_pid")
    click_ms=$(now_ms)
    if [[ $call_by == enter ]]; then
        # type_token left the focus in the token field.
        xdotool key --clearmodifiers Return
    else
        xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
    fi
    wait_idle "$app_pid" "$1" "$before_served" || fail "call did not finish: $(tail -3 "$work/program.log")"
    call_ticks=$((idle_ticks - before_ticks))
    call_ms=$((idle_at_ms - click_ms))
    if [[ -n $monitor_pid ]]; then
        # Every question is the program's to answer, so once it is idle the call's traffic has
        # ended too.
        stop_pid "$monitor_pid"
        monitor_pid=""
    fi
    if [[ -n $perf_pid ]]; then
        kill -INT "$perf_pid"
        wait "$perf_pid" || true
        log "perf record of the call: $2"
    fi
}

# ---- the peers -------------------------------------------------------------------------------
# Each peer is a pipeline timed stage by stage with GNU time; prints "cpu_ms peak_kb wall_ms":
# the stages' processor times added, their peak resident sets added (they run side by side),
# and the pipeline's wall time.
stage_figures() { # time output file -> "cpu_ms peak_kb"
    awk '{ printf "%d %d\n", ($1 + $2) * 1000 + 0.5, $3 }' "$1"
}
peer_run() { # peer url
    local t0 t1 a b cpu peak
    t0=$(now_ms)
    if [[ $1 == curl ]]; then
        /usr/bin/time -f '%U %S %M' -o "$work/time-a" curl -s --cacert "$ca" -o /dev/null "$2"
        echo "0.00 0.00 0" > "$work/time-b"
    else
        local reader
        case $1 in
        simdjson) reader=("$walker") ;;
        python) reader=(python3 -c 'import json,sys; json.load(sys.stdin)') ;;
        jq) reader=(jq .) ;;
        esac
        /usr/bin/time -f '%U %S %M' -o "$work/time-a" curl -s --cacert "$ca" "$2" |
            /usr/bin/time -f '%U %S %M' -o "$work/time-b" "${reader[@]}" > /dev/null
    fi
    t1=$(now_ms)
    read -r a peak_a < <(stage_figures "$work/time-a")
    read -r b peak_b < <(stage_figures "$work/time-b")
    cpu=$((a + b))
    peak=$((peak_a + peak_b))
    echo "$cpu $peak $((t1 - t0))"
}
peers=(curl simdjson python jq)

# Forgets the process's peak so far (VmHWM starts again from what is resident now), so that
# the peak of the calls after it is seen on its own. Returns 1 where the kernel does not allow it.
reset_peak() { echo 5 2> /dev/null > "/proc/$1/clear_refs"; }

# The bus log of a call with the bridge on, in the first round, with --dbus; else nothing.
dbus_log() { # call number; reads r, m and t of the loop
    if [[ -n $dbus_dir && $r == 1 && $m == on ]]; then echo "$dbus_dir/$t-$1.log"; fi
}
# A call's bus log as "count kind" lines: the events the program sent (the signal and its first
# argument, as Orca's listeners tell them apart) and the questions asked of the program's
# objects (interface, method, and for Properties.Get the property asked), with the totals.
dbus_kinds() { # log
    awk '
    function field(name) {
        if (!match($0, name "=[^ ;]*")) return ""
        return substr($0, RSTART + length(name) + 1, RLENGTH - length(name) - 1)
    }
    function flush() {
        if (kind != "") { count[kind]++; count[total]++ }
        kind = ""
    }
    /^(method call|signal|method return|error) / {
        flush(); args = 0; want = 0
        iface = field("interface"); sub(/^org\.a11y\.atspi\./, "", iface)
        member = field("member"); path = field("path")
        if ($1 == "signal" && path ~ /^\/org\/a11y\/atspi\/accessible\// && iface ~ /^Event\./) {
            kind = "event " iface "." member; total = "events (all)"; want = 1
        } else if ($1 == "method" && path ~ /^\/org\/a11y\/atspi\/accessible\// &&
                   field("destination") !~ /^org\.a11y\.atspi\.Registry/) {
            kind = "asks " iface "." member; total = "questions (all)"
            want = (member == "Get" || member == "GetAll") ? 2 : 0
        }
        next
    }
    want && /^ +string "/ {
        a = $0; sub(/^ +string "/, "", a); sub(/"$/, "", a); sub(/^org\.a11y\.atspi\./, "", a)
        kind = kind (args++ ? "." : ":") a
        if (args >= want) want = 0
    }
    END { flush(); for (k in count) printf "%d %s\n", count[k], k }
    ' "$1"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
secs() { awk -v t="$1" -v k="$tick" 'BEGIN { printf "%.2f", t / k }'; }
ticks_ms() { echo $(($1 * 1000 / tick)); }

# ---- the measurement -------------------------------------------------------------------------
# Rounds are interleaved: each round measures every reply once with the program (once each way
# with --a11y both, which goes first taking turns) and once with every peer, so that whatever
# else the machine does falls on all of them alike. The program's figures are kept by mode and
# reply, the peers' by reply.
declare -A size first second third first_wall hwm_first hwm_later kept
declare -A peer_cpu peer_peak peer_wall
later_peak_alone=1
for i in "${!tokens[@]}"; do
    t=${tokens[$i]}
    size[$t]=$(curl -s --cacert "$ca" -o /dev/null -w '%{size_download}' "$(url_for "$t")") # also makes the reply once
done
mode_label() { # mode -> what the report adds to a reply's name
    case $1 in
    plain) echo "" ;;
    on) echo " (AT on)" ;;
    off) echo " (AT off)" ;;
    esac
}
for ((r = 1; r <= runs; r++)); do
    round_modes=("${modes[@]}")
    if ((${#modes[@]} == 2 && r % 2 == 0)); then
        round_modes=("${modes[1]}" "${modes[0]}")
    fi
    for i in "${!tokens[@]}"; do
        t=${tokens[$i]}
        bytes=${size[$t]}
        ((bytes > 100000000 && r > 1)) && continue
        limit=$((60 + bytes * 3 / 1000000))
        for m in "${round_modes[@]}"; do
            k="$m,$t"
            log "round $r/$runs: ${names[$i]}$(mode_label "$m") ($bytes bytes)"
            start_program "$m"
            type_token "$t"
            perf_file=""
            [[ -n $perf_dir && $r == 1 ]] && perf_file="$perf_dir/$m-$t.data"
            timed_call "$limit" "$perf_file" "$(dbus_log 1)"
            first[$k]+=" $(ticks_ms "$call_ticks")"
            first_wall[$k]+=" $call_ms"
            hwm_first[$k]+=" $(status_kb "$app_pid" VmHWM)"
            if ((r == 1 && i == 0)) && [[ $m == "${round_modes[0]}" ]]; then
                "$import_cmd" -window "$window" "$shot" && log "screenshot: $shot"
            fi
            reset_peak "$app_pid" || later_peak_alone=0
            timed_call "$limit" "" "$(dbus_log 2)"
            second[$k]+=" $(ticks_ms "$call_ticks")"
            timed_call "$limit" "" "$(dbus_log 3)"
            third[$k]+=" $(ticks_ms "$call_ticks")"
            hwm_later[$k]+=" $(status_kb "$app_pid" VmHWM)"
            type_token "$small_token"
            timed_call 60
            kept[$k]+=" $(status_kb "$app_pid" VmRSS)"
            stop_program
        done
        for p in "${peers[@]}"; do
            read -r pc pk pw <<< "$(peer_run "$p" "$(url_for "$t")")"
            peer_cpu[$p,$t]+=" $pc"
            peer_peak[$p,$t]+=" $pk"
            peer_wall[$p,$t]+=" $pw"
        done
    done
done
start_program "${modes[0]}"
startup_ticks=$(cpu_ticks "$app_pid")
startup_rss=$(status_kb "$app_pid" VmRSS)
type_token "$small_token"
timed_call 60
small_rss=$(status_kb "$app_pid" VmRSS)
small_ticks=$call_ticks
stop_program

# ---- the report ------------------------------------------------------------------------------
# A row per reply and mode, in the order measured.
row_token=() row_key=() row_name=()
for i in "${!tokens[@]}"; do
    for m in "${modes[@]}"; do
        row_token+=("${tokens[$i]}") row_key+=("$m,${tokens[$i]}") row_name+=("${names[$i]}$(mode_label "$m")")
    done
done
server="the local rates service"
((use_nginx)) && server="nginx serving the replies as files"
later_peak="after the 2nd and 3rd calls, the peak reset after the 1st (clear_refs)"
((later_peak_alone)) || later_peak="after the 2nd and 3rd calls (includes the 1st: clear_refs refused)"
echo
echo "Three calls in one fresh process under Xvfb (xcb), from $server, beside the same reply"
echo "read by curl alone and by curl piped into a simdjson DOM parse that walks every value"
echo "(the floor), into Python's json.load and into jq. Medians of $runs interleaved round(s)"
echo "(one for 200 MB). Ours: processor time from $( [[ $call_by == enter ]] && echo Enter || echo the click) until the program falls idle;"
echo "peers: the pipeline's processes' processor times added. Goals: ours / floor at most 2x,"
echo "peak resident memory at most 6x the reply."
echo
echo "| reply | ours 1st (s) | ours 2nd (s) | ours 3rd (s) | curl -o /dev/null (s) | curl \\| simdjson (s) | curl \\| python3 json (s) | curl \\| jq . (s) | 1st / floor | 2nd / floor | 3rd / floor | 1st / jq | later / jq |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for j in "${!row_key[@]}"; do
    t=${row_token[$j]} k=${row_key[$j]}
    awk -v name="${row_name[$j]}" -v f="$(median <<< "${first[$k]}")" -v s="$(median <<< "${second[$k]}")" \
        -v th="$(median <<< "${third[$k]}")" -v c="$(median <<< "${peer_cpu[curl,$t]}")" \
        -v sj="$(median <<< "${peer_cpu[simdjson,$t]}")" -v py="$(median <<< "${peer_cpu[python,$t]}")" \
        -v jq="$(median <<< "${peer_cpu[jq,$t]}")" 'BEGIN {
        fl = (sj > 0) ? sj : 1; j = (jq > 0) ? jq : 1; later = (s > th) ? s : th
        printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2fx | %.2fx | %.2fx | %.2fx | %.2fx |\n",
            name, f / 1000, s / 1000, th / 1000, c / 1000, sj / 1000, py / 1000, jq / 1000,
            f / fl, s / fl, th / fl, f / j, later / j
    }'
done
echo
echo "Peak resident memory (VmHWM; for a pipeline its processes' peaks added), and what the"
echo "program keeps: resident after the three calls and a small one, beyond a fresh process"
echo "after one small call ($((small_rss / 1024)) MB; goal: within 50 MB of it)."
echo
echo "| reply | MB | ours 1st (MB) | x reply | ours later (MB) | x reply | kept (MB) | curl -o /dev/null (MB) | curl \\| simdjson (MB) | x reply | curl \\| python3 json (MB) | curl \\| jq . (MB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for j in "${!row_key[@]}"; do
    t=${row_token[$j]} k=${row_key[$j]}
    awk -v name="${row_name[$j]}" -v b="${size[$t]}" -v h1="$(median <<< "${hwm_first[$k]}")" \
        -v h2="$(median <<< "${hwm_later[$k]}")" -v k="$(median <<< "${kept[$k]}")" -v s="$small_rss" \
        -v c="$(median <<< "${peer_peak[curl,$t]}")" -v sj="$(median <<< "${peer_peak[simdjson,$t]}")" \
        -v py="$(median <<< "${peer_peak[python,$t]}")" -v jq="$(median <<< "${peer_peak[jq,$t]}")" 'BEGIN {
        mb = b / 1048576
        printf "| %s | %.1f | %.0f | %.1fx | %.0f | %.1fx | %.0f | %.0f | %.0f | %.1fx | %.0f | %.0f |\n",
            name, mb, h1 / 1024, h1 * 1024 / b, h2 / 1024, h2 * 1024 / b, (k - s) / 1024,
            c / 1024, sj / 1024, sj * 1024 / b, py / 1024, jq / 1024
    }'
done
echo
echo "Wall time, click until idle for ours (s):"
echo
echo "| reply | ours 1st | curl -o /dev/null | curl \\| simdjson | curl \\| python3 json | curl \\| jq . |"
echo "|---|---:|---:|---:|---:|---:|"
for j in "${!row_key[@]}"; do
    t=${row_token[$j]} k=${row_key[$j]}
    awk -v name="${row_name[$j]}" -v f="$(median <<< "${first_wall[$k]}")" \
        -v c="$(median <<< "${peer_wall[curl,$t]}")" -v sj="$(median <<< "${peer_wall[simdjson,$t]}")" \
        -v py="$(median <<< "${peer_wall[python,$t]}")" -v jq="$(median <<< "${peer_wall[jq,$t]}")" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", name, f / 1000, c / 1000, sj / 1000, py / 1000, jq / 1000
    }'
done
echo
echo "Start-up until idle: $(secs "$startup_ticks") s processor time, $((startup_rss / 1024)) MB resident;" \
    "a small call: $(secs "$small_ticks") s. Peak for later calls: $later_peak."

if [[ -n $dbus_dir ]]; then
    echo
    echo "The AT-SPI bus during each call with the bridge on (first round, dbus-monitor; logs in"
    echo "$dbus_dir): messages by kind, the kinds with the most first."
    echo
    header="| kind |" rule="|---|"
    for t in "${tokens[@]}"; do
        for n in 1 2 3; do
            header+=" $t #$n |" rule+="---:|"
            dbus_kinds "$dbus_dir/$t-$n.log" | awk -v col="$t#$n" '{ c = $1; $1 = ""; print substr($0, 2) "\t" col "\t" c }'
        done
    done > "$work/kinds.tsv"
    echo "$header"
    echo "$rule"
    awk -F '\t' -v cols="$(for t in "${tokens[@]}"; do printf '%s#1 %s#2 %s#3 ' "$t" "$t" "$t"; done)" '
        { v[$1, $2] = $3; sum[$1] += $3; if (!($1 in seen)) { seen[$1] = 1; kinds[++n] = $1 } }
        END {
            nc = split(cols, c, " ")
            for (i = 1; i <= n; i++) {
                k = kinds[i]
                # The totals first, then by how many a kind drew over all calls.
                key = (k ~ /\(all\)$/) ? 1e9 + sum[k] : sum[k]
                line = "| " k " |"
                for (j = 1; j <= nc; j++) line = line " " ((k, c[j]) in v ? v[k, c[j]] : 0) " |"
                print key "\t" line
            }
        }' "$work/kinds.tsv" | sort -t $'\t' -k1,1gr | cut -f2-
fi

if ((${#modes[@]} == 2)); then
    echo
    listener="no screen reader listening"
    ((with_orca)) && listener="Orca running and listening"
    echo "With Qt's accessibility bridge on beside off ($listener; goal: on within 10% of"
    echo "off). Processor time in s, peaks in MB; later: the larger of the 2nd and 3rd calls, and"
    echo "the peak of both."
    echo
    echo "| reply | 1st off | 1st on | on / off | later off | later on | on / off | peak 1st off | peak 1st on | on / off | peak later off | peak later on | on / off |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for i in "${!tokens[@]}"; do
        t=${tokens[$i]}
        awk -v name="${names[$i]}" -v f0="$(median <<< "${first[off,$t]}")" -v f1="$(median <<< "${first[on,$t]}")" \
            -v s0="$(median <<< "${second[off,$t]}")" -v s1="$(median <<< "${second[on,$t]}")" \
            -v t0="$(median <<< "${third[off,$t]}")" -v t1="$(median <<< "${third[on,$t]}")" \
            -v h0="$(median <<< "${hwm_first[off,$t]}")" -v h1="$(median <<< "${hwm_first[on,$t]}")" \
            -v l0="$(median <<< "${hwm_later[off,$t]}")" -v l1="$(median <<< "${hwm_later[on,$t]}")" 'BEGIN {
            later0 = (s0 > t0) ? s0 : t0; later1 = (s1 > t1) ? s1 : t1
            printf "| %s | %.2f | %.2f | %.2fx | %.2f | %.2f | %.2fx | %.0f | %.0f | %.2fx | %.0f | %.0f | %.2fx |\n",
                name, f0 / 1000, f1 / 1000, (f0 > 0) ? f1 / f0 : 0, later0 / 1000, later1 / 1000,
                (later0 > 0) ? later1 / later0 : 0, h0 / 1024, h1 / 1024, (h0 > 0) ? h1 / h0 : 0,
                l0 / 1024, l1 / 1024, (l0 > 0) ? l1 / l0 : 0
        }'
    done
fi
