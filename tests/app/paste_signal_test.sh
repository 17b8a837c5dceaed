#!/usr/bin/env bash
# A signal that comes while a large marked paste comes in (tmux paste-buffer
# -p) hands no byte of the paste to the shell. The editor runs from an
# interactive shell on a file of "hello world"; "EDIT-" is typed in write
# mode, then a paste of 200,000 lines 'echo LEAKED_n>>L' (4 MB), and a
# moment after it begins, another program's signal:
#   TERM, HUP  the run ends after the rest of the paste came and went: the
#              shell runs none of it (no file L), and the start that the
#              line on standard error names brings the edit back with none
#              of the paste or all of it, never a part;
#   TSTP       the editor stops once the whole paste is in: the shell runs
#              none of it, and after 'fg' the paste is there whole.
# Usage: bash paste_signal_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: paste_signal_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

# Editors started from a shell run in process groups of their own, which
# the end of the servers does not reach: one that is left is ended here.
editors=()
trap 'kill -KILL "${editors[@]}" 2>/dev/null; end_servers; rm -rf "$work"' EXIT

mkdir -p "$work/store" "$work/home/.ostrel"
printf '{"storage": "%s"}' "$work/store" >"$work/home/.ostrel/ostrelConfig.json"
lines=200000
seq 1 "$lines" | sed 's/.*/echo LEAKED_&>>L/' >"$work/paste"
# The document with none of the paste, and with all of it.
printf 'EDIT-hello world\n' >"$work/none"
{ printf 'EDIT-'; cat "$work/paste"; printf 'hello world\n'; } >"$work/whole"
# A paste of 4 MB takes a while in the sanitizer build.
patience=60

alternate_off() { [ "$(tmux -L "$socket" display-message -p '#{alternate_on}')" = 0 ]; }
gone() { [ ! -d "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
stopped() { grep -q '^State:[[:space:]]*T' "/proc/$1/status" 2>/dev/null; }
look_up_editor() { editor="$(pgrep -x ostrel -s "$(cat "$work/$run.pid")")" && latest="$editor"; }
# shell_has_terminal: the shell holds the screen again and shows its prompt.
shell_has_terminal() { alternate_off && [ "$(screen | grep -v '^$' | tail -n 1)" = 'shell$' ]; }
# nothing_ran SIGNAL: a command typed into the shell now runs, and none of
# the pasted lines ran before it (the shell runs its input in order).
checked() { screen | grep -qx "CHECKED_$1"; }
nothing_ran() {
    keys -l "echo CHECKED_$1" && keys Enter || return 1
    poll checked "$1" || return 1
    if [ -e "$work/L" ]; then
        echo "   the shell ran $(wc -l <"$work/L") pasted lines"
        return 1
    fi
}
# saved_as NAME EXPECTED...: the editor of the run, in read mode, saves its
# document to NAME.saved, which is one of the files EXPECTED. The file is
# looked at, not the message (a shell's pane keeps no record of the output,
# and the message shows for a second only).
saved_is() {
    local name="$1" file
    shift
    for file in "$@"; do
        cmp -s "$work/$name.saved" "$work/$file" && return 0
    done
    return 1
}
saved_as() {
    settle && line_command : "w $work/$1.saved" || return 1
    poll saved_is "$@" && return 0
    echo "   the document holds $(grep -c 'echo LEAKED_' "$work/$1.saved" 2>/dev/null) of the $lines pasted lines"
    return 1
}

for signal in TERM HUP TSTP; do
    name="signal_$signal"
    rm -f "$work/L"
    printf 'hello world\n' >"$work/$name.txt"
    open_shell "$name"
    keys -l "$(printf '%q' "$binary") $name.txt 2>$name.err" && keys Enter
    poll look_up_editor && editors+=("$editor") &&
        wait_bottom '-- READ_MODE --' && settle && keys i && wait_bottom '-- WRITE_MODE --' &&
        keys -l 'EDIT-' && wait_for 'EDIT-hello world' && settle
    expect "$signal: the editor is up, EDIT- typed" $?
    tmux -L "$socket" load-buffer "$work/paste" && tmux -L "$socket" paste-buffer -p
    sleep 0.03
    kill "-$signal" "$editor"
    if [ "$signal" = TSTP ]; then
        poll stopped "$editor" && poll shell_has_terminal && [ "$(screen | grep -c 'Stopped')" = 1 ]
        expect "$signal: the editor stops once" $?
        nothing_ran "$signal"
        expect "$signal: the shell runs none of the paste" $?
        keys -l fg && keys Enter
        wait_bottom '-- WRITE_MODE --' && keys Escape && wait_bottom '-- READ_MODE --' && saved_as "$name" whole
        expect "$signal: after 'fg' the paste is there whole" $?
        continue
    fi
    poll gone "$editor" && poll shell_has_terminal
    expect "$signal: the run ends" $?
    nothing_ran "$signal"
    expect "$signal: the shell runs none of the paste" $?
    words="$(sed -n 's/.*; to get them back, start: ostrel //p' "$work/$name.err")"
    [ -n "$words" ] && eval "set -- $words" && start "${name}_back" "$@" && wait_for 'EDIT-' &&
        saved_as "${name}_back" none whole
    expect "$signal: the stash holds none of the paste or all of it" $?
done

finish
