#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, skipping
# those already present. Runs apt-get as root, or through sudo for a normal user.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libjpeg62-turbo-dev libpng-dev fonts-dejavu-core
  clang-14 libclang-rt-14-dev llvm-14
  valgrind time xvfb xdotool x11-apps imagemagick python3
  dpkg-dev lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
