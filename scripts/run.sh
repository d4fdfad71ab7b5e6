#!/usr/bin/env bash
# Installs what is missing, builds the Release program (and halvo-query beside it) and starts it.
#
# With no setting it tries the tool against the local HTTPS rates service: the program is built
# for that service on a free port of 127.0.0.1, the service is started with a fresh CA, the
# program trusts that CA, and the service stops when the window closes.
# With HALVO_API_HOST=host[:port] the program is built for that real service instead.
# Either way the endpoint is fixed when the program is built; the program reads nothing at run
# time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
build=build-release

if [[ -n "${HALVO_API_HOST:-}" ]]; then
    echo "== configuring $build for $HALVO_API_HOST"
    cmake --preset release -DHALVO_BUILD_TOOLS=OFF "-DHALVO_API_HOST=$HALVO_API_HOST"
    echo "== building"
    cmake --build "$build" --target halvo-api-tester halvo-query
    echo "== halvo-query (the window's query engine on a file) is $build/src/query_cli/halvo-query"
    echo "== starting $build/src/app/halvo-api-tester"
    exec "$build/src/app/halvo-api-tester"
fi

listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# The port is part of the build, so the one used last time is kept while it is free: the
# program is then not rebuilt.
port=
previous=$(sed -n 's/^HALVO_API_HOST:STRING=127\.0\.0\.1:\([0-9]*\)$/\1/p' \
    "$build/CMakeCache.txt" 2>/dev/null || true)
for candidate in $previous 8443 $(shuf -i 20000-60000 -n 20); do
    if ! listening "$candidate"; then
        port=$candidate
        break
    fi
done
if [[ -z "$port" ]]; then
    echo "no free port found on 127.0.0.1" >&2
    exit 1
fi

echo "== configuring $build for the local rates service on 127.0.0.1:$port"
cmake --preset release -DHALVO_BUILD_TOOLS=ON "-DHALVO_API_HOST=127.0.0.1:$port"
echo "== building"
cmake --build "$build" --target halvo-api-tester halvo-query fake-rates-service
echo "== halvo-query (the window's query engine on a file) is $build/src/query_cli/halvo-query"

state=$(mktemp -d)
service_pid=
stop_service() {
    if [[ -n "$service_pid" ]]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -rf "$state"
}
trap stop_service EXIT
trap 'exit 130' INT TERM

echo "== starting the local rates service on 127.0.0.1:$port"
"$build/tools/fake-rates-service" --port "$port" --ca-out "$state/ca.pem" >"$state/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 100); do
    listening "$port" && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        cat "$state/service.log" >&2
        echo "the local rates service did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if ! listening "$port"; then
    echo "the local rates service does not answer on port $port" >&2
    exit 1
fi

echo "== the tool calls https://127.0.0.1:$port/apijsonv2.php?token=<your token>; tokens to try:"
"$build/tools/fake-rates-service" --tokens
echo "   the service stops when the window is closed"
echo "== starting $build/src/app/halvo-api-tester"
SSL_CERT_FILE="$state/ca.pem" "$build/src/app/halvo-api-tester"
