# Sourced by the CI and test scripts: `step NAME COMMAND...` runs one step and prints its wall
# time and the time since the script started, so the next slow step is seen at once.
steps_started=${steps_started:-$(date +%s)}

step() {
    local name=$1
    shift
    local t0
    t0=$(date +%s)
    echo "== step: $name"
    "$@"
    local now
    now=$(date +%s)
    printf '== step done: %-40s %5d s   (total %d s)\n' "$name" $((now - t0)) $((now - steps_started))
}
