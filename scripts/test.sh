#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice, warnings as errors in
# both: a g++ Release build (ci-gcc preset; it also serves valgrind and the package) and a clang
# build with AddressSanitizer + UndefinedBehaviorSanitizer (ci-clang preset; it also builds the
# fuzz targets and the benchmarks, and serves the naming check). Prints each step's wall time.
# HALVO_SKIP_SANITIZE=1 runs the g++ suite only.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build.sh

jobs=$(nproc)
step "packages" env HALVO_WITH_FUZZ=1 HALVO_WITH_BENCH=1 bash scripts/deps.sh

run_suite() {
    local preset=$1
    configure_and_build "$preset" "$jobs"
    step "test build-$preset" ctest --preset "$preset" -j "$jobs"
}

run_suite ci-gcc
if [[ "${HALVO_SKIP_SANITIZE:-0}" != 1 ]]; then
    run_suite ci-clang
fi
echo "== all test suites passed"
