#!/usr/bin/env bash
# Every way a run is ended keeps its unsaved edits, as a hang-up does. Each
# case types "EDIT-" into a file of "hello world", then:
#
#   term     SIGTERM, SIGQUIT, SIGUSR1 and SIGUSR2 (after a SIGPIPE, which
#            changes nothing): status 0, the terminal restored, one line on
#            standard error and the same line in the log name the signal and
#            the start (--storage, --sessionId) that brings the edit back,
#            and that start shows it;
#   closed   ctrl+z in an interactive shell, then the terminal closed (the
#            shell sends its stopped job SIGHUP, SIGTERM and SIGCONT as it
#            ends): the run ends and the log names the start that brings the
#            edit back;
#   killed   ctrl+z, then 'kill %1' (SIGTERM and SIGCONT while the shell
#            holds the terminal): the run ends within seconds without ever
#            stopping on the terminal or drawing on the shell's screen, with
#            status 0, and the start it names brings the edit back;
#   names    a file named with an escape sequence, and a hang-up: standard
#            error and the log hold the name's control bytes escaped, never
#            raw, and the start they name (a $'...' word) brings the edit
#            back; the editor's screen never shows them raw either, nor does
#            the report of a start that fails.
#   unsynced the file removed during the run, and a hang-up whose document
#            as shown (written beside the stash, as the file is no longer
#            there) is written whole but its folder's sync fails: the line
#            says that whether it reached the disk could not be confirmed.
#
# Usage: bash run_end_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: run_end_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
ostrel="$binary"
source "$(dirname "${BASH_SOURCE[0]}")/faulty.sh"

# Editors started from a shell run in process groups of their own, which
# the end of the servers does not reach: one that failed to end is ended
# here.
editors=()
trap 'kill -KILL "${editors[@]}" 2>/dev/null; end_servers; rm -rf "$work"' EXIT

mkdir -p "$work/store" "$work/home/.ostrel"
printf '{"storage": "%s"}' "$work/store" >"$work/home/.ostrel/ostrelConfig.json"
log="$work/home/.ostrel/ostrel.log"

# typed: the editor of the latest run, once ready, has "EDIT-" typed at the
# start of its file and is back in read mode.
typed() {
    wait_bottom '-- READ_MODE --' && settle && keys i && wait_bottom '-- WRITE_MODE --' || return 1
    keys -l 'EDIT-' && wait_for 'EDIT-hello world' || return 1
    keys Escape && wait_bottom '-- READ_MODE --' && settle
}

# start_in FILE TEXT: the arguments of the start that the last line of FILE
# naming TEXT gives, as shell words.
start_in() {
    grep -F -- "$2" "$1" | tail -n 1 | sed -n 's/.*; to get them back, start: ostrel //p'
}

# back NAME WORDS: a start with the arguments WORDS (shell words) shows the
# edit; the run then quits.
back() {
    local name="$1" words="$2"
    [ -n "$words" ] || { echo "   no start was named"; return 1; }
    eval "set -- $words"
    start "$name" "$@" || return 1
    wait_for 'EDIT-hello world' || return 1
    quit_editor "$name"
}

# expect_of NAME RUN CONDITION-RESULT: as expect; a failure also shows what
# the run RUN left on standard error, and the log.
expect_of() {
    expect "$1" "$3"
    [ "$3" = 0 ] && return 0
    echo "   standard error of $2:"
    sed 's/^/   | /' "$work/$2.err" 2>/dev/null
    echo "   log:"
    sed 's/^/   | /' "$log" 2>/dev/null
}

alternate_off() { [ "$(tmux -L "$socket" display-message -p '#{alternate_on}')" = 0 ]; }
# gone PID: the process has ended (a zombie that nothing reaped yet counts).
gone() { [ ! -d "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

# ---- term
for signal in TERM QUIT USR1 USR2; do
    name="term_$signal"
    printf 'hello world\n' >"$work/$name.txt"
    start "$name" "$name.txt"
    typed
    pid="$(editor_pid "$name")"
    if [ "$signal" = TERM ]; then
        # A write to a pipe that nobody reads any more fails; the signal
        # that comes with it ends nothing.
        kill -PIPE "$pid" && settle && shows 'EDIT-hello world'
        expect "term: SIGPIPE changes nothing" $?
    fi
    kill "-$signal" "$pid"
    status="$(wait_status "$name")"
    line="$(cat "$work/$name.err")"
    [ "$status" = 0 ] && [ "$(wc -l <"$work/$name.err")" = 1 ] &&
        [[ "$line" == "Ostrel: The run was ended (SIG$signal). The unsaved changes of $work/$name.txt are stashed; to get them back, start: ostrel $work/$name.txt --storage=$work/store/ --sessionId="* ]] &&
        [ "$(tail -n 1 "$log")" = "$line" ] && [ "$(cat "$work/$name.txt")" = 'hello world' ]
    expect_of "term: SIG$signal: status 0, and one line on standard error and in the log names the start" "$name" $?
    poll alternate_off
    expect "term: SIG$signal: the terminal is restored" $?
    back "${name}_back" "$(start_in "$work/$name.err" "$work/$name.txt")"
    expect "term: SIG$signal: the start named brings the edit back" $?
done

# suspended NAME: the editor started from the shell NAME on NAME.txt (its
# standard error into NAME.err), the edit typed, then ctrl+z; sets $pid.
suspended() {
    printf 'hello world\n' >"$work/$1.txt"
    open_shell "$1" || return 1
    keys -l "$(printf '%q' "$binary") $1.txt 2>$1.err" && keys Enter || return 1
    typed || return 1
    pid="$(editor_pid "$1")"
    editors+=("$pid")
    keys C-z
    wait_for 'Stopped'
}

# ---- closed
suspended closed
expect "closed: the editor is suspended" $?
stop_tmux
poll gone "$pid" && poll grep -qF "The unsaved changes of $work/closed.txt are stashed" "$log"
expect_of "closed: the run ends, and the log names the start" closed $?
back closed_back "$(start_in "$log" "$work/closed.txt")"
expect "closed: the start named brings the edit back" $?

# ---- killed
suspended killed
expect "killed: the editor is suspended" $?
keys -l 'kill %1' && keys Enter
patience=10 poll gone "$pid"
expect "killed: the run ends within seconds" $? ||
    echo "   editor $pid: $(grep '^State' "/proc/$pid/status" 2>/dev/null)"
# The shell tells how its job ended at its next prompt: "Done" for 0.
keys Enter
wait_for '+  Done' && alternate_off && hides '-- READ_MODE --'
expect "killed: status 0, and the shell's screen is left as it is" $?
[ "$(wc -l <"$work/killed.err")" = 1 ] &&
    grep -qF "Ostrel: The run was ended (SIGTERM). The unsaved changes of $work/killed.txt are stashed; " \
        "$work/killed.err" && [ "$(tail -n 1 "$log")" = "$(cat "$work/killed.err")" ]
expect_of "killed: standard error and the log name the start" killed $?
back killed_back "$(start_in "$work/killed.err" "$work/killed.txt")"
expect "killed: the start named brings the edit back" $?

# ---- names
name=$'ev\e[31mil.txt'
escaped='ev\x1b[31mil.txt'
raw=$'\e\\[31m'
printf 'hello world\n' >"$work/$name"
start names "$name"
typed
kill -HUP "$(editor_pid names)"
[ "$(wait_status names)" = 129 ] && [ "$(wc -l <"$work/names.err")" = 1 ] &&
    [ "$(grep -c "$raw" "$work/names.err")" = 0 ] && [ "$(grep -c "$raw" "$log")" = 0 ] &&
    grep -qF "The unsaved changes of $work/$escaped are stashed; to get them back, start: ostrel \$'$work/$escaped' --storage=" \
        "$work/names.err" && [ "$(tail -n 1 "$log")" = "$(cat "$work/names.err")" ]
expect_of "names: standard error and the log hold the name's escape sequence escaped" names $?
[ "$(grep -c "ev$raw" "$work/names.output")" = 0 ]
expect "names: the screen never shows the escape sequence raw" $?
back names_back "$(start_in "$work/names.err" "$escaped")"
expect "names: the start named brings the edit back" $?
# A start that fails reports the name escaped as well.
mkdir "$work/$name.d"
start names_fail "$name.d"
[ "$(wait_status names_fail)" = 255 ] && [ "$(grep -c "$raw" "$work/names_fail.err")" = 0 ] &&
    grep -qF "$escaped.d" "$work/names_fail.err"
expect_of "names: the report of a failed start holds the name escaped" names_fail $?

# ---- unsynced
# removed_then_hup NAME WRAPPER: the editor through the wrapper on NAME.txt,
# the edit typed, the file removed, then SIGHUP; the run's status.
removed_then_hup() {
    printf 'hello world\n' >"$work/$1.txt"
    binary="$2"
    start "$1" "$1.txt"
    binary="$ostrel"
    typed && rm "$work/$1.txt" && kill -HUP "$(editor_pid "$1")"
    wait_status "$1"
}
# A first run counts the syncs of the store; the folder of the document as
# shown is synced last.
faults="$work/faults"
removed_then_hup unsynced_count "$(faulty count OSTREL_FAULT_DIR="$work/store/" OSTREL_FAULT_CALL=fsync \
    OSTREL_FAULT_LOG="$faults")" >/dev/null
last="$(tail -n 1 "$faults")"
[[ "$last" =~ ^([0-9]+)\ fsync\ $work/store/[0-9a-f]{32}$ ]]
expect_of "unsynced: the folder of the document as shown is synced last" unsynced_count $?
status="$(removed_then_hup unsynced "$(faulty unsynced OSTREL_FAULT_DIR="$work/store/" OSTREL_FAULT_CALL=fsync \
    OSTREL_FAULT_AT="${BASH_REMATCH[1]:-0}")")"
[ "$status" = 129 ] && grep -qE "The unsaved changes of $work/unsynced.txt are stashed; .*: the whole document as shown is in $work/store/[0-9a-f]{32}/as-shown-unsynced.txt, but whether it reached the disk could not be confirmed \(Input/output error\); to get them back" "$work/unsynced.err"
expect_of "unsynced: the line says that the document as shown could not be confirmed on disk" unsynced $?

finish
