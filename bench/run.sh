#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the JSON, text and rates micro-benchmarks, halvo-query
# beside jq (bench/query/run.sh), the end-to-end benchmark of the real window beside `curl | jq`
# on the same replies, then three calls of a fresh process under Xvfb, driven from outside,
# beside the simdjson floor, Python's json and jq on the same replies (bench/xvfb/first_call.sh,
# which is given this script's arguments: say `bash bench/run.sh --200mb`).
set -euo pipefail
cd "$(dirname "$0")/.."

HALVO_WITH_BENCH=1 bash scripts/deps.sh
cmake --preset bench
cmake --build --preset bench
export QT_QPA_PLATFORM=offscreen
echo "== JSON model, document and tree view"
build-bench/bench/jsonview_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== text converters beside ICU's"
build-bench/bench/text_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== comparing two 20 MB replies beside a simdjson parse of one (medians)"
build-bench/bench/compare/compare_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
echo "== rates reader and table"
build-bench/bench/rates/rates_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo "== peak memory of replies of pure shape through the check, the reader, the document, the tree"
for shape in "" --spaced --records; do build-bench/bench/rates/reply_peak --mb 50 $shape; done
echo "== result memo"
build-bench/bench/e2e/memo_bench
echo "== halvo-query beside jq on a 20 MB rates-like reply (medians)"
bash bench/query/run.sh --no-build --runs "${HALVO_QBENCH_RUNS:-5}"
echo "== end to end: step costs"
build-bench/bench/e2e/e2e_bench --steps
echo "== end to end: beside curl | jq (medians)"
build-bench/bench/e2e/e2e_bench --runs "${HALVO_BENCH_RUNS:-5}"
echo "== three calls of a fresh process under Xvfb, beside the simdjson floor and curl | jq (medians)"
bash bench/xvfb/first_call.sh --runs "${HALVO_XBENCH_RUNS:-3}" "$@"
