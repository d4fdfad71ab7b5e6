#!/usr/bin/env bash
# Writes the documentation's pictures of the real window (not a test):
#
#   tests/e2e/screenshots.sh [BUILD-DIR]      (default build-debug; needs halvo-under-test,
#                                              fake-rates-service and grab-window built)
#
# docs/table-outdated-after-failure.png: the window after a success and then a failure, its grid
# greyed as outdated. docs/find-bar.png: the window after a success with the find bar open on
# "gold", the second match current. docs/call-details-summary.png and docs/call-details-401.png:
# the call details' summary after a success and after a 401. docs/table-marks.png: the table
# after two calls whose prices differ, each Price cell marked with what changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-debug}
HALVO_E2E_GRAB="$build/tests/e2e/grab-window" \
    HALVO_E2E_SHOT="$PWD/docs/table-outdated-after-failure.png" \
    bash tests/e2e/run_e2e.sh "$build/tests/e2e/halvo-under-test" \
    "$build/tools/fake-rates-service" tests/e2e/e2e_checks.py screenshot
echo "wrote docs/table-outdated-after-failure.png"
HALVO_E2E_GRAB="$build/tests/e2e/grab-window" \
    HALVO_E2E_SHOT="$PWD/docs/find-bar.png" \
    bash tests/e2e/run_e2e.sh "$build/tests/e2e/halvo-under-test" \
    "$build/tools/fake-rates-service" tests/e2e/e2e_checks.py find-screenshot
echo "wrote docs/find-bar.png"
HALVO_E2E_GRAB="$build/tests/e2e/grab-window" \
    HALVO_E2E_SHOT="$PWD/docs/call-details-summary.png" \
    HALVO_E2E_SHOT_401="$PWD/docs/call-details-401.png" \
    bash tests/e2e/run_e2e.sh "$build/tests/e2e/halvo-under-test" \
    "$build/tools/fake-rates-service" tests/e2e/e2e_checks.py details-screenshots
echo "wrote docs/call-details-summary.png and docs/call-details-401.png"
HALVO_E2E_GRAB="$build/tests/e2e/grab-window" \
    HALVO_E2E_SHOT="$PWD/docs/table-marks.png" \
    bash tests/e2e/run_e2e.sh "$build/tests/e2e/halvo-under-test" \
    "$build/tools/fake-rates-service" tests/e2e/e2e_checks.py marks-screenshot
echo "wrote docs/table-marks.png"
