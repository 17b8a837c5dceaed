#!/usr/bin/env bash
# End-to-end checks of the cursor and movement keys on a numbered file: the
# arrows move and scroll at the window's edges, ctrl+d and ctrl+u scroll by
# half a window, 'G' and 'g' reach the file's ends, '$' '0' 'w' 'b' move in
# the line, a bracket key jumps to the partner, 'z' 'z' centres the line.
# Usage: bash movement_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: movement_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

# Lines "row 000 (a[b]c) tail" .. "row 499 ...".
for ((i = 0; i < 500; i++)); do printf 'row %03d (a[b]c) tail\n' "$i"; done >"$work/rows.txt"

start rows rows.txt
wait_for 'row 000' || fail "the file is shown"
home="$(cursor)"
top_row="${home%% *}"
# cursor_row: the screen row of the cursor, relative to the first text row.
cursor_row() { local c; c="$(cursor)"; echo $((${c%% *} - top_row)); }
# line_at_cursor: the number of the row the cursor stands on.
line_at_cursor() { local c; c="$(cursor)"; row $((${c%% *} + 1)) | sed -n 's/.*row \([0-9][0-9][0-9]\).*/\1/p'; }
# at_line N: the cursor stands on "row N"; wait_line N polls until it does.
at_line() { [ "$(line_at_cursor)" = "$1" ]; }
wait_line() { poll at_line "$1"; }

# Arrows: down twice, right three times.
keys Down Down Right Right Right
# at_line_col N C: the cursor stands on "row N" in column C.
at_line_col() { at_line "$1" && [ "$(cursor_col)" -eq "$2" ]; }
wait_final at_line_col 002 $((${home##* } + 3))
expect "down and right arrows move the cursor" $?
keys Up Left
wait_final at_line_col 001 $((${home##* } + 2))
expect "up and left arrows move the cursor back" $?
keys Up Up
wait_line 000
expect "up on the document's first row stays" $?

# Down past the last row of the window scrolls the text by one line.
for ((i = 0; i < 40; i++)); do keys Down; done
wait_for 'row 040'
expect "down at the window's last row scrolls" $?
wait_line 040 && ! screen | grep -q 'row 000 '
expect "the cursor follows onto the line that scrolled in" $?

# ctrl+d and ctrl+u by half a window.
# first_line: the number of the first row shown.
first_line() { screen | sed -n 's/.*row \([0-9][0-9][0-9]\) .*/\1/p' | head -1; }
# scrolled_half FROM: the first row shown is 8 to 16 rows below FROM and
# the cursor stands on a row that is shown.
scrolled_half() {
    local first
    first="$(first_line)" && [ -n "$first" ] && [ -n "$(line_at_cursor)" ] &&
        [ $((10#$first - 10#$1)) -ge 8 ] && [ $((10#$first - 10#$1)) -le 16 ]
}
before="$(first_line)"
keys C-d
wait_final scrolled_half "$before"
expect "ctrl+d scrolls half a window down from row $before" $?
keys C-u C-u C-u C-u C-u C-u C-u
wait_for 'row 000 '
expect "ctrl+u scrolls back to the document start" $?

# G and g.
keys G
wait_line 499 && wait_for 'row 499 '
expect "G goes to the last line" $?
keys g
wait_final at_line_col 000 "${home##* }"
expect "g goes to the document start" $?

# $ 0 w b on "row 000 (a[b]c) tail": columns from the text start.
col0="${home##* }"
keys '$'
wait_cursor "$top_row $((col0 + 19))"
expect "\$ goes to the last character of the line" $?
keys 0
wait_cursor "$top_row $col0"
expect "0 goes to the line start" $?
keys w
wait_cursor "$top_row $((col0 + 4))"
expect "w goes to the next word" $?
keys w
wait_cursor "$top_row $((col0 + 8))"
expect "w stops at punctuation runs" $?

# Bracket jump: on '(' at column 8, ')' jumps to column 14; ']' does nothing.
keys ']'
settle && [ "$(cursor)" = "$top_row $((col0 + 8))" ]
expect "a bracket that is not the partner does nothing" $?
keys ')'
wait_cursor "$top_row $((col0 + 14))"
expect "the partner bracket jumps to the match" $?
keys '('
wait_cursor "$top_row $((col0 + 8))"
expect "and back to the opening bracket" $?

# z z: the cursor line goes to the middle row.
height_rows="$(tmux -L "$socket" display-message -p '#{pane_height}')"
keys G
wait_line 499
keys g
wait_line 000
for ((i = 0; i < 30; i++)); do keys Down; done
wait_line 030
keys z q
settle
line_before="$(cursor_row)"
keys z z
# centred: the cursor stands on row 030, which now stands higher, near the
# middle (during the redraw the cursor passes over other rows and the bar).
centred() {
    local r
    at_line 030 && r="$(cursor_row)" && [ "$r" -lt "$line_before" ] && [ "$r" -gt 5 ]
}
wait_final centred
expect "z z centres the cursor line from row $line_before (pane of $height_rows rows)" $?

quit_editor rows
expect "the editor quits cleanly" $?
finish
