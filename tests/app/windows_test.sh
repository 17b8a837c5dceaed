#!/usr/bin/env bash
# End-to-end checks of the keys that leave the main window for a while:
# '9' and '8' (next and previous opened file), ':' (command line), '/', '?',
# '\' and '|' (search lines) and ctrl+k (shortcuts window).
# Usage: bash windows_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: windows_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

printf 'alpha line\nbravo line\ncharlie\ndelta charlie\n' >"$work/first.txt"
printf 'second file one\nsecond file two\n' >"$work/second.txt"
first_rows=$'alpha line\nbravo line\ncharlie\ndelta charlie'

# ---- One file: '9' and '8' change nothing.
start one first.txt
wait_for '-- READ_MODE --'
before="$(screen)"
keys 9
settle
keys 8
settle && [ "$(screen)" = "$before" ] && [ "$(cursor)" = "1 0" ]
expect "9 and 8 with a single file change nothing" $?

# ---- ctrl+k: the read-mode shortcuts until a key, which is not used.
keys C-k
wait_for 'at line above'
expect "ctrl+k shows the read-mode shortcuts" $?
keys Down
settle && { screen | grep -qF 'at line above' || screen | grep -qF 'file end'; }
expect "the down arrow keeps the shortcuts window open" $?
keys x
view_ended() {
    hides 'at line above' && rows_and_cursor 2,5p "$first_rows" "1 0" && grep -qF -- '-- READ_MODE --' <<<"$(row 30)"
}
wait_final view_ended
expect "a key ends the shortcuts view and is not used" $?

# ---- ':' left with Esc: read mode, the cursor on its cell.
keys :
wait_line_open :
expect "':' opens the command line in the bottom bar" $?
keys -l 'jum'
wait_bottom ':jum'
keys Escape
wait_cursor "1 0" && wait_for '-- READ_MODE --'
expect "':' left with Esc: cursor back, read mode" $?
keys x
wait_rows 2p 'lpha line'
expect "keys after the command line are read-mode keys again" $?
keys u
wait_rows 2p 'alpha line'

# ---- ':' with a line number: the cursor stays where the command put it.
run_command 3 && wait_cursor "3 0"
expect "':3' leaves the cursor on line 3" $?
run_command 1 && wait_cursor "1 0"
expect "':1' takes the cursor back to line 1" $?

# ---- Search lines: '/' down, '?' up, Esc after browsing keeps the hit.
keys /
wait_line_open /
expect "'/' opens the search line" $?
keys -l charlie
wait_bottom '/charlie' && keys Enter
wait_for '-- SEARCH MODE --'
expect "'/' search reports the hit" $?
keys Escape
wait_for '-- READ_MODE --' && wait_cursor "3 0"
expect "'/' search: the cursor stays on the hit after Esc" $?
keys ?
wait_bottom '?'
keys -l alpha
wait_bottom '?alpha' && keys Enter
wait_for '-- SEARCH MODE --'
keys Escape
wait_for '-- READ_MODE --' && wait_cursor "1 0"
expect "'?' searches upwards" $?
keys / b r
wait_bottom '/br'
keys Escape
wait_for '-- READ_MODE --' && wait_cursor "1 0"
expect "a search line left with Esc puts the cursor back" $?

# Backslash and vertical bar do nothing in text mode.
before="$(screen)"
keys '\' '|'
settle && [ "$(screen)" = "$before" ] && [ "$(cursor)" = "1 0" ]
expect "'\\' and '|' do nothing in text mode" $?

# ---- ':e' of a second file, '9' and '8' between the two.
run_command 'e second.txt'
other_shown() { shows 'second file one' && grep -qF -- '-- READ_MODE --' <<<"$(row 30)" && cursor_is "1 0"; }
wait_final other_shown
expect "':e' shows the other file in read mode" $?
keys 9
wait_for 'alpha line' && ! screen | grep -qF 'second file one'
expect "9 goes back to the first file" $?
keys 9
wait_for 'second file one'
expect "9 again goes to the second file" $?
keys 8
wait_for 'alpha line'
expect "8 goes to the previous file" $?
rm -f "$work/second.txt"
keys 9
settle && screen | grep -qF 'alpha line' && ! screen | grep -qF 'second file one'
expect "9 skips a file that no longer exists" $?
quit_editor one
expect "the run ends with status 0" $?

# ---- Write mode: ctrl+k shows the write-mode list; the key is not typed.
printf 'alpha line\n' >"$work/write.txt"
start write write.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
expect "'i' starts write mode" $?
keys C-k
wait_for 'word backward' && ! screen | grep -qF 'at line above'
expect "ctrl+k in write mode shows the write-mode shortcuts" $?
keys q
writing_on() { hides 'word backward' && shows '-- WRITE_MODE --' && rows_are 2p 'alpha line'; }
wait_final writing_on
expect "the key that ends the view is not typed; write mode goes on" $?
keys Escape
wait_for '-- READ_MODE --'
quit_editor write
expect "write-mode run ends with status 0" $?

# ---- Hex mode: '\' opens the hex search line.
start hex first.txt --mode=hex
wait_for '-- READ_MODE --'
keys '\'
wait_line_open '\'
expect "'\\' opens the hex search line in hex mode" $?
keys Escape
wait_for '-- READ_MODE --'
keys '|'
wait_bottom '|'
expect "'|' opens the upward hex search line" $?
keys Escape
wait_for '-- READ_MODE --'
quit_editor hex
expect "hex run ends with status 0" $?

# ---- A small terminal: no shortcuts window, ctrl+k does nothing.
width=30 height=8 start tiny first.txt
settle
before="$(screen)"
keys C-k
settle && [ "$(screen)" = "$before" ]
expect "ctrl+k on a terminal below 40 x 11 does nothing" $?
[ "$(term_editor tiny)" = 0 ]
expect "the small run ends by SIGTERM" $?

finish
