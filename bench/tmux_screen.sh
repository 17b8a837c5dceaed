# Helpers of the benchmarks that drive the editor in tmux, sourced by them.
# They act on the tmux server named by $socket, set by the script.

# now: microseconds since the epoch.
now() { local t="$EPOCHREALTIME"; echo "${t/./}"; }
screen() { tmux -L "$socket" capture-pane -p 2>/dev/null; }
keys() { tmux -L "$socket" send-keys "$@"; }
# shows TEXT: the screen shows TEXT.
shows() { screen | grep -qF -- "$1"; }
# fail_with_screen MESSAGE: ends the script with MESSAGE and the screen.
fail_with_screen() {
    echo "$1; the screen:" >&2
    screen | sed 's/^/  | /' >&2
    exit 1
}
# poll_until SECONDS COMMAND...: true once the command holds.
poll_until() {
    local deadline=$(($(now) + $1 * 1000000))
    shift
    until "$@"; do
        [ "$(now)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}
