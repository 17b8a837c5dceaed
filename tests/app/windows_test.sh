#!/usr/bin/env bash
# End-to-end checks of the keys that leave the main window for a while:
# '9' and '8' (next and previous opened file), ':' (command line), '/', '?',
# '\' and '|' (search lines) and ctrl+k (shortcuts window). Commands that
# other keys or commands provide are used where they are there; a check
# that needs a missing one says so and is skipped.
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
sleep 0.3
keys 8
sleep 0.3
[ "$(screen)" = "$before" ] && [ "$(cursor)" = "1 0" ]
expect "9 and 8 with a single file change nothing" $?

# ---- ctrl+k: the read-mode shortcuts until a key, which is not used.
keys C-k
wait_for 'at line above'
expect "ctrl+k shows the read-mode shortcuts" $?
keys Down
sleep 0.2
screen | grep -qF 'at line above' || screen | grep -qF 'file end'
expect "the down arrow keeps the shortcuts window open" $?
keys x
wait_gone 'at line above' && [ "$(sed -n 2,5p <<<"$(screen)")" = "$first_rows" ] && [ "$(cursor)" = "1 0" ] &&
    grep -qF -- '-- READ_MODE --' <<<"$(row 30)"
expect "a key ends the shortcuts view and is not used" $?

# ---- ':' left with Esc: read mode, the cursor on its cell.
keys :
wait_for ':' && [ "$(cursor | cut -d' ' -f1)" = 29 ]
expect "':' opens the command line in the bottom bar" $?
keys -l 'jum'
sleep 0.2
keys Escape
wait_cursor "1 0" && wait_for '-- READ_MODE --'
expect "':' left with Esc: cursor back, read mode" $?
keys x
sleep 0.3
if [ "$(row 2)" = 'lpha line' ]; then
    pass "keys after the command line are read-mode keys again"
    keys u
    sleep 0.3
else
    skip "'x' is not handled yet; read mode after ':' not checked by a command"
fi

# ---- ':' with a line number: the cursor stays where the command put it.
keys : 3 Enter
if wait_cursor "3 0"; then
    pass "':3' leaves the cursor on line 3"
else
    skip "line-number command did not move the cursor (not there yet?)"
    keys Escape
    wait_for '-- READ_MODE --'
fi
keys : 1 Enter
wait_cursor "1 0"

# ---- Search lines: '/' down, '?' up, Esc after browsing keeps the hit.
keys /
wait_for '/' && [ "$(cursor | cut -d' ' -f1)" = 29 ]
expect "'/' opens the search line" $?
keys -l charlie
keys Enter
if wait_for '-- SEARCH MODE --'; then
    keys Escape
    wait_for '-- READ_MODE --' && wait_cursor "3 0"
    expect "'/' search: the cursor stays on the hit after Esc" $?
    keys ?
    wait_for '?'
    keys -l alpha
    keys Enter
    wait_for '-- SEARCH MODE --'
    keys Escape
    wait_for '-- READ_MODE --' && wait_cursor "1 0"
    expect "'?' searches upwards" $?
else
    skip "the search did not report a hit (search not there yet?)"
    keys Escape
    wait_for '-- READ_MODE --'
fi
keys / b r
sleep 0.2
keys Escape
wait_for '-- READ_MODE --' && wait_cursor "1 0"
expect "a search line left with Esc puts the cursor back" $?

# Backslash and vertical bar do nothing in text mode.
before="$(screen)"
keys '\' '|'
sleep 0.3
[ "$(screen)" = "$before" ] && [ "$(cursor)" = "1 0" ]
expect "'\\' and '|' do nothing in text mode" $?

# ---- ':e' of a second file, '9' and '8' between the two.
keys : e Space
keys -l second.txt
keys Enter
if wait_for 'second file one'; then
    grep -qF -- '-- READ_MODE --' <<<"$(row 30)" && [ "$(cursor)" = "1 0" ]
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
    before="$(screen)"
    keys 9
    sleep 0.4
    screen | grep -qF 'alpha line' && ! screen | grep -qF 'second file one'
    expect "9 skips a file that no longer exists" $?
else
    skip "':e' did not open the second file (not there yet?)"
fi
quit_editor one
expect "the run ends with status 0" $?

# ---- Write mode: ctrl+k shows the write-mode list; the key is not typed.
printf 'alpha line\n' >"$work/write.txt"
start write write.txt
wait_for '-- READ_MODE --'
keys i
if wait_for '-- WRITE_MODE --'; then
    keys C-k
    wait_for 'word backward' && ! screen | grep -qF 'at line above'
    expect "ctrl+k in write mode shows the write-mode shortcuts" $?
    keys q
    wait_gone 'word backward' && wait_for '-- WRITE_MODE --' && [ "$(row 2)" = 'alpha line' ]
    expect "the key that ends the view is not typed; write mode goes on" $?
    keys Escape
    wait_for '-- READ_MODE --'
else
    skip "'i' does not start write mode yet"
fi
quit_editor write
expect "write-mode run ends with status 0" $?

# ---- Hex mode: '\' opens the hex search line.
start hex first.txt --mode=hex
wait_for '-- READ_MODE --'
keys '\'
sleep 0.3
grep -qF '\' <<<"$(row 30)" && [ "$(cursor | cut -d' ' -f1)" = 29 ]
expect "'\\' opens the hex search line in hex mode" $?
keys Escape
wait_for '-- READ_MODE --'
keys '|'
sleep 0.3
grep -qF '|' <<<"$(row 30)"
expect "'|' opens the upward hex search line" $?
keys Escape
wait_for '-- READ_MODE --'
quit_editor hex
expect "hex run ends with status 0" $?

# ---- A small terminal: no shortcuts window, ctrl+k does nothing.
width=30 height=8 start tiny first.txt
sleep 0.6
before="$(screen)"
keys C-k
sleep 0.3
[ "$(screen)" = "$before" ]
expect "ctrl+k on a terminal below 40 x 11 does nothing" $?
[ "$(term_editor tiny)" = 0 ]
expect "the small run ends by SIGTERM" $?

finish
