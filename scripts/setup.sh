#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Lagwell
# need. Idempotent and quick when all are there; works as root or via sudo.
set -euo pipefail

PACKAGES=(
    build-essential g++ cmake ninja-build pkg-config clang-14 clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev libgl-dev
    libgtest-dev libgmock-dev googletest
    fonts-dejavu-core
    srt-tools socat python3 iproute2 tshark
    help2man groff-base man-db dpkg-dev file bash-completion lintian desktop-file-utils
    xvfb xauth xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#PACKAGES[@]} packages present"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
elif command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
else
    echo "setup: need root or sudo to install: ${missing[*]}" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
