#!/usr/bin/env bash
# Fails when any C++ source or header in the repository differs from what clang-format makes of
# it under the root .clang-format. Prints the offending places. Installs clang-format if missing.
set -euo pipefail
cd "$(dirname "$0")/.."

HALVO_WITH_FORMAT=1 bash scripts/deps.sh
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.h.in')
echo "== checking the format of ${#files[@]} files ($(clang-format --version))"
clang-format --dry-run -Werror "${files[@]}"
echo "== every file is formatted"
