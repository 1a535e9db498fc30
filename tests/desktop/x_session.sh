# Shared by the tests in real windows: an X server of their own (Xvfb), and
# waits with a generous bound. A bound only stops a test that hangs; no test
# depends on how long anything takes.
#
#   . tests/desktop/x_session.sh      then: start_x_server, wait_until ...
#
# The test sets scratch, its own scratch folder, first.
# shellcheck shell=bash

: "${scratch:?x_session.sh: the test sets scratch, its scratch folder, before it sources this}"

patience=${KESTRAWN_X_PATIENCE:-120}

fail() { echo "$(basename "$0"): FAILED: $*" >&2; exit 1; }

# Starts Xvfb on a display it chooses itself, and sets DISPLAY.
start_x_server() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$scratch/xvfb.log" 2>&1 &
    x_server=$!
    read -r display <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$display"
}

stop_x_server() { [ -z "${x_server:-}" ] || kill "$x_server" 2>/dev/null || true; }

# Runs the command until it succeeds, looking again every tenth of a second.
wait_until() {
    local what=$1
    shift
    local tries=$((patience * 10))
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "gave up waiting for $what"
        sleep 0.1
    done
}

window_exists() { xdotool search --onlyvisible "$@" >/dev/null 2>&1; }
window_gone() { ! window_exists "$@"; }

# Types text into a window as a player would, through the X server's
# keyboard (xterm ignores keys sent to it any other way).
type_into() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    for piece in "$@"; do
        if [ "$piece" = Return ] || [ "$piece" = space ] || [ "$piece" = Shift_L ] || [ "$piece" = Escape ]; then
            xdotool key "$piece"
        else
            xdotool type --delay 30 "$piece"
        fi
    done
}
