#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, skipping those
# already present. Run as root or through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-private-dev libgl-dev
    libboost1.81-dev libboost-url1.81-dev libssl-dev libicu-dev
    libgtest-dev libgmock-dev valgrind
    # The test of a call copied as curl runs it against a local server.
    curl
    fonts-dejavu-core fonts-noto-core
    xvfb xauth xdotool x11-utils dbus-x11 at-spi2-core python3-pyatspi python3-xlib
    # The end-to-end checks listen to the window with a screen reader (tests/e2e/orca_speech.sh);
    # without recommends, the speech server's voice must be named.
    orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
)
if [[ "${HALVO_WITH_PACKAGING:-0}" == 1 ]]; then
    packages+=(dpkg-dev desktop-file-utils appstream lintian)
fi
if [[ "${HALVO_WITH_FUZZ:-0}" == 1 ]]; then
    packages+=(clang libclang-rt-14-dev lld)
fi
if [[ "${HALVO_WITH_FORMAT:-0}" == 1 ]]; then
    packages+=(clang-format clang-tidy)
fi
if [[ "${HALVO_WITH_BENCH:-0}" == 1 ]]; then
    packages+=(libbenchmark-dev rapidjson-dev libsimdjson-dev jq time)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "== all needed packages are installed"
    exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
echo "== installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
