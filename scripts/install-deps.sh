#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, skipping
# those already present. Runs apt-get as root, or through sudo for a normal user.
#   scripts/install-deps.sh          the desktop game, its tools and tests
#   scripts/install-deps.sh --web    also the browser build's (emscripten, node and npm, chromium)
#   scripts/install-deps.sh --windows  also the Windows build's (MinGW-w64, Wine, NSIS)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libjpeg62-turbo-dev libpng-dev fonts-dejavu-core
  clang-14 libclang-rt-14-dev llvm-14
  valgrind time xvfb xdotool x11-apps imagemagick python3 xfonts-base x11-utils
  dpkg-dev lintian desktop-file-utils appstream
)
# The Windows build and its tests under Wine: scripts/install-deps.sh --windows
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis zip unzip)
fi
# The browser build and its test: scripts/install-deps.sh --web (brotli for the
# site's precompressed .br copies)
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten nodejs chromium brotli)
  # npm comes with some builds of nodejs, and as a package of its own with Debian's.
  command -v npm > /dev/null || packages+=(npm)
fi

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
