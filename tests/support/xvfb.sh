# A private X server for scripts (sourced; bash): start it on a free display, stop it, find and
# wait for its windows. Used by the end-to-end tests (tests/e2e/lib.sh, and through it the Wine
# and package checks) and by the benchmarks on X (scripts/bench-xvfb.sh). Needs Xvfb, flock and
# xdotool (or, for a server without windows to look for, xdpyinfo).
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

XVFB_PID=
XVFB_DISPLAY=
XVFB_LOG=

# xvfb_start <folder>: starts a private X server on a free display number (the server picks it:
# -displayfd) and returns once that server answers. Sets XVFB_DISPLAY (":N") and XVFB_PID; the
# server's output goes to <folder>/xvfb.log (XVFB_LOG). On failure prints why and returns 1.
# -noreset: a server that resets when its last client leaves refuses whoever connects during the
# reset, and scripts start and end many clients one after another.
xvfb_start() {
    local fdfile=$1/display attempt lock
    XVFB_LOG=$1/xvfb.log
    # Servers that start at the same moment can race for one display number (the loser may even
    # answer a check before it exits): they start one at a time, across every script and checkout
    # on this machine (hence the fixed name).
    exec {lock}>"${TMPDIR:-/tmp}/kv-e2e-xvfb.lock"
    if ! flock -w 120 "$lock"; then
        exec {lock}>&-
        echo "another script kept the X server start lock" >&2
        return 1
    fi
    for attempt in 1 2 3 4 5; do
        : >"$fdfile"
        Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$fdfile" {lock}>&- \
            >"$XVFB_LOG" 2>&1 &
        XVFB_PID=$!
        if wait_until 20 grep -q '^[0-9][0-9]*$' "$fdfile"; then
            XVFB_DISPLAY=:$(head -n1 "$fdfile")
            # Our own server must answer, not one that another script started on that number.
            if wait_until 20 xvfb_answers && kill -0 "$XVFB_PID" 2>/dev/null; then
                sleep 0.2
                if kill -0 "$XVFB_PID" 2>/dev/null; then
                    exec {lock}>&-
                    return 0
                fi
            fi
        fi
        xvfb_stop
        echo "# Xvfb attempt $attempt failed: $(tail -n1 "$XVFB_LOG")" >&2
        sleep "0.$((RANDOM % 9 + 1))"
    done
    exec {lock}>&-
    echo "Xvfb did not start:" >&2
    cat "$XVFB_LOG" >&2
    return 1
}

# xvfb_answers: the server on XVFB_DISPLAY takes a client.
xvfb_answers() {
    if command -v xdotool >/dev/null; then
        DISPLAY=$XVFB_DISPLAY xdotool getdisplaygeometry
    else
        DISPLAY=$XVFB_DISPLAY xdpyinfo
    fi
}

# xvfb_stop: ends the server xvfb_start started, if any (safe to call twice).
xvfb_stop() {
    [ -n "$XVFB_PID" ] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}

# xvfb_quote <text>: the text as an extended regular expression that matches it literally.
xvfb_quote() { printf '%s' "$1" | sed 's/[].[^$*+?(){}|\\]/\\&/g'; }

# xvfb_windows <name|class> <pattern>: the ids of the visible windows on $DISPLAY whose title
# (name) or class matches the extended regular expression, one a line; none is no failure.
xvfb_windows() { xdotool search --onlyvisible "--$1" "$2" 2>/dev/null || true; }

# xvfb_find_window <name|class> <pattern>: prints the id of the first of them; false when there is
# none.
xvfb_find_window() {
    local id
    id=$(xvfb_windows "$1" "$2" | head -n1)
    [ -n "$id" ] && echo "$id"
}

# xvfb_wait_window <seconds> <name|class> <pattern> [guard command...]: xvfb_find_window until it
# finds the window (every 0.1 s). Status 1 when time runs out, 2 as soon as the guard command (say,
# "the program still runs") fails.
xvfb_wait_window() {
    local limit=$1 kind=$2 pattern=$3 id end
    shift 3
    end=$((SECONDS + limit))
    while :; do
        if [ $# -gt 0 ] && ! "$@"; then
            return 2
        fi
        if id=$(xvfb_find_window "$kind" "$pattern"); then
            echo "$id"
            return 0
        fi
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}
