#!/usr/bin/env bash
# halvo-query beside jq on a 20 MB rates-like reply (the fake service's rates-N reply, about
# 2.5 million values): `halvo-query '$..slug'` against `jq -c '[..|.slug?|select(.)]'`, and a
# filter, `halvo-query '$.items[?@.slug=="usd"]'` against `jq -c '[.items[]|select(.slug=="usd")]'`.
# Each command reads the file, parses it, runs the query and prints the result to /dev/null;
# processor time (user + system) and peak resident memory come from /usr/bin/time. Rounds are
# interleaved and the medians printed as a markdown table. The goal: ours at most a quarter of
# jq's processor time.
#
#   bash bench/query/run.sh [--runs N] [--size BYTES] [--no-build]
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=5
size=$((20 * 1024 * 1024))
build=1
while (($#)); do
    case $1 in
    --runs)
        runs=$2
        shift
        ;;
    --size)
        size=$2
        shift
        ;;
    --no-build) build=0 ;;
    *)
        echo "usage: bench/query/run.sh [--runs N] [--size BYTES] [--no-build]" >&2
        exit 2
        ;;
    esac
    shift
done

dir=build-bench
if ((build)); then
    [[ -f $dir/CMakeCache.txt ]] || cmake --preset bench
    cmake --build "$dir" --target halvo-query query_bench_reply
fi
query=$dir/src/query_cli/halvo-query
file=$dir/bench/query/rates-$size.json
[[ -s $file ]] || "$dir/bench/query/query_bench_reply" "$size" "$file"

# The pairs measured: a label, our command's query, jq's filter.
labels=('$..slug' '$.items[?@.slug=="usd"]')
ours=('$..slug' '$.items[?@.slug=="usd"]')
theirs=('[..|.slug?|select(.)]' '[.items[]|select(.slug=="usd")]')

# Both give the same array, byte for byte, before anything is timed.
for i in "${!labels[@]}"; do
    if ! cmp -s <("$query" "${ours[$i]}" "$file") <(jq -c "${theirs[$i]}" "$file"); then
        echo "run.sh: halvo-query and jq disagree on ${labels[$i]}" >&2
        exit 1
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Appends "cpu-seconds peak-kB" of one run of the command to FILE.
measure() {
    local out=$1
    shift
    /usr/bin/time -f '%U %S %M' -o "$tmp/time" "$@" >/dev/null
    awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$tmp/time" >>"$out"
}
for ((r = 0; r < runs; ++r)); do
    for i in "${!labels[@]}"; do
        measure "$tmp/ours$i" "$query" "${ours[$i]}" "$file"
        measure "$tmp/jq$i" jq -c "${theirs[$i]}" "$file"
    done
done
median() { # column of FILE
    sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

bytes=$(stat -c %s "$file")
echo "reply: $file, $bytes bytes; medians of $runs interleaved rounds"
echo
echo "| query | halvo-query CPU s | jq CPU s | ours / jq | halvo-query peak MB | jq peak MB |"
echo "|---|---|---|---|---|---|"
for i in "${!labels[@]}"; do
    oc=$(median "$tmp/ours$i" 1)
    jc=$(median "$tmp/jq$i" 1)
    om=$(median "$tmp/ours$i" 2)
    jm=$(median "$tmp/jq$i" 2)
    awk -v l="${labels[$i]}" -v oc="$oc" -v jc="$jc" -v om="$om" -v jm="$jm" 'BEGIN {
        printf "| `%s` | %.3f | %.3f | %.2f | %.0f | %.0f |\n", l, oc, jc, (jc > 0 ? oc / jc : 0), om / 1024, jm / 1024 }'
done
