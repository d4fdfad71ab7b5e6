#!/usr/bin/env bash
# Fails when a name in our sources breaks the naming rules of .clang-tidy (the design's own names
# excepted). Reads the compile commands of a build: scripts/check_names.sh [build-dir] (default
# build-ci-clang, which scripts/test.sh leaves and which compiles the tests, the fuzz targets
# and the benchmarks too). Every translation unit we compile is checked, in parallel; the
# headers through them. Installs clang-tidy if missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-ci-clang}

HALVO_WITH_FORMAT=1 bash scripts/deps.sh
[[ -f "$build/compile_commands.json" ]] || { echo "check_names.sh: configure $build first" >&2; exit 2; }
echo "== checking that no type outside the design's names is at global scope"
python3 scripts/check_global_types.py
root=$(pwd)
echo "== checking names with $(clang-tidy --version | grep -m1 version)"
# Our own translation units only: the generated moc and resource files are Qt's, and the
# include probes in tests/build are meant not to compile.
run-clang-tidy -quiet -j "$(nproc)" -p "$build" \
    -header-filter="^$root/(src|tools|tests|bench|fuzz)/" \
    "^$root/(src|tools|bench|fuzz|tests/(?!build/)).*\\.cpp$" \
    > "$build/check_names.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/check_names.log" | sort -u
    echo "check_names.sh: names break the rules (full output in $build/check_names.log)" >&2
    exit 1
}
echo "== every name follows the rules"
