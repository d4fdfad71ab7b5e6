#!/usr/bin/env bash
# Runs one whole Call WebAPI command under valgrind memcheck: the main window, offscreen,
# against the local HTTPS rates service in the same process (robustness_call_once). Fails on
# any memory error and on any definite leak that valgrind.supp does not name.
#
#   tests/robustness/valgrind.sh [build-dir]     (default: build-debug, the debug preset)
#
# Builds the program in that directory first (configuring it with the debug preset when it does not exist).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-debug}

if ! command -v valgrind > /dev/null; then
    echo "valgrind.sh: valgrind is not installed (Debian package valgrind)" >&2
    exit 2
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake --preset debug -B "$build"
fi
if grep -q '^HALVO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "valgrind.sh: $build is a sanitizer build; valgrind needs a plain one" >&2
    exit 2
fi
cmake --build "$build" -j 2 --target robustness_call_once

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# PCRE2's JIT code (Qt's regular expressions) is machine code memcheck cannot follow.
export QT_ENABLE_REGEXP_JIT=0
start=$(date +%s)
status=0
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
    --child-silent-after-fork=yes --num-callers=40 \
    --suppressions=tests/robustness/valgrind.supp \
    "$build/tests/robustness/robustness_call_once" || status=$?
echo "== valgrind: exit code $status after $(($(date +%s) - start)) s"
exit "$status"
