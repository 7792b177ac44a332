# The checks the Debian and RPM packages share, sourced by deb_check.sh and rpm_check.sh (after
# tests/e2e/lib.sh, for fail).

# check_metainfo_and_desktop <metainfo> <desktop entry> <version>: appstreamcli (pedantic, no
# network), desktop-file-validate, and what ties them together: the AppStream ID is the desktop
# entry's name, its newest release the package's version, and the entry carries the keys docks
# and menus use.
check_metainfo_and_desktop() {
    local metainfo=$1 desktop=$2 version=$3
    appstreamcli validate --pedantic --no-net --explain "$metainfo" ||
        fail "appstreamcli finds the metadata invalid"
    # desktop-file-validate 0.26 (Debian 12) predates SingleMainWindow, a key of the Desktop
    # Entry format 1.5: its one complaint about that key is no fault of the entry.
    local out
    out=$(desktop-file-validate "$desktop" 2>&1 | grep -v 'key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' || true)
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    local id
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
    [ "$id.desktop" = "$(basename "$desktop")" ] || fail "AppStream ID $id, desktop entry $(basename "$desktop")"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metadata launches no $id.desktop"
    grep -q '<url type="bugtracker">' "$metainfo" || fail "the metadata has no bug tracker"
    grep -q '<screenshot type="default">' "$metainfo" || fail "the metadata has no screenshot"
    local release
    release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)
    [ "$release" = "${version%%-*}" ] || fail "the newest AppStream release is $release, the package $version"
    for key in 'StartupWMClass=Kestrovane' 'Keywords=' 'GenericName=' 'SingleMainWindow=true'; do
        grep -q "^$key" "$desktop" || fail "the desktop entry lacks $key"
    done
}
