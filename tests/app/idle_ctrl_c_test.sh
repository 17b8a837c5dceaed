#!/usr/bin/env bash
# ctrl+c typed while the editor waits for a key changes nothing: a scripted
# session is run twice, once plain and once with ctrl+c sent at 20 random
# idle moments; both save the same file.
# Usage: bash idle_ctrl_c_test.sh PATH_TO_OSTREL_BINARY [SEED]
set -u
binary="${1:?usage: idle_ctrl_c_test.sh PATH_TO_OSTREL_BINARY [SEED]}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
patience=20

seed="${2:-$(date +%s)}"
RANDOM=$seed
echo "seed $seed"

for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$work/base.txt"

# The session, one command per entry: keys for tmux, "text:..." typed
# literally, "line:X:..." an input line opened with X, typed, shown, then
# Enter alone.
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

# Waits until the screen stops changing: the editor waits for a key.
settle() {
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
        ;;
    *)
        local k
        for k in $command; do
            keys "$k"
            sleep 0.1
        done
        ;;
    esac
}

# run_session NAME CTRL_C_COUNT: the session on a fresh copy, ctrl+c sent
# at that many random idle moments, then ":w NAME.out".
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
        settle
        local c
        for ((c = 0; c < ctrl[i]; c++)); do
            keys C-c
            settle
        done
        [ "$i" -lt "${#session[@]}" ] && run_command "${session[i]}"
    done
    settle
    keys Escape
    wait_for '-- READ_MODE --'
    run_command "line:::w $work/$name.out"
    wait_bottom 'Saved successful' || return 1
    # Keys typed while the message is shown are dropped.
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

finish
