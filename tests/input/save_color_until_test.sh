#!/usr/bin/env bash
# End-to-end checks of the ':' commands ":w", ":color", ":uncolor",
# ":removeuntil" and ":copyuntil" in a tmux pane, with the saved files
# compared byte for byte.
# Usage: bash save_color_until_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: save_color_until_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

# command TEXT: runs the ':' line TEXT (see run_command), opened only once
# the editor is back in read mode: keys typed while the previous command
# still runs are dropped when it ends.
command() {
    wait_for '-- READ_MODE --' >/dev/null
    run_command "${1#:}"
}

printf 'a = b; c\nline two\n' >"$work/doc.txt"
start session doc.txt
wait_for '-- READ_MODE --'
expect "the editor starts in read mode" $?

command ':w'
wait_said 'No changes'
expect ":w without edits says No changes" $?
wait_gone 'No changes'

command ':copyuntil'
wait_said 'Not enough arguments'
expect ":copyuntil alone says Not enough arguments" $?
wait_gone 'Not enough arguments'

command ':removeuntil ab'
wait_said 'Only single character allowed...'
expect ":removeuntil ab is refused" $?
wait_gone 'Only single character allowed...'

command ':removeuntil %'
wait_said 'Not found'
expect ":removeuntil of a missing character says Not found" $?
wait_gone 'Not found'

command ':removeuntil ;'
wait_for '; c'
[ "$(screen | sed -n 2,3p)" = $'; c\nline two' ]
expect ":removeuntil ; removes up to the semicolon" $?

command ':w'
wait_said 'Saved successful'
expect ":w reports the save" $?
[ "$(od -An -c "$work/doc.txt")" = "$(printf '; c\nline two\n' | od -An -c)" ]
expect ":w writes the merged document over the file" $?
[ -z "$(find "$work" -maxdepth 1 -name '.*.oxl')" ]
expect "no hidden file is left after the save" $?
wait_gone 'Saved successful'

command ':w copy.txt'
wait_said 'Saved successful'
cmp -s "$work/copy.txt" "$work/doc.txt"
expect ":w copy.txt writes a new file without asking" $?
wait_gone 'Saved successful'

printf 'other\n' >"$work/copy.txt"
command ':removeuntil \n'
settle
command ':w copy.txt'
wait_for 'File already exist. Override? y/n'
expect ":w to an existing file asks first" $?
keys x
settle && screen | grep -qF 'File already exist. Override? y/n'
expect "other keys leave the question waiting" $?
keys n
wait_gone 'File already exist. Override? y/n'
[ "$(cat "$work/copy.txt")" = other ]
expect "n leaves the existing file alone" $?

# two_coloured: row 3 shows "two" behind a colour escape; two_plain: row 3
# has no red colour escape.
two_coloured() {
    local row
    row="$(screen -e | sed -n 3p)"
    grep -q $'\e\\[[0-9;]*m*two' <<<"$row" && [ "$row" != "$(screen | sed -n 3p)" ]
}
two_plain() { ! grep -q $'\e\\[[0-9;]*31[0-9;]*m' <<<"$(screen -e | sed -n 3p)"; }
command ':color red two'
wait_for '-- READ_MODE --' && poll two_coloured
expect ":color red two colours the match" $?
command ':uncolor two'
wait_for '-- READ_MODE --' && poll two_plain
expect ":uncolor two removes the colouring" $?
command ':color orange two'
wait_said 'Unsupported color'
expect ":color with an unknown colour is refused" $?

finish
