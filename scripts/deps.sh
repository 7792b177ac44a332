#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Usage: scripts/deps.sh [run|test]   (run: build + start only; test: everything)
set -euo pipefail

want=${1:-test}

run_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libzip-dev libdeflate-dev zlib1g-dev zip libxcb1-dev libxkbcommon-dev libssl-dev
          qt6-wayland)
test_pkgs=(xvfb dbus-daemon xdotool xclip x11-utils imagemagick xauth libx11-dev libxtst-dev
           libbenchmark-dev libinih-dev hyperfine libarchive-tools unzip p7zip-full time python3
           strace
           clang libclang-rt-14-dev
           g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine googletest
           dpkg-dev make libz-mingw-w64-dev openbox x11-xserver-utils
           lintian appstream desktop-file-utils icoutils weston rpm rpmlint cpio
           osslsigncode openssl)

pkgs=("${run_pkgs[@]}")
[ "$want" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
