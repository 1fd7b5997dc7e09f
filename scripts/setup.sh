#!/usr/bin/env bash
# Installs the Debian packages the build needs; only what is missing, without questions.
set -euo pipefail
packages=(
    g++ cmake make pkg-config python3
    liblua5.1-0-dev lua-filesystem-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev liblzo2-dev
    libogg-dev libtheora-dev libvorbis-dev libboost-dev libloki-dev libsdl2-dev
    libgtest-dev libgmock-dev
)
if [ "${1:-}" = "--bench" ]; then packages+=(libbenchmark-dev libpixman-1-dev libsdl2-ttf-dev fonts-dejavu-core libswscale-dev libopenal-dev); fi
if [ "${1:-}" = "--tools" ]; then packages+=(libfreetype-dev fonts-dejavu-core); fi
if [ "${1:-}" = "--run" ]; then packages+=(xvfb); fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
