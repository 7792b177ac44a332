#!/usr/bin/env bash
# Builds static Qt (qtbase), libzip and libdeflate for 64-bit Windows with mingw-w64, from Debian's
# source packages, into a cache outside the clone keyed by versions and options. A later run finds
# the finished cache and only prints its folder.
# Usage: scripts/windows-deps.sh            build when missing; print the prefix on stdout
#        scripts/windows-deps.sh --prefix   print the prefix only (build nothing)
# Environment: KV_WINDOWS_DEPS_JOBS (default nproc), KV_WINDOWS_DEPS_NICE (default 15).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

qt_version=6.4.2+dfsg-10
libzip_version=1.7.3-1
libdeflate_version=1.14-1
triple=x86_64-w64-mingw32

# Only what the two programs and their tests use (Core, Gui, Widgets, Network, Test); everything
# else off to shorten the build.
qt_options=(
  -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
  # Network for the launcher's single-instance channel (QLocalServer: named pipes); no TLS.
  -DFEATURE_network=ON -DFEATURE_ssl=OFF -DFEATURE_openssl=OFF -DFEATURE_schannel=OFF
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
  # FEATURE_opengl=OFF alone leaves dynamic OpenGL on, which breaks the windows platform plugin.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF -DFEATURE_glib=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
  # Without direct2d the application fails to link unless directwrite3 is off too.
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  # Debian's tarball drops the wintab header tablet events need.
  -DFEATURE_tabletevent=OFF
  # A Debian patch builds androiddeployqt whenever it cross-compiles.
  -DFEATURE_androiddeployqt=OFF
)

# The key: versions and options (the compiler is bookworm's mingw-w64 GCC 12).
hash=$(printf '%s\n' "$qt_version" "$libzip_version" "$libdeflate_version" "${qt_options[@]}" |
  sha256sum | cut -c1-10)
prefix=${XDG_CACHE_HOME:-$HOME/.cache}/kestrovane/mingw-qt6.4.2-zip1.7.3-deflate1.14-$hash
stamp=$prefix/.complete

if [ "${1:-}" = --prefix ] || [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

log() { echo "windows-deps: $*" >&2; }
jobs=${KV_WINDOWS_DEPS_JOBS:-$(nproc)}
nice=(nice -n "${KV_WINDOWS_DEPS_NICE:-15}")
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
apt_opts=(-y -q -o DPkg::Lock::Timeout=600)

# Source packages need a deb-src entry: the same mirror, suites and key as the binary one.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  src=/etc/apt/sources.list.d/kestrovane-deb-src.sources
  log "adding $src"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Only Debian's own entries (those that list "main" from a debian mirror).
    awk 'BEGIN{RS=""; ORS="\n\n"} /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done | "${sudo[@]}" tee "$src" >/dev/null
  if [ ! -s "$src" ]; then
    # Classic one-line lists only.
    grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | grep debian | sed 's/^deb /deb-src /' |
      "${sudo[@]}" tee "$src" >/dev/null || true
    [ -s "$src" ] && "${sudo[@]}" mv "$src" "${src%.sources}.list"
  fi
  "${sudo[@]}" apt-get update -q >&2
fi

need=(dpkg-dev cmake ninja-build make pkg-config g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
      libz-mingw-w64-dev qt6-base-dev qt6-base-dev-tools)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install "${apt_opts[@]}" \
    --no-install-recommends "${missing[@]}" >&2
fi

# Qt's host tools (moc, uic, rcc) come from Debian's package: they must match the source.
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
if [ "$host_qt" != "$qt_version" ]; then
  log "qt6-base-dev-tools is $host_qt, the source is $qt_version: they must be the same"
  exit 1
fi

work=$prefix.work
rm -rf "$work" "$prefix"
mkdir -p "$work"
cd "$work"
log "fetching sources into $work"
apt-get source -q qt6-base="$qt_version" libzip="$libzip_version" \
  libdeflate="$libdeflate_version" >"$work/source.log" 2>&1 ||
  { cat "$work/source.log" >&2; exit 1; }

toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$prefix/lib" "$prefix/include" "$prefix/lib/pkgconfig"

# zlib: Debian's static library in the prefix, or find_library takes the import library and the
# programs want zlib1.dll.
cp /usr/$triple/lib/libz.a "$prefix/lib/"
cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"

log "building libdeflate"
(cd libdeflate-*/ && "${nice[@]}" make -j"$jobs" CC=$triple-gcc-posix AR=$triple-ar \
  TARGET_MACHINE=$triple PREFIX="$prefix" libdeflatestatic.lib >"$work/libdeflate.log" 2>&1) ||
  { tail -30 "$work/libdeflate.log" >&2; exit 1; }
cp libdeflate-*/libdeflatestatic.lib "$prefix/lib/libdeflate.a"
cp libdeflate-*/libdeflate.h "$prefix/include/"
cat >"$prefix/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=\${pcfiledir}/../..
Name: libdeflate
Description: Fast DEFLATE compression and decompression (static)
Version: ${libdeflate_version%-*}
Libs: -L\${prefix}/lib -ldeflate
Cflags: -I\${prefix}/include
EOF

log "building libzip"
(cmake -S libzip-*/ -B libzip-build -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triple" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF &&
  "${nice[@]}" cmake --build libzip-build -j"$jobs" && cmake --install libzip-build) \
  >"$work/libzip.log" 2>&1 || { tail -30 "$work/libzip.log" >&2; exit 1; }
# pkg_check_modules ignores Libs.private: a static libzip must name its own dependencies.
# The prefix relative to the file, so that the cache can be moved.
sed -i -e 's/^Libs:.*/& -ladvapi32 -lbcrypt -lz/' -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' \
  "$prefix/lib/pkgconfig/libzip.pc"

log "building qtbase (long: about 40 minutes on two cores), log in $work/qt.log"
(cmake -S qt6-base-*/ -B qt-build -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "${qt_options[@]}" &&
  "${nice[@]}" cmake --build qt-build -j"$jobs" && cmake --install qt-build) \
  >"$work/qt.log" 2>&1 || { tail -60 "$work/qt.log" >&2; exit 1; }

touch "$stamp"
rm -rf "$work"
log "done: $prefix"
echo "$prefix"
