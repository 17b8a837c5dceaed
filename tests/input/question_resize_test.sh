#!/usr/bin/env bash
# A question of the ':' line ("File already exist. Override? y/n") stays on
# the screen when the terminal is resized while it waits for its answer,
# and the answer then does what it says: 'n' keeps the other file, 'y'
# writes over it.
# Usage: bash question_resize_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: question_resize_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

printf 'text of the document\n' >"$work/doc.txt"
printf 'text of another file\n' >"$work/other.txt"
question='File already exist. Override? y/n'

# asked_at WIDTH HEIGHT: the pane has that size, the document is drawn in
# it and the question is on its last row.
asked_at() {
    [ "$(tmux -L "$socket" display-message -p '#{pane_width} #{pane_height}')" = "$1 $2" ] &&
        [ "$(row 2)" = 'text of the document' ] && bottom_starts "$question"
}
# asked_after_resize WIDTH HEIGHT: ':w other.txt' asks the question, then
# the terminal takes the size, and the question is still shown.
asked_after_resize() {
    settle && run_command 'w other.txt' && wait_bottom "$question" || return 1
    tmux -L "$socket" resize-window -x "$1" -y "$2"
    wait_final asked_at "$1" "$2"
}

start question doc.txt
wait_bottom '-- READ_MODE --'
asked_after_resize 80 20
expect "the question is drawn again after a resize" $?
keys n
wait_bottom '-- READ_MODE --' && [ "$(cat "$work/other.txt")" = 'text of another file' ]
expect "'n' keeps the other file" $?
asked_after_resize 100 30
expect "the question is drawn again after a second resize" $?
keys y
wait_said 'Saved successful' && cmp -s "$work/doc.txt" "$work/other.txt"
expect "'y' writes the document over the other file" $?
quit_editor question
expect "the run ends normally" $?

finish
