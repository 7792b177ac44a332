# Shared by the benchmark scripts that need an X server (sourced): a temporary folder ($tmp), the
# clean-up of the program ($app_pid) and server ($xvfb_pid) it started, wait_until, start_xvfb.

tmp=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  local pid
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# wait_until <seconds> <command...>: polls every 0.1 s.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# A private X server on a free display number (the server picks it with -displayfd), named in
# $display. Servers that start at the same moment can race for one number; the loser exits, so it
# is started again. -noreset: a server that resets when its last client leaves refuses the next
# one for a moment.
start_xvfb() {
  local attempt
  for attempt in 1 2 3 4 5; do
    : >"$tmp/display"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$tmp/display" 2>"$tmp/xvfb.log" &
    xvfb_pid=$!
    if wait_until 20 grep -q '^[0-9][0-9]*$' "$tmp/display"; then
      sleep 0.3
      if kill -0 "$xvfb_pid" 2>/dev/null; then
        display=:$(head -n1 "$tmp/display")
        return 0
      fi
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    sleep "0.$((RANDOM % 9 + 1))"
  done
  echo "Xvfb did not start: $(tail -n1 "$tmp/xvfb.log")" >&2
  return 1
}
