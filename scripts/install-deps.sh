#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# Only Debian's own package registry is used; nothing else is downloaded.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache lld
  qt6-base-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libjpeg-dev libgif-dev libcurl4-openssl-dev libsodium-dev libssl-dev
  libsqlite3-dev tzdata
  libboost1.81-dev
  qt6-multimedia-dev python3-aiosmtpd python3-numpy openssl
  qt6-charts-dev libqt6opengl6-dev
  xvfb xauth x11-utils libxcb1-dev openbox xdotool
  poppler-utils python3-xlrd libxml2-utils imagemagick giflib-tools file
  default-jdk-headless
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "Run as root, or install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
