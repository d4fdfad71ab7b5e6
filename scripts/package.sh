#!/usr/bin/env bash
# Installs what is missing, builds the Release program and halvo-query, packs the .deb and checks
# it: the desktop entry and the AppStream metadata validate, lintian reports no error, and with
# --install-check the package is installed with apt-get, halvo-query is run and the installed
# program is started under Xvfb.
# --build-dir DIR packs an existing Release build instead of configuring build-package.
set -euo pipefail
cd "$(dirname "$0")/.."

install_check=0
build_dir=
while (($#)); do
    case $1 in
    --install-check) install_check=1 ;;
    --build-dir)
        build_dir=$2
        shift
        ;;
    *)
        echo "usage: scripts/package.sh [--install-check] [--build-dir DIR]" >&2
        exit 2
        ;;
    esac
    shift
done

HALVO_WITH_PACKAGING=1 bash scripts/deps.sh
if [[ -n "$build_dir" ]]; then
    # A Release build made for the tests (CI's ci-gcc) packs the same program: the package
    # takes only what the install rules name.
    grep -q '^CMAKE_BUILD_TYPE:STRING=Release' "$build_dir/CMakeCache.txt" || {
        echo "package.sh: $build_dir is not a configured Release build" >&2
        exit 2
    }
else
    build_dir=build-package
    echo "== configuring $build_dir"
    cmake --preset release -B "$build_dir" -DHALVO_BUILD_TOOLS=OFF
fi
echo "== building $build_dir"
cmake --build "$build_dir" -j "$(nproc)" --target halvo-api-tester halvo-query halvo_compressed_docs
echo "== packing"
rm -f "$build_dir"/halvo-api-tester_*.deb
(cd "$build_dir" && cpack -G DEB)
deb=$(ls "$build_dir"/halvo-api-tester_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"

echo "== validating the desktop entry and the AppStream metadata"
desktop-file-validate packaging/halvo-api-tester.desktop
appstreamcli validate --no-net packaging/example.halvo.ApiTester.metainfo.xml
echo "== lintian"
lintian --fail-on error "$deb"

if ((install_check)); then
    echo "== installing $deb"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "./$deb"
    echo "== running the installed halvo-query"
    [[ $(printf '{"a":[1,"x"]}' | /usr/bin/halvo-query '$.a[*]') == '[1,"x"]' ]]
    echo "== starting the installed program under Xvfb"
    bash scripts/check-installed.sh
fi
echo "== package checks passed"
