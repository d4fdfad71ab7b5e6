#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice: the debug preset and the
# asan preset (AddressSanitizer + UndefinedBehaviorSanitizer). Warnings are errors in both.
# HALVO_SKIP_SANITIZE=1 runs the debug suite only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

run_suite() {
    local preset=$1
    echo "== configuring build-$preset"
    cmake --preset "$preset"
    echo "== building build-$preset"
    cmake --build --preset "$preset" -j "$jobs"
    echo "== testing build-$preset"
    ctest --preset "$preset" -j "$jobs"
}

run_suite debug
if [[ "${HALVO_SKIP_SANITIZE:-0}" != 1 ]]; then
    run_suite asan
fi
echo "== all test suites passed"
