#!/usr/bin/env bash
# Installs the Debian packages tarvo needs, skipping apt when all are present.
# Usage: scripts/install-deps.sh [--test]   (--test adds what the tests need)
set -euo pipefail

packages=(
  build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libimgui-dev libglfw3-dev libgl-dev libcpp-httplib-dev libmicrohttpd-dev libcurl4-openssl-dev
  nlohmann-json3-dev libsqlite3-dev libsqlitecpp-dev libfmt-dev libicu-dev
  zlib1g-dev libpng-dev libstb-dev libssl-dev fonts-dejavu-core fonts-wqy-microhei
  xvfb xauth
)
if [[ "${1:-}" == "--test" ]]; then
  # libx11-dev: the window tests find the program's window, read its size hints
  # and grab its pixels on the virtual display.
  # libxdamage-dev: the window probe (scripts/measure-window.sh) sees the
  # program's frames as damage to its window.
  packages+=(tzdata chromium libx11-dev libxdamage-dev)
  # The overlay page tests run under Node.js; a Node.js from elsewhere (with its
  # own npm) serves as well as Debian's.
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
  fi
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
