#!/usr/bin/env bash
# Cross-builds everything for Windows into build/windows: the OS layer and its tests, both
# programs (static, one .exe each), their Qt tests and the distribution folder build/windows/dist.
# Builds Qt, libzip and libdeflate for mingw-w64 first when the cache lacks them (long, once).
# Usage: scripts/windows-build.sh [extra cmake -D options...]
# Environment: KV_WINGET_URL_BASE, where the single file is published (the winget manifests'
# InstallerUrl), passed on to the CMake option of that name.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(scripts/windows-deps.sh)
dir=build/windows
toolchain=$prefix/lib/cmake/Qt6/qt.toolchain.cmake
# A folder configured by another toolchain (or another cache) cannot be reconfigured in place.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" \
    "$dir/CMakeCache.txt" && ! grep -qxF "CMAKE_TOOLCHAIN_FILE:UNINITIALIZED=$toolchain" \
    "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
url=()
[ -n "${KV_WINGET_URL_BASE:-}" ] && url=(-DKV_WINGET_URL_BASE="$KV_WINGET_URL_BASE")
if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ] || [ ${#url[@]} -gt 0 ]; then
  cmake -S windows -B "$dir" -G Ninja --toolchain "$toolchain" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKV_WINDOWS_PROGRAMS=ON "${url[@]}" "$@" >/dev/null
fi
cmake --build "$dir"
