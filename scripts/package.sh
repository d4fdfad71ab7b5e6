#!/usr/bin/env bash
# Installs what is missing, builds the Release program, packs the .deb and checks it: the desktop
# entry and the AppStream metadata validate, lintian reports no error, and with --install-check
# the package is installed with apt-get and the installed program is started under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

install_check=0
[[ "${1:-}" == --install-check ]] && install_check=1

HALVO_WITH_PACKAGING=1 bash scripts/deps.sh
echo "== configuring build-package"
cmake --preset release -B build-package -DHALVO_BUILD_TOOLS=OFF
echo "== building"
cmake --build build-package -j "$(nproc)"
echo "== packing"
(cd build-package && cpack -G DEB)
deb=$(ls build-package/halvo-api-tester_*.deb)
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
    echo "== starting the installed program under Xvfb"
    xvfb-run -a bash scripts/check-installed.sh
fi
echo "== package checks passed"
