#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, coverage-instrumented libraries) and runs
# each for the given number of seconds, starting from its seed corpus in fuzz/corpus/<target>.
# Prints the executions and crashes of every target; exits non-zero when any target crashed,
# leaked, timed out or ran out of memory.
#
#   bash fuzz/run.sh [seconds]      (default 60 per target; `fuzz/run.sh 3600` for an hour each)
#
# Environment: HALVO_FUZZ_BUILD_DIR (default build-fuzz), HALVO_FUZZ_JOBS (targets run at the
# same time, default 2). New inputs and crash files go to <build-dir>/fuzz-work/<target>/. Every
# input that crashed, leaked, hung or ran out of memory is also copied into the seed corpus
# (fuzz/corpus/<target>/finding-<sha1>), to be committed with its fix, so that every later run
# replays it first; the seed corpus is otherwise only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${HALVO_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${HALVO_FUZZ_JOBS:-2}
targets=(fuzz_json_parse fuzz_json_document fuzz_rates_fill fuzz_http_reply fuzz_reply_reader
    fuzz_request fuzz_charset fuzz_json_query fuzz_json_compare)

declare -A maxLen=(
    [fuzz_json_parse]=8192
    [fuzz_json_document]=8192
    [fuzz_rates_fill]=8192
    [fuzz_http_reply]=8192
    [fuzz_reply_reader]=8192
    [fuzz_request]=4096
    [fuzz_charset]=4096
    [fuzz_json_query]=4096
    [fuzz_json_compare]=8192
)
declare -A dictionary=(
    [fuzz_json_parse]=json
    [fuzz_json_document]=json
    [fuzz_rates_fill]=rates
    [fuzz_http_reply]=http
    [fuzz_reply_reader]=http
    [fuzz_request]=request
    [fuzz_charset]=charset
    [fuzz_json_query]=query
    [fuzz_json_compare]=json
)

if ! command -v clang++ > /dev/null; then
    echo "fuzz/run.sh: clang++ is not installed (Debian packages clang and libclang-rt-14-dev)" >&2
    exit 2
fi

started=$(date +%s)
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake --preset fuzz -B "$build"
fi
cmake --build "$build" -j 2 --target halvo_fuzzers
echo "== fuzz targets built in $(($(date +%s) - started)) s"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

work=$build/fuzz-work
run_one() {
    local target=$1
    local dir=$work/$target
    rm -rf "$dir"
    mkdir -p "$dir/corpus"
    local status=0
    # The outer time limit only catches a fuzzer that hangs outside libFuzzer's own watch.
    timeout --signal=KILL $((seconds + 120)) "$build/fuzz/$target" "$dir/corpus" \
        "fuzz/corpus/$target" \
        -dict="fuzz/dict/${dictionary[$target]}.dict" \
        -max_total_time="$seconds" -max_len="${maxLen[$target]}" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/" > "$dir/log" 2>&1 || status=$?
    echo "$status" > "$dir/status"
}

running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    echo "== fuzzing $target for $seconds s"
    run_one "$target" &
    running=$((running + 1))
done
wait || true

failed=0
printf '%-20s %14s %8s %s\n' target executions crashes status
for target in "${targets[@]}"; do
    dir=$work/$target
    status=$(cat "$dir/status" 2> /dev/null || echo 1)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    crashes=$(find "$dir" -maxdepth 1 -type f \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    if [[ "$status" != 0 && "$crashes" == 0 ]]; then
        crashes=1 # died without leaving an input: count it, the log says why
    fi
    printf '%-20s %14s %8s %s\n' "$target" "${executions:-0}" "$crashes" "$status"
    if ((crashes > 0)); then
        failed=1
        echo "-- $target: inputs in $dir, end of its log:"
        find "$dir" -maxdepth 1 -type f \
            \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \)
        grep -v '^#' "$dir/log" | tail -40
        while IFS= read -r finding; do
            seed=fuzz/corpus/$target/finding-$(sha1sum "$finding" | cut -c1-40)
            if [[ ! -e "$seed" ]]; then
                cp "$finding" "$seed" && echo "-- kept as a seed (commit it with the fix): $seed"
            fi
        done < <(find "$dir" -maxdepth 1 -type f \
            \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
    fi
done
echo "== fuzzing done in $(($(date +%s) - started)) s"
exit "$failed"
