#!/usr/bin/env bash
# End-to-end checks of the clipboard, colouring and undo keys in a tmux
# pane: 'y' 'y' and 'p', undo and redo, selection mode ('v' then 'y', 'x',
# 'h', backspace, Esc), 'h' 'h' and "Nothing to paste" / "Nothing to undo".
# A line copied in a file whose window is no longer shown pastes from the
# file that window holds, also after another program removed its name.
# Usage: bash clipboard_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: clipboard_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

# coloured: the screen with its colour escapes.
coloured() { screen -e; }
# read_mode: the bottom bar back to read mode after a message.
read_mode() { wait_for '-- READ_MODE --'; }

original=$'alpha line\nbravo line\ncharlie'
printf 'alpha line\nbravo line\ncharlie\n' >"$work/doc.txt"

# ---- Nothing to paste, nothing to undo, nothing to redo.
start empty doc.txt
read_mode
keys p
wait_said 'Nothing to paste'
expect "'p' with an empty clipboard says so" $?
read_mode
# The three messages share one pause: a second attempt within a second of
# the last one stays silent.
sleep 1.1
keys u
wait_said 'Nothing to undo'
expect "'u' with nothing done says so" $?
read_mode
sleep 1.1
keys C-r
wait_said 'Nothing to redo'
expect "ctrl+r with nothing undone says so" $?
wait_rows 2,4p "$original"
expect "the document is unchanged" $?

# ---- 'y' 'y' on the first line, 'p' puts it below; undo and redo.
start line doc.txt
read_mode
keys y y
wait_said 'Copied line'
expect "'y' 'y' reports the copied line" $?
keys p
wait_rows 2,5p $'alpha line\nalpha line\nbravo line\ncharlie'
expect "'p' inserts the copied line below the cursor line" $?
keys u
pasted_nothing() { rows_are 2,4p "$original" && [ -z "$(rows 5p | tr -d ' ')" ]; }
wait_final pasted_nothing
expect "'u' hides the whole pasted line" $?
keys C-r
wait_rows 2,5p $'alpha line\nalpha line\nbravo line\ncharlie'
expect "ctrl+r shows it again" $?

# ---- Selection: 'v', three characters right, 'y', then 'p' elsewhere.
start select doc.txt
read_mode
keys v Right Right Right y
wait_said 'Copied text'
expect "'v' ... 'y' reports the copied text" $?
# The message stays until the next key.
keys Down
keys p
wait_rows 2,4p $'alpha line\nbraalpvo line\ncharlie'
expect "the three characters from the anchor on are pasted at the cursor" $?

# 'v', two right, 'x' cuts; 'p' brings the cut text back.
keys Up 0
keys v Right Right x
wait_said 'Cut text'
expect "'v' ... 'x' reports the cut" $?
wait_rows 2p 'pha line'
expect "the cut characters are gone" $?
keys u
wait_rows 2p 'alpha line'
expect "'u' brings the cut text back" $?

# Backspace removes the selection; Esc leaves without acting.
# The undo put the cursor on the start of the first line.
keys Down v Right Right Right BSpace
wait_rows 3p 'alpvo line'
expect "backspace removes the selection" $?
keys v Right Right Escape
settle && wait_rows 3p 'alpvo line'
expect "Esc leaves the selection without removing anything" $?

# ---- Colour: 'h' 'h' colours the cursor line, 'u' removes the colour.
start colour doc.txt
read_mode
# coloured_as N TEXT: row N, with its colour escapes, reads TEXT;
# differs_from N TEXT: it does not; coloured_row N: row N has colours.
coloured_as() { [ "$(coloured | sed -n "$1p")" = "$2" ]; }
differs_from() { [ "$(coloured | sed -n "$1p")" != "$2" ]; }
coloured_row() { [ "$(coloured | sed -n "$1p")" != "$(screen | sed -n "$1p")" ]; }
plain="$(coloured | sed -n 2p)"
keys h h
line_coloured() { differs_from 2 "$plain" && [ "$(rows 2p)" = 'alpha line' ]; }
wait_final line_coloured
expect "'h' 'h' colours the cursor line" $?
keys u
poll coloured_as 2 "$plain"
expect "'u' takes the colour off again" $?

# 'v', two right, 'h' colours only the selected cells and leaves selection
# mode; Esc afterwards keeps the colour.
keys Down v Right Right h
poll coloured_row 3 && wait_for '-- READ_MODE --'
expect "'v' ... 'h' colours the selection and returns to read mode" $?
keys Escape
settle && coloured_row 3
expect "Esc keeps the colour" $?

# ---- On disk: 'y' 'y', 'p', 'v' ... 'x', then ':w' writes what is shown.
printf 'one\ntwo\nthree\n' >"$work/save.txt"
start save save.txt
read_mode
keys y y
wait_said 'Copied line'
keys p
wait_rows 2,5p $'one\none\ntwo\nthree'
keys 0 v Right x
wait_rows 2,5p $'one\nne\ntwo\nthree'
expect "line pasted, then one character cut" $?
saved_as_shown() { cmp -s "$work/save.txt" <(printf 'one\nne\ntwo\nthree\n'); }
run_command w && wait_said 'Saved successful' && saved_as_shown
expect "':w' saves the pasted and cut text byte for byte" $?

# ---- Removed: 'y' 'y' in pa.txt, ':e pb.txt', pa.txt removed by another
# program, then 'p' in pb.txt pastes the line, and ':w' saves it.
printf 'copied from a\nsecond of a\n' >"$work/pa.txt"
printf 'b one\nb two\n' >"$work/pb.txt"
start removed pa.txt
read_mode
keys y y
wait_said 'Copied line' && settle && run_command 'e pb.txt' && wait_rows 2,3p $'b one\nb two'
expect "removed: the line of pa.txt is copied and pb.txt shown" $?
rm "$work/pa.txt"
settle && keys p
wait_rows 2,4p $'b one\ncopied from a\nb two'
expect "removed: 'p' pastes the line of the file removed meanwhile" $?
run_command w && wait_said 'Saved successful' && cmp -s "$work/pb.txt" <(printf 'b one\ncopied from a\nb two\n')
expect "removed: ':w' saves the pasted line" $?

finish
