#!/usr/bin/env bash
# What a packager's install gives every user: cmake --install into a prefix that the user
# cannot write (a scratch one, owned by root as /usr is), then the launcher started through
# bin/kestrovane as a second user (nobody, through setpriv) on a private X server. It answers
# "hi", keeps its log, settings and clips in that user's XDG folders (the clips copied from the
# install's share folder; folders 0700, files 0600), writes nothing into the prefix, and its
# window carries the WM_CLASS of the desktop entry's StartupWMClass and an icon.
# Usage: cmake_install_other_user.sh <build folder> <kv_wm_close binary>
source "$(dirname "$0")/../e2e/lib.sh"
BUILD=$1 WM_CLOSE=$2
TITLE="Kestrovane Version $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: acting as a second user needs root"; exit 0; }
command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"
USER_ID=65534
as_user() { setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups "$@"; }

chmod 755 "$E2E_TMP"
PREFIX=$E2E_TMP/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$E2E_TMP/install.log" 2>&1 ||
    { cat "$E2E_TMP/install.log" >&2; fail "cmake --install failed"; }
as_user test -w "$PREFIX/lib/kestrovane" && fail "the test user may write the prefix"
before=$(cd "$PREFIX" && find . | sort)

start_display
HOME_DIR=$E2E_TMP/user
mkdir -p "$HOME_DIR" "$E2E_TMP/user-runtime"
chown $USER_ID:$USER_ID "$HOME_DIR" "$E2E_TMP/user-runtime"
chmod 700 "$E2E_TMP/user-runtime"
E2E_APP_DIR=$HOME_DIR/.local/state/kestrovane # where lib.sh reads the log
CONFIG=$HOME_DIR/.config/kestrovane
(cd / && as_user env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
    HOME="$HOME_DIR" XDG_RUNTIME_DIR="$E2E_TMP/user-runtime" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 LANGUAGE= ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:strict_string_checks=0} \
    "$PREFIX/bin/kestrovane" 2>>"$E2E_TMP/app.err") &
APP_PID=$!
win=$(wait_for_window "$TITLE")
wait_log "LoadClipsFromFile"
log_has "App Path: $CONFIG/" || fail "the launcher does not name the user's folder: $(log_text | head -n3)"
cmp -s "$PREFIX/share/kestrovane/Kestrovane.clip" "$CONFIG/Kestrovane.clip" ||
    fail "the first start did not copy the sample clips file to $CONFIG"

note "the window: WM_CLASS and icon"
wm_class=$(xprop -id "$win" WM_CLASS)
startup=$(sed -n 's/^StartupWMClass=//p' "$PREFIX/share/applications/org.example.kestrovane.desktop")
[ "$wm_class" = "WM_CLASS(STRING) = \"kestrovane\", \"$startup\"" ] ||
    fail "WM_CLASS is $wm_class, the desktop entry's StartupWMClass $startup"
icons=$(xprop -id "$win" _NET_WM_ICON)
grep -q "Icon (48 x 48)" <<<"$icons" || fail "the window has no 48 x 48 icon: ${icons:0:200}"

answers_hi "$win"
# Closed as the window manager closes it: the settings are saved.
"$WM_CLOSE" "$win" || fail "could not send WM_DELETE_WINDOW"
wait_app_exit 20
[ "$APP_RC" -eq 0 ] || fail "the launcher ended with status $APP_RC"

note "the user's folders and the prefix"
[ -f "$CONFIG/Kestrovane.sys" ] || fail "no settings in $CONFIG"
grep -q '^width=' "$CONFIG/Kestrovane.sys" || fail "the settings hold no window width"
modes=$(cd "$HOME_DIR" && stat -c '%a %U %n' .config .config/kestrovane .local .local/state \
    .local/state/kestrovane .config/kestrovane/Kestrovane.sys .config/kestrovane/Kestrovane.clip \
    .local/state/kestrovane/Kestrovane.log | tr '\n' ';')
[ "$modes" = "700 nobody .config;700 nobody .config/kestrovane;700 nobody .local;700 nobody .local/state;700 nobody .local/state/kestrovane;600 nobody .config/kestrovane/Kestrovane.sys;600 nobody .config/kestrovane/Kestrovane.clip;600 nobody .local/state/kestrovane/Kestrovane.log;" ] ||
    fail "modes and owners: $modes"
[ "$(cd "$PREFIX" && find . | sort)" = "$before" ] || fail "the launcher wrote into the prefix"
echo "PASS"
