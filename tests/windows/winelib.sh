# Shared by the Wine end-to-end scripts (sourced, with WINE and WINESERVER set): the helpers of
# tests/e2e/lib.sh, a private Wine prefix and home in the test's folder, wineserver stopped before
# that folder goes, and the ways to the prefix's paths, environment and registry.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
: "${WINE:?}" "${WINESERVER:?}"

export WINEPREFIX=$E2E_TMP/wineprefix WINEDEBUG=-all
# No Mono, Gecko or menu builder (which would mirror every shortcut as a .desktop file).
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/home/.config
export XDG_DATA_HOME=$E2E_TMP/home/.local/share LC_ALL=C.UTF-8
mkdir -p "$HOME"

# Wine's server outlives the programs: stop it before lib.sh removes the prefix.
# (Without errexit: "(exit rc)" that hands the status on would end the trap half way, leaving the
# X server and the folder behind.)
wine_cleanup() {
    local rc=$?
    set +e
    "$WINESERVER" -k >/dev/null 2>&1
    (exit "$rc")
    e2e_cleanup
}
trap wine_cleanup EXIT

# wine_boot: makes the prefix (for the Wine user $USER, who names the profile folder).
wine_boot() {
    note "a fresh Wine prefix"
    "$WINE" wineboot --init >/dev/null 2>&1 || fail "wineboot --init failed"
    "$WINESERVER" --wait || true
}

# wine_start <program.exe> [folder]: starts a Windows program in the folder (its own by default).
wine_start() {
    (cd "${2:-$(dirname "$1")}" && exec "$WINE" "$1" 2>>"$E2E_TMP/app.err") &
    APP_PID=$!
}

# win_path <windows path>: the Unix path of a Windows one in this prefix; winepath_w the reverse.
win_path() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
winepath_w() { "$WINE" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# win_env <name>: a Windows environment variable as Wine's programs see it.
win_env() { "$WINE" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

# reg_value <key> <value name>: a string value as stored (UTF-16 in the export, so every letter
# survives; reg query would print it in the console's code page).
reg_value() {
    local out=$E2E_TMP/reg-export.reg
    # An export that fails is tried again: on a loaded machine one read nothing once, and the
    # next call read the value as written.
    local attempt
    for attempt in 1 2 3; do
        rm -f "$out"
        "$WINE" reg export "$1" "$(winepath_w "$out")" /y >/dev/null 2>&1 && [ -s "$out" ] && break
        [ "$attempt" -lt 3 ] || return 1
        sleep 1
    done
    iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r' |
        awk -v n="\"$2\"=" 'index($0, n) == 1 { print substr($0, length(n) + 1); exit }' |
        sed -e 's/^"//' -e 's/"$//' -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}
reg_has_key() { "$WINE" reg query "$1" >/dev/null 2>&1; }

# setup <arguments...>: setup.exe in $WORK, run there; status in RC, lines in out and err.
setup() {
    set +e
    (cd "$WORK" && "$WINE" "$WORK/setup.exe" "$@" >"$E2E_TMP/out" 2>"$E2E_TMP/err")
    RC=$?
    set -e
    tr -d '\r' <"$E2E_TMP/err" >"$E2E_TMP/err.txt"
}
