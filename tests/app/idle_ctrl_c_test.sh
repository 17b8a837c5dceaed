#!/usr/bin/env bash
# ctrl+c typed while the editor waits for a key changes nothing: a scripted
# session is run twice, once plain and once with ctrl+c sent at 20 random
# idle moments; both save the same file. Keys typed ahead of a ctrl+c (while
# a command holds the editor, or the tail of a paste) are all taken.
# Usage: bash idle_ctrl_c_test.sh PATH_TO_OSTREL_BINARY [SEED]
set -u
binary="${1:?usage: idle_ctrl_c_test.sh PATH_TO_OSTREL_BINARY [SEED]}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
patience=20

seed="${2:-$(date +%s)}"
RANDOM=$seed
echo "seed $seed"

for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$work/base.txt"

# The session, one command per entry: keys for tmux (sent in one call),
# "text:..." typed literally, "line:X:..." an input line opened with X,
# typed, shown, then Enter alone.
session=(
    "i" "text:EDIT " "Escape"
    "w" "C-d" "y y" "Down Down" "p"
    "line:/:line 3" "Escape"
    "line:::5"
    "\$" "0" "x" "d d" "u" "G" "g" "b" "w w"
    "A" "text: tail" "Escape"
    "o" "text:new line" "Escape"
    "D" "C-u" "Down" "y y" "G" "p"
)

# quiet: the editor waits for a key (blocked reading the terminal) and the
# screen it drew has stopped changing.
quiet() {
    settle || return 1
    local before after i
    before="$(screen)"
    for ((i = 0; i < patience * 10; i++)); do
        sleep 0.1
        after="$(screen)"
        [ "$after" = "$before" ] && return 0
        before="$after"
    done
    return 1
}

run_command() {
    local command="$1"
    case "$command" in
    text:*)
        keys -l "${command#text:}"
        wait_for "${command#text:}"
        ;;
    line:*)
        local rest="${command#line:}"
        local opener="${rest%%:*}"
        local typed="${rest#*:}"
        keys -l "$opener"
        wait_bottom "$opener"
        keys -l "$typed"
        wait_bottom "$opener$typed"
        keys Enter
        # The line has run once it is gone from the bar; keys typed before
        # the editor is back in read mode would be dropped with the line.
        poll bottom_lacks "$opener$typed"
        ;;
    *)
        # All keys of an entry in one call: the second key of a two-key
        # command ("y y", "d d") sent on its own could reach the editor on a
        # starved machine after its wait for that key had ended.
        local -a entry
        read -ra entry <<<"$command"
        keys "${entry[@]}"
        ;;
    esac
}

# run_session NAME CTRL_C_COUNT: the session on a fresh copy, ctrl+c sent
# at that many random idle moments, then ":w NAME.out".
bottom_lacks() { ! bottom_shows "$1"; }

run_session() {
    local name="$1" count="$2"
    cp "$work/base.txt" "$work/$name.txt"
    start "$name" "$name.txt"
    wait_for '-- READ_MODE --' || return 1
    local -a ctrl=()
    local i
    for ((i = 0; i <= ${#session[@]}; i++)); do ctrl[i]=0; done
    for ((i = 0; i < count; i++)); do
        local at=$((RANDOM % (${#session[@]} + 1)))
        ctrl[at]=$((ctrl[at] + 1))
    done
    for ((i = 0; i <= ${#session[@]}; i++)); do
        quiet
        local c
        for ((c = 0; c < ctrl[i]; c++)); do
            keys C-c
            quiet
        done
        [ "$i" -lt "${#session[@]}" ] && run_command "${session[i]}"
    done
    quiet
    keys Escape
    wait_for '-- READ_MODE --'
    run_command "line:::w $work/$name.out"
    wait_said 'Saved successful' || return 1
    # The session ends once the message is gone.
    wait_bottom '-- READ_MODE --'
}

run_session plain 0
expect "the plain session saves its file" $?
quit_editor plain
expect "the plain session ends normally" $?
run_session interrupted 20
expect "the session with ctrl+c saves its file" $?
! screen | grep -qF 'Interrupted'
expect "no command says it was interrupted" $?
quit_editor interrupted
expect "the session with ctrl+c ends normally" $?
cmp "$work/plain.out" "$work/interrupted.out"
expect "ctrl+c at idle moments changed nothing (seed $seed)" $?

# saves_as NAME EXPECTED: ":w NAME.out" saves a file equal to EXPECTED.
saves_as() {
    run_command "line:::w $work/$1.out"
    wait_said 'Saved successful' && cmp -s "$work/$1.out" "$2" || return 1
    wait_gone 'Saved successful'
}

# ---- Keys typed while a command holds the editor, then ctrl+c: the keys
# stay. "Nothing to redo" holds the editor for a second, Up and ctrl+c
# arrive meanwhile; 'x' then removes the first character of line 1.
printf 'alpha beta\ngamma(delta)\nlast line\n' >"$work/ahead.txt"
printf 'lpha beta\ngamma(delta)\nlast line\n' >"$work/ahead.expected"
start ahead ahead.txt
wait_for '-- READ_MODE --'
home="$(cursor)"
keys Down
wait_cursor "$((${home%% *} + 1)) ${home##* }"
keys C-r
wait_said 'Nothing to redo'
keys Up C-c
wait_gone 'Nothing to redo'
wait_final cursor_is "$home"
expect "Up typed while the editor was held and followed by ctrl+c is kept" $?
keys x
wait_for 'lpha beta'
saves_as ahead "$work/ahead.expected"
expect "x after it removes from line 1" $?
quit_editor ahead
expect "the run with keys typed ahead of ctrl+c ends normally" $?

# ---- ctrl+c right after a paste of 20,000 characters in write mode: the
# whole paste is typed (the terminal would otherwise throw away what the
# editor had not read yet).
printf 'end\n' >"$work/pasted.txt"
{ head -c 20000 /dev/zero | tr '\0' 'q'; printf 'end\n'; } >"$work/pasted.expected"
start pasted pasted.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
head -c 20000 /dev/zero | tr '\0' 'q' >"$work/paste"
tmux -L "$socket" load-buffer "$work/paste"
tmux -L "$socket" paste-buffer
keys C-c
keys Escape
wait_for '-- READ_MODE --'
settle
saves_as pasted "$work/pasted.expected"
expect "ctrl+c after a paste keeps the whole paste" $?
quit_editor pasted
expect "the run with the pasted text ends normally" $?

finish
