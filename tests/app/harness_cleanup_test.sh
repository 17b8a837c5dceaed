#!/usr/bin/env bash
# An end-to-end script leaves no tmux server and no editor behind, whether
# it passes, fails, or is ended by SIGTERM or SIGINT midway: also a server
# started in a subshell (whose name the script never saw) and an editor held
# with SIGSTOP (which no hang-up reaches) go with it.
# Usage: bash harness_cleanup_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: harness_cleanup_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
harness="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tmux_harness.sh"

# The script under test: two editors of a file whose name holds $token, one
# started in a subshell, the other held with SIGSTOP; then it writes its
# work directory to the file $ready and ends the way $mode says.
cat >"$work/fixture.sh" <<'EOF'
binary="$1" mode="$2" token="$3" ready="$4" harness="$5"
source "$harness"
printf 'text\n' >"$work/$token.txt"
opened="$(start sub "$token.txt" && wait_for '-- READ_MODE --' && echo yes)"
start held "$token.txt"
wait_for '-- READ_MODE --' && [ "$opened" = yes ] && find_latest && kill -STOP "$latest" || exit 3
# From here on no command runs in the foreground: bash takes a ctrl+c that
# comes while a foreground command ends by itself (an mv, a sleep) for
# handled by that command and goes on. The word is written by a builtin in
# one write, and the waits are the wait builtin's, which a signal with a
# trap ends at once.
echo "$work" >"$ready"
case "$mode" in
pass) finish ;;
fail) exit 1 ;;
*) while :; do sleep 0.1 & wait $!; done ;;
esac
EOF

# Processes of the fixture run whose pid is given: its tmux servers and the
# editors of its file.
leftovers() { pgrep -f "ostrel-harness-$1-" ; pgrep -f "$token"; }
none_left() { [ -z "$(leftovers "$1")" ]; }

# MODE STATUS: runs the fixture to its end (by a signal for TERM and INT)
# and checks its status and that nothing of it is left.
check() {
    local mode="$1" expected="$2" pid status fixture_work=""
    token="cleanup-$$-$mode"
    rm -f "$work/ready"
    # Job control: the fixture gets a process group of its own, and SIGINT
    # is not ignored in it, as for a script run from a shell.
    set -m
    bash "$work/fixture.sh" "$binary" "$mode" "$token" "$work/ready" "$harness" >"$work/$mode.log" 2>&1 &
    pid=$!
    set +m
    if poll test -s "$work/ready"; then
        fixture_work="$(cat "$work/ready")"
        case "$mode" in
        TERM) kill -TERM "$pid" ;;
        INT) kill -INT -- "-$pid" ;; # ctrl+c reaches the whole group
        esac
    fi
    wait "$pid"
    status=$?
    [ "$status" = "$expected" ] && [ -n "$fixture_work" ] && poll none_left "$pid" && [ ! -e "$fixture_work" ]
    expect "a script that ends by $mode (status $status) leaves no server, editor or work directory" $?
    # What the check found left is ended here, so that it does not linger.
    leftovers "$pid" | xargs -r kill -KILL 2>/dev/null
    [ -z "$fixture_work" ] || rm -rf "$fixture_work"
}

check pass 0
check fail 1
check TERM 143
check INT 130

finish
