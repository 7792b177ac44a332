# What scripts/package-deb.sh and scripts/package-rpm.sh share: the build with the
# distribution's hardening flags, the install through cmake --install, and the time stamps of
# a reproducible package. Sourced from the repository's root.

# SOURCE_DATE_EPOCH: the last commit's time unless the caller set it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
  [ -n "$SOURCE_DATE_EPOCH" ] || { echo "No SOURCE_DATE_EPOCH and no git commit to take it from" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

# The private program folder below the prefix, as the install rules put it.
KV_APP_PATH=usr/lib/kestrovane

# package_build <folder>: configures (with Debian's hardening flags) and builds the launcher.
# Sets KV_VERSION from the configured project.
package_build() {
  local build=$1
  mkdir -p "$build"
  # The build folder's own name leaves no trace either (the debug information, and with it the
  # build ID, would hold it): two folders give the same program.
  local prefixmap="-ffile-prefix-map=$(realpath "$build")=build"
  flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DKV_BUILD_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
      "-DCMAKE_CXX_FLAGS=$(flag CPPFLAGS) $(flag CXXFLAGS) $prefixmap" \
      "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)" >&2
  cmake --build "$build" --target Kestrovane >&2
  KV_VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$KV_VERSION" ] || { echo "No project version in $build/CMakeCache.txt" >&2; exit 1; }
}

# package_install <build> <root>: cmake --install into root, stripped.
package_install() {
  DESTDIR=$(realpath "$2") cmake --install "$1" --strip >&2
  [ -x "$2/$KV_APP_PATH/Kestrovane" ] || { echo "cmake --install put no launcher in /$KV_APP_PATH" >&2; exit 1; }
}

# package_normalize <root>: modes and time stamps that do not depend on the machine or the day.
package_normalize() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
}
