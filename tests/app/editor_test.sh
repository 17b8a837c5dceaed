#!/usr/bin/env bash
# End-to-end checks of the whole editor in a tmux pane: start-up draws the
# file and the bars (also of a one-line file), a resize redraws at the new size, the quit prompt
# (ctrl+x) answers only to y/Y/n/N/Esc, a yes ends the run with status 0,
# an empty file the run created is removed, a file changed on disk is
# reported, SIGTERM restores the terminal.
# Usage: bash editor_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: editor_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

# ---- A small file: its lines, the bars, a resize, the prompt, a yes.
printf 'alpha line\nbravo line\ncharlie\n' >"$work/small.txt"
start small small.txt
wait_for '-- READ_MODE --'
expect "read mode shown in the bottom bar" $?
s="$(screen)"
[ "$(sed -n 1p <<<"$s" | tr -s ' ')" = " small.txt" ]
expect "file name in the top bar" $?
[ "$(sed -n 2,4p <<<"$s")" = $'alpha line\nbravo line\ncharlie' ]
expect "first lines of the file on rows 2 to 4" $?
grep -qF '(i) WRITE MODE' <<<"$(sed -n 29p <<<"$s")"
expect "help line above the bottom bar" $?
[ "$(cursor)" = "1 0" ]
expect "cursor on the file's first character" $?

# An unassigned key and Esc change nothing.
keys Tab
keys Escape
settle && [ "$(sed -n 1,30p <<<"$(screen)")" = "$s" ] && [ "$(cursor)" = "1 0" ]
expect "tab and Esc in read mode change nothing" $?

tmux -L "$socket" resize-window -x 70 -y 15
pane_of_15() { [ "$(tmux -L "$socket" display-message -p '#{pane_height}')" = 15 ] && bottom_shows '-- READ_MODE --'; }
wait_final pane_of_15
s="$(screen)"
[ "$(sed -n 2,4p <<<"$s")" = $'alpha line\nbravo line\ncharlie' ] &&
    grep -qF -- '-- READ_MODE --' <<<"$(sed -n 15p <<<"$s")" &&
    grep -qF '(i) WRITE MODE' <<<"$(sed -n 14p <<<"$s")"
expect "resize redraws the file and the bars at the new size" $?
[ "$(cursor)" = "1 0" ]
expect "resize keeps the cursor on its character" $?

keys C-x
wait_for 'Quit: y/n'
expect "ctrl+x shows the quit prompt" $?
screen | grep -qF 'No changes has been made'
expect "the prompt says that nothing changed" $?
keys x z q Enter
settle && screen | grep -qF 'Quit: y/n' && [ ! -f "$work/small.status" ]
expect "other keys leave the prompt waiting" $?
keys n
wait_gone 'Quit: y/n'
expect "n hides the prompt" $?
[ "$(sed -n 2,4p <<<"$(screen)")" = $'alpha line\nbravo line\ncharlie' ] && [ "$(cursor)" = "1 0" ]
expect "after n the text and the cursor are back" $?

keys C-x
wait_for 'Quit: y/n'
keys Escape
wait_gone 'Quit: y/n'
expect "Esc answers the prompt with no" $?

keys C-x
wait_for 'Quit: y/n'
tmux -L "$socket" resize-window -x 90 -y 25
# row_shows N TEXT: screen row N shows the text.
row_shows() { grep -qF -- "$2" <<<"$(row "$1")"; }
poll row_shows 25 '-- READ_MODE --' && wait_for 'Quit: y/n'
expect "resize while the prompt waits redraws at the new size" $?
keys Y
[ "$(wait_status small)" = 0 ]
expect "Y quits with status 0" $?
[ ! -s "$work/small.err" ]
expect "nothing on standard error after a quit" $?
[ "$(cat "$work/small.txt")" = $'alpha line\nbravo line\ncharlie' ]
expect "the file is unchanged" $?

# ---- A file of one short line: every run drawn is shorter than the row,
# which is where a print that reads past its text shows up (the
# AddressSanitizer build, valgrind).
printf 'abc\n' >"$work/abc.txt"
start abc abc.txt
wait_final rows_are 2p abc && wait_for '-- READ_MODE --'
expect "a one-line file is shown" $?
keys C-x
wait_for 'Quit: y/n'
keys y
[ "$(wait_status abc)" = 0 ] && [ ! -s "$work/abc.err" ]
expect "a one-line file quits with status 0 and nothing on standard error" $?

# ---- A file that does not exist: created empty, removed at a quit.
start created new.txt
wait_for '-- READ_MODE --'
[ -f "$work/new.txt" ] && [ ! -s "$work/new.txt" ]
expect "a missing file is created empty while the editor runs" $?
keys C-x
wait_for 'Quit: y/n'
keys y
[ "$(wait_status created)" = 0 ] && [ ! -e "$work/new.txt" ] && [ ! -s "$work/created.err" ]
expect "the empty file the run created is removed at quit" $?

# ---- An empty file that existed before stays.
: >"$work/empty.txt"
start empty empty.txt
wait_for '-- READ_MODE --'
keys C-x
wait_for 'Quit: y/n'
keys y
[ "$(wait_status empty)" = 0 ] && [ -f "$work/empty.txt" ]
expect "an empty file that existed stays after quit" $?

# ---- Hex mode: the hex pane beside the text pane.
start hex small.txt --mode=hex
wait_for '-- READ_MODE --'
# The text pane marks the cursor's character, so its first letter is covered.
screen | grep -qi '61 6c 70 68' && screen | grep -qF 'lpha line bravo line'
expect "hex mode shows the bytes and the text" $?
keys C-x
wait_for 'Quit: y/n'
keys n
wait_gone 'Quit: y/n'
keys C-x
wait_for 'Quit: y/n'
keys y
[ "$(wait_status hex)" = 0 ] && [ ! -s "$work/hex.err" ]
expect "hex mode quits with status 0" $?

# ---- The file changed on disk: without a key the window reopens it,
# shows the new text and says "File was modified!".
printf 'one\ntwo\nthree\n' >"$work/changing.txt"
start reload changing.txt
wait_for '-- READ_MODE --' && settle
mark_output
printf 'rewritten\n' >"$work/changing.txt"
reloaded() { rows_are 2p rewritten && hides 'two'; }
wait_said 'File was modified!' && wait_final reloaded
expect "a file changed on disk is shown again with File was modified!" $?
keys C-x
wait_for 'Quit: y/n'
keys y
[ "$(wait_status reload)" = 0 ] && [ ! -s "$work/reload.err" ]
expect "quit after a reload with status 0" $?

# ---- SIGTERM while a key is awaited: the screen is restored, status 0.
start term small.txt
wait_for '-- READ_MODE --'
pid="$(cat "$work/term.pid")"
# The pane's shell became env, then bash -c, whose child is the editor.
editor="$(pgrep -P "$pid" -x ostrel || true)"
if [ -n "$editor" ]; then
    kill -TERM "$editor"
    [ "$(wait_status term)" = 0 ] && [ ! -s "$work/term.err" ]
    expect "SIGTERM ends the run with status 0" $?
    wait_gone '-- READ_MODE --'
    expect "SIGTERM leaves the editor's screen" $?
else
    fail "editor process not found for SIGTERM"
fi

# ---- Started on a terminal below 40 x 11: no exit window yet, so ctrl+x
# and y do nothing; once the terminal has grown, they quit.
width=30 height=8 start tiny small.txt
settle
keys C-x
settle
keys y
settle && [ ! -f "$work/tiny.status" ]
expect "below the minimum size ctrl+x does nothing" $?
tmux -L "$socket" resize-window -x 100 -y 30
wait_for '-- READ_MODE --'
keys C-x
wait_for 'Quit: y/n'
expect "after growing ctrl+x shows the quit question" $?
keys y
[ "$(wait_status tiny)" = 0 ]
expect "after growing y quits with status 0" $?
finish
