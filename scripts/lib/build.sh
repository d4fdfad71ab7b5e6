# shellcheck shell=bash
# Sourced by the test scripts: `configure_and_build PRESET [JOBS]` configures build-PRESET from
# its preset and builds all of it (JOBS at a time, default one per core), each a timed step.
source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

configure_and_build() {
    local preset=$1 jobs=${2:-$(nproc)}
    step "configure build-$preset" cmake --preset "$preset" > /dev/null
    step "build build-$preset" cmake --build --preset "$preset" -j "$jobs"
}
