#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
echo "== configuring build-release"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_BUILD_TESTS=OFF
echo "== building"
cmake --build build-release --target halvo-api-tester
echo "== starting build-release/src/app/halvo-api-tester"
exec build-release/src/app/halvo-api-tester
