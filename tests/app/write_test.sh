#!/usr/bin/env bash
# End-to-end checks of typing in write mode and of the keys that start it:
# 'i', 'a', 'A', 'O', 'o' put the typed text in the right place, Esc ends
# typing (also inside one burst of keys), backspace and ctrl+w delete before
# the cursor, a line opened by 'o' loses its copied indentation when nothing
# was typed, a long paste arrives whole and is undone in one step.
# Usage: bash write_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: write_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

# open NAME FILE: the editor on the file, once it shows read mode.
open() { start "$@"; wait_for '-- READ_MODE --'; }
# The file's rows start at the screen's row 2, below the top window.

# quit NAME: back to read mode, then ctrl+x, y; true on a clean exit.
quit() { keys Escape; quit_editor "$1"; }

printf 'alpha line\n    bravo line\ncharlie\n' >"$work/text.txt"

# ---- 'i': the mode text, typing at the cursor, Esc inside the burst.
open i text.txt
keys i
wait_for '-- WRITE_MODE --'
expect "i enters write mode" $?
keys -l 'XY'
wait_screen 2p 'XYalpha line' "1 2"
expect "i types at the cursor, the cursor after the text" $?
keys -l 'Z'
keys Escape
wait_for '-- READ_MODE --' && wait_rows 2p 'XYZalpha line'
expect "Esc leaves write mode after typing" $?
keys i
keys -l 'Q'
keys Escape
wait_rows 2p 'XYZQalpha line' && wait_for '-- READ_MODE --'
expect "keys and Esc arriving in one burst: text typed, then read mode" $?
quit i
expect "quit after typing with status 0" $?

# ---- 'a' and 'A'.
open a text.txt
keys a
keys -l '1'
keys Escape
wait_rows 2p 'a1lpha line'
expect "a types after the cursor's character" $?
keys A
keys -l '!'
keys Escape
wait_rows 2p 'a1lpha line!'
expect "A types at the line end" $?
quit a
expect "quit after a and A" $?

# ---- 'o' and 'O': the new line, its copied indentation kept or dropped
# (a line opened below "alpha line" is indented like the line after it).
open o text.txt
keys o
wait_for '-- WRITE_MODE --'
wait_screen 2,5p $'alpha line\n\n    bravo line\ncharlie' "2 4"
expect "o opens an indented line below, the cursor after the indentation" $?
keys Escape
wait_for '-- READ_MODE --'
wait_rows 2,5p $'alpha line\n\n    bravo line\ncharlie' && [ "$(screen | sed -n 3p)" = "" ]
expect "o then Esc leaves an empty line without indentation" $?
quit o
expect "quit after o" $?
open o2 text.txt
keys o
wait_for '-- WRITE_MODE --'
keys -l 'x'
keys Escape
wait_rows 2,5p $'alpha line\n    x\n    bravo line\ncharlie'
expect "o then typing keeps the copied indentation" $?
keys Up
settle
keys O
wait_for '-- WRITE_MODE --'
keys -l 'top'
keys Escape
wait_rows 2,4p $'top\nalpha line\n    x'
expect "O opens a line above" $?
quit o2
expect "quit after o and O" $?

# ---- Backspace and ctrl+w.
open bs text.txt
keys A
wait_for '-- WRITE_MODE --'
keys BSpace
wait_rows 2p 'alpha lin'
expect "backspace deletes the character before the cursor" $?
keys C-w
wait_rows 2p 'alpha'
expect "ctrl+w deletes the word before the cursor" $?
keys Escape
wait_for '-- READ_MODE --'
keys Down
settle
keys i
wait_for '-- WRITE_MODE --'
# The cursor may stand after the indentation: go to column 0 first.
keys Left Left Left Left Left Left
settle
keys BSpace
wait_rows 2,3p $'alpha     bravo line\ncharlie'
expect "backspace at column 0 joins the line with the one above" $?
keys -l 'ab'
keys BSpace
keys -l 'c'
wait_rows 2p 'alpha ac    bravo line'
expect "typing, backspace, typing in quick succession" $?
quit bs
expect "quit after backspaces with status 0" $?

# ---- Backspace on the top row of a frame that does not start the file:
# the frame moves half a window up and the newline before the row goes.
seq -f 'line%g' 1 100 >"$work/numbers.txt"
open top numbers.txt
keys G
wait_for 'line100'
settle
for ((i = 0; i < 40; i++)); do
    [ "$(cursor)" = "1 0" ] && break
    keys Up
    keys 0
    settle
done
[ "$(cursor)" = "1 0" ] && [ "$(rows 2p)" != line1 ]
expect "the cursor stands on the top row of a frame below the file start" $?
top="$(rows 2p)"
above="line$((${top#line} - 1))"
keys i
wait_for '-- WRITE_MODE --'
keys BSpace
joined_below_top() { shows "$above$top" && [ "$(cursor | cut -d' ' -f1)" -gt 1 ]; }
wait_final joined_below_top
expect "backspace on the top row scrolls up and joins the row with the one above" $?
quit top
expect "quit after the top-row backspace" $?

# ---- A paste of 2500 characters arrives whole and is one undo step.
open paste text.txt
keys i
wait_for '-- WRITE_MODE --'
paste="$(head -c 2500 /dev/zero | tr '\0' 'q')"
tmux -L "$socket" set-buffer -- "$paste"
tmux -L "$socket" paste-buffer
keys Escape
wait_for '-- READ_MODE --'
# shown_qs: how many q the text rows show.
shown_qs() { screen | sed -n '2,28p' | tr -cd 'q' | wc -c; }
at_least_qs() { [ "$(shown_qs)" -ge "$1" ]; }
wait_final at_least_qs 2500 && [ "$(shown_qs)" -eq 2500 ]
expect "a paste of 2500 characters is typed whole" $?
keys u
wait_rows 2p 'alpha line' && [ "$(shown_qs)" -eq 0 ]
expect "u undoes the whole paste at once" $?
quit paste
expect "quit after a paste with status 0" $?

finish
