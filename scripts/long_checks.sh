#!/usr/bin/env bash
# The long checks, run before resolving any change to the parser, the client or the JSON model
# (hours on a 2-core machine; CI runs the short forms):
#   1. every test program of the g++ suite under valgrind memcheck (CI: one whole command);
#   2. the naming rules over every translation unit (CI runs the same);
#   3. every fuzz target for an hour (CI: 30 s each).
# Each step prints its wall time. Builds what it needs with scripts/test.sh's presets, the same
# way (scripts/lib/build.sh).
#
#   bash scripts/long_checks.sh [fuzz-seconds-per-target]     (default 3600)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build.sh

fuzz_seconds=${1:-3600}
export HALVO_WITH_PACKAGING=1 HALVO_WITH_FUZZ=1 HALVO_WITH_FORMAT=1 HALVO_WITH_BENCH=1
step "packages" bash scripts/deps.sh
for preset in ci-gcc ci-clang; do
    configure_and_build "$preset"
done

# Every test program once, whole, under memcheck; the suppressions name only system libraries.
valgrind_suite() {
    local build=build-ci-gcc failed=0
    local log=$build/valgrind-suite
    rm -rf "$log"
    mkdir -p "$log"
    mapfile -t programs < <(ctest --test-dir "$build" -N --show-only=json-v1 | python3 -c '
import json, sys
seen = []
for test in json.load(sys.stdin)["tests"]:
    program = test["command"][0]
    if "/tests/" in program and program not in seen:
        seen.append(program)
print("\n".join(seen))')
    for program in "${programs[@]}"; do
        local name
        name=$(basename "$program")
        local status=0
        # Qt compiles its regular expressions to machine code (PCRE2's JIT), whose reads
        # memcheck cannot follow: it reports them in frames of no object. Interpreted, the
        # same expressions are checked like any other code.
        QT_QPA_PLATFORM=offscreen QT_ENABLE_REGEXP_JIT=0 valgrind --error-exitcode=1 --leak-check=full \
            --errors-for-leak-kinds=definite --child-silent-after-fork=yes --num-callers=40 \
            --suppressions=tests/robustness/valgrind.supp \
            "$program" > "$log/$name.log" 2>&1 || status=$?
        echo "   $name: exit $status"
        ((status == 0)) || failed=1
    done
    ((failed == 0)) || {
        echo "long_checks.sh: valgrind found errors (logs in $log)" >&2
        return 1
    }
}

step "whole suite under valgrind" valgrind_suite
step "names" bash scripts/check_names.sh build-ci-clang
step "fuzz, $fuzz_seconds s per target" env HALVO_FUZZ_BUILD_DIR=build-ci-clang \
    bash fuzz/run.sh "$fuzz_seconds"
echo "== long checks passed in $(($(date +%s) - steps_started)) s"
