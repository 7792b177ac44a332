# Shared by the benchmark scripts that need an X server (sourced): a temporary folder ($tmp), the
# clean-up of the program ($app_pid) and X server it started, and the X server helpers of
# tests/support/xvfb.sh (xvfb_start "$tmp" names the server in $XVFB_DISPLAY; wait_until).
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"

tmp=$(mktemp -d)
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  xvfb_stop
  rm -rf "$tmp"
}
trap cleanup EXIT
