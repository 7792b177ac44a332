# wait_until for scripts (sourced; bash).

# wait_until <seconds> <command...>: runs the command every 0.1 s until it succeeds; false when
# time runs out. The command's output is dropped.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}
