#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice: a plain build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Warnings are errors in both.
# HALVO_SKIP_SANITIZE=1 runs the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

run_suite() {
    local dir=$1
    shift
    echo "== configuring $dir"
    cmake -S . -B "$dir" -G Ninja -DHALVO_WERROR=ON "$@"
    echo "== building $dir"
    cmake --build "$dir" -j "$jobs"
    echo "== testing $dir"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build-test -DCMAKE_BUILD_TYPE=Debug
if [[ "${HALVO_SKIP_SANITIZE:-0}" != 1 ]]; then
    run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DHALVO_SANITIZE=ON
fi
echo "== all test suites passed"
