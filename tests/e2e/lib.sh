# Shared by the end-to-end scripts (sourced). Each script gets its own temporary folder, its own
# X server (unless KV_E2E_DISPLAY names one to use) and a copy of the program in that folder,
# since the launcher keeps its files beside its executable. Everything is removed on exit.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kv-e2e.XXXXXX")
APP_PID=

e2e_cleanup() {
    local rc=$?
    trap '' PIPE # a closed output must not stop the clean-up half way
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    xvfb_stop
    if [ "$rc" -ne 0 ] && [ -n "${E2E_APP_DIR:-}" ]; then
        echo "---- files of the failed run in $E2E_APP_DIR:" >&2
        ls -la "$E2E_APP_DIR" >&2 || true
        for f in "$E2E_APP_DIR"/Kestrovane.log "$E2E_APP_DIR"/Kestrovane.sys "$E2E_TMP"/app.err \
            "$E2E_TMP"/xvfb.log; do
            [ -f "$f" ] && { echo "---- $f" >&2; tr -d '\r' <"$f" | tail -40 >&2; }
        done
    fi
    rm -rf "$E2E_TMP"
    exit "$rc"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

note() { echo "# $*"; }

# The test's X server (tests/support/xvfb.sh), or the one KV_E2E_DISPLAY names, as DISPLAY.
start_display() {
    if [ -n "${KV_E2E_DISPLAY:-}" ]; then
        export DISPLAY=$KV_E2E_DISPLAY
        return
    fi
    xvfb_start "$E2E_TMP" || fail "Xvfb did not start"
    export DISPLAY=$XVFB_DISPLAY
    note "X server on $DISPLAY"
}

# prepare_app <binary>: copies the program into a fresh folder ($E2E_APP_DIR) and gives it a
# private home, so that nothing of the user's own settings is read or written.
prepare_app() {
    E2E_APP_DIR=$E2E_TMP/app
    mkdir -p "$E2E_APP_DIR" "$E2E_TMP/home" "$E2E_TMP/runtime"
    chmod 700 "$E2E_TMP/runtime"
    cp "$1" "$E2E_APP_DIR/"
    E2E_APP=$E2E_APP_DIR/$(basename "$1")
}

# start_app: starts the copied program on the test's display. In a sanitizer build the
# program runs without strict_string_checks: libxkbcommon-x11, which Qt's X11 plugin calls at
# start-up, strndup()s reply strings that carry no terminating NUL (bounded and correct, but
# reported in that mode).
start_app() {
    local asan=${ASAN_OPTIONS:-}
    [ -z "$asan" ] || asan=$asan:strict_string_checks=0
    # The session bus only where the test made a private one: the user's own would answer for
    # the desktop's portal.
    HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/home/.config XDG_RUNTIME_DIR=$E2E_TMP/runtime \
        XDG_DATA_HOME=$E2E_TMP/home/.local/share XDG_STATE_HOME=$E2E_TMP/home/.local/state \
        QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANGUAGE= ASAN_OPTIONS=$asan \
        DBUS_SESSION_BUS_ADDRESS=${KV_PRIVATE_BUS:+${DBUS_SESSION_BUS_ADDRESS:-}} \
        "$E2E_APP" 2>>"$E2E_TMP/app.err" &
    APP_PID=$!
}

# app_running: the program has not ended (an ended child stays a zombie until it is waited for,
# so kill -0 alone would still find it).
app_running() {
    [ -n "$APP_PID" ] || return 1
    local state
    state=$(sed 's/.*) //' "/proc/$APP_PID/stat" 2>/dev/null | cut -c1) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# wait_for_window <title> [seconds]: prints the id of the visible window whose title is exactly
# <title>, waiting 30 s for it unless told otherwise.
wait_for_window() {
    local title=$1 id status=0
    id=$(xvfb_wait_window "${2:-30}" name "^$(xvfb_quote "$title")" app_running) || status=$?
    case $status in
        0) ;;
        2) fail "the program ended before its window appeared" ;;
        *) fail "no window titled \"$title\"" ;;
    esac
    local name
    name=$(xdotool getwindowname "$id")
    [ "$name" = "$title" ] || fail "window title is \"$name\", expected \"$title\""
    echo "$id"
}

# enter_through_wizard <window id> [check command]: Enter on each of setup's five pages, then
# Enter once a second until the finish page ends the program (60 s at most); the check, when
# given, runs before each of those presses.
enter_through_wizard() {
    local check=${2:-}
    focus_window "$1"
    for _ in 1 2 3 4 5; do
        xdotool key --clearmodifiers Return
        sleep 0.5
    done
    local end=$((SECONDS + 60))
    while app_running; do
        [ "$SECONDS" -lt "$end" ] || fail "the finish page never accepted Enter"
        [ -z "$check" ] || "$check"
        sleep 1
        xdotool key --clearmodifiers Return 2>/dev/null || true
    done
}

# wait_app_exit <seconds>: waits for the program to end; its exit status goes to APP_RC.
# (Not in a subshell: only the shell that started the program can collect its status.)
wait_app_exit() {
    local end=$((SECONDS + $1))
    while app_running; do
        [ "$SECONDS" -lt "$end" ] || fail "the program did not end"
        sleep 0.1
    done
    APP_RC=0
    wait "$APP_PID" || APP_RC=$?
    APP_PID=
}

# The activity log without its CR LF line ends.
log_text() { tr -d '\r' <"$E2E_APP_DIR/Kestrovane.log" 2>/dev/null; }

# log_has <text>: a line of the log ends with the text (after its timestamp and level word).
log_has() { log_text | grep -F -- "$1" >/dev/null; }

# wait_log <text>: waits until a log line holds the text.
wait_log() { wait_until 20 log_has "$1" || fail "no log line with \"$1\""; }

# ini_value <file> <section> <key>: prints the key's value (first match, CR removed).
ini_value() {
    tr -d '\r' <"$1" | awk -v s="[$2]" -v k="$3" '
        /^\[/ { insec = ($0 == s); next }
        insec { split($0, kv, "="); if (kv[1] == k) { sub(/^[^=]*=/, ""); print; exit } }'
}

# screenshot <window id> <output folder>: the window as PNG, into $KV_SCREENSHOT_DIR when set.
screenshot() {
    local dir=${KV_SCREENSHOT_DIR:-$2}
    if ! command -v import >/dev/null; then
        note "no screenshot: ImageMagick's import is missing"
        return 0
    fi
    mkdir -p "$dir"
    import -window "$1" "$dir/kestrovane.png"
    note "screenshot: $dir/kestrovane.png"
}

# Focus for keyboard input without a window manager: the pointer over the window and the
# X input focus on it.
focus_window() {
    xdotool mousemove --window "$1" 200 200
    xdotool windowfocus "$1"
    sleep 0.3
}

# answers_hi <window>: types "hi" and Enter into the launcher's console and waits for its reply,
# read from the console through the clipboard.
answers_hi() {
    focus_window "$1"
    xdotool type --delay 20 hi
    xdotool key Return
    wait_log " - Info: ExecuteCommand: hi"
    xdotool key ctrl+a ctrl+c
    console_has_reply() {
        timeout 5 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' | grep -qx "Hello there!"
    }
    wait_until 10 console_has_reply || fail "no reply to \"hi\" in the console"
}
