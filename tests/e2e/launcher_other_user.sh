#!/usr/bin/env bash
# The launcher against a second user of the machine (nobody, through setpriv): in a program
# folder that everyone may write, that user planted the log and settings as links to the
# victim's files, and in a runtime folder open to all made the launcher's lock first. The
# launcher still shows its window, keeps its files in the user's own folders, touches neither
# file the links name, and puts its lock where no one else can.
# Usage: launcher_other_user.sh <Kestrovane binary> <kv_wm_close binary> <output folder>
source "$(dirname "$0")/lib.sh"
BIN=$1
TITLE="Kestrovane Version 1.1.31"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: acting as a second user needs root"; exit 0; }
command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"
other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

start_display
chmod 755 "$E2E_TMP" # the other user must reach the shared folders inside
HOME_DIR=$E2E_TMP/home SHARED=$E2E_TMP/shared RUNTIME=$E2E_TMP/shared-runtime
mkdir -p "$HOME_DIR" "$SHARED" "$RUNTIME"
chmod 1777 "$SHARED" "$RUNTIME"
cp "$BIN" "$SHARED/Kestrovane"
printf "victim's notes\n" >"$HOME_DIR/notes.txt"
printf "victim's other file\n" >"$HOME_DIR/other.txt"
other ln -s "$HOME_DIR/notes.txt" "$SHARED/Kestrovane.log"
other ln -s "$HOME_DIR/other.txt" "$SHARED/Kestrovane.sys"
# The lock the launcher would take there, named as it names it, held by a live process of theirs.
base=Kestrovane-$(printf '%s\n%s' "$(readlink -f "$SHARED")" "$HOME_DIR" | sha256sum | cut -c1-32)
setpriv --reuid=65534 --regid=65534 --clear-groups sleep 120 &
SLEEPER=$!
other sh -c "printf '%s\nKestrovane\n%s\n' $SLEEPER '$(hostname)' >'$RUNTIME/$base.lock'"
trap 'rc=$?; set +e; kill $SLEEPER 2>/dev/null; (exit $rc); e2e_cleanup' EXIT

E2E_APP_DIR=$SHARED
HOME=$HOME_DIR XDG_RUNTIME_DIR=$RUNTIME QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANGUAGE= \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:strict_string_checks=0} \
    env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME "$SHARED/Kestrovane" \
    2>>"$E2E_TMP/app.err" &
APP_PID=$!
wait_for_window "$TITLE" >/dev/null
OWN_LOG=$HOME_DIR/.local/state/kestrovane/Kestrovane.log
wait_until 20 sh -c "tr -d '\r' <'$OWN_LOG' 2>/dev/null | grep -q LoadClipsFromFile" ||
    fail "no log in the user's own state folder"

[ "$(cat "$HOME_DIR/notes.txt")" = "victim's notes" ] || fail "the log was written into notes.txt"
[ "$(cat "$HOME_DIR/other.txt")" = "victim's other file" ] || fail "other.txt was replaced"
[ -L "$SHARED/Kestrovane.log" ] && [ -L "$SHARED/Kestrovane.sys" ] ||
    fail "the launcher wrote into the shared program folder"
left=$(cd "$SHARED" && ls -A | sort | tr '\n' ' ')
[ "$left" = "Kestrovane Kestrovane.log Kestrovane.sys " ] ||
    fail "the launcher left files in the shared program folder: $left"
[ "$(ls -A "$RUNTIME")" = "$base.lock" ] || fail "the launcher used the shared runtime folder"
ls "$HOME_DIR/.cache/Kestrovane/$base.lock" >/dev/null 2>&1 ||
    fail "no lock in the user's private folder: $(ls -la "$HOME_DIR/.cache/Kestrovane" 2>&1)"
echo "PASS"
