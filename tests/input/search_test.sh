#!/usr/bin/env bash
# End-to-end checks of the search line: typing and pasting a search, history
# recall, the first hit, n / N through the hits, ctrl+b on a hit, Esc, the
# messages of a failed search, the hex search line, and ctrl+b after the file
# shrank under an open search line.
# Usage: bash search_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: search_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

printf 'alpha foo\nbeta\ngamma foo\ndelta foo\na(b\n' >"$work/text.txt"

start text text.txt
wait_for '-- READ_MODE --'

keys /
wait_bottom '/'
expect "'/' opens the search line" $?

# ---- The first hit, n, N, keys without a meaning, Esc.
keys -l foo
wait_bottom '/foo'
keys Enter
wait_for '-- SEARCH MODE --' && wait_cursor "1 6"
expect "Enter shows the first hit below the cursor" $?
keys n
wait_for '-- SEARCH DOWN MODE --' && wait_cursor "3 6"
expect "n steps to the next hit" $?
keys N
wait_for '-- SEARCH UP MODE --' && wait_cursor "1 6"
expect "N steps back" $?
keys x j Enter
settle && [ "$(cursor)" = "1 6" ] && bottom | grep -qF -- '-- SEARCH UP MODE --'
expect "other keys change nothing while browsing" $?

# ---- ctrl+b on a hit, more than a second after the line opened.
sleep 1.1
keys C-b
wait_said 'Added breakpoint'
expect "ctrl+b on a hit says Added breakpoint" $?
wait_for '-- SEARCH UP MODE --' && wait_cursor "1 6"
expect "the browse text comes back after the message" $?

keys Escape
wait_gone '-- SEARCH UP MODE --' && wait_for '-- READ_MODE --' && wait_cursor "1 6"
expect "Esc ends browsing on the hit" $?

# ---- A search without a hit.
keys '?'
wait_bottom '?'
keys -l zzz
keys Enter
wait_said 'Nothing was found...'
expect "a missing text says Nothing was found..." $?
wait_gone 'Nothing was found...' && wait_cursor "1 6"
expect "the cursor stays after a failed search" $?

# ---- History: Up recalls the newest search with its own prompt, Esc leaves it.
keys /
wait_bottom '/'
keys Up
wait_bottom '?zzz'
expect "Up recalls the newest search" $?
keys Up
wait_bottom '/foo'
expect "a second Up recalls the one before" $?
keys Escape
wait_for '-- READ_MODE --' && wait_cursor "1 6"
expect "Esc closes the line where the cursor was" $?

# ---- A pattern that does not compile, over a text that holds it.
keys /
wait_bottom '/'
keys -l 'a(b'
wait_bottom '/a(b'
keys Enter
wait_said 'Invalid regex...' && ! wrote 'Nothing was found...'
expect "a pattern that does not compile says Invalid regex..., not Nothing was found..." $?
wait_gone 'Invalid regex...' && wait_cursor "1 6"
expect "the cursor stays after the invalid pattern" $?

# ---- A paste with a line break inside is taken in whole and searched on Enter.
keys /
wait_bottom '/'
keys -l $'del\nta'
wait_bottom '/delta'
settle && bottom | grep -qF '/delta' && [ "$(cursor)" != "4 0" ]
expect "a pasted line break does not start the search" $?
keys Enter
wait_for '-- SEARCH MODE --' && wait_cursor "4 0"
expect "Enter searches the pasted text" $?
keys Escape
wait_for '-- READ_MODE --'

quit_editor text
expect "text search run ends with status 0" $?

# ---- Text typed after a search that found nothing is found by that search
# again, also when another search ran in between.
printf 'hello world\n' >"$work/edit.txt"
start edits edit.txt
wait_for '-- READ_MODE --'
keys /
wait_bottom '/'
keys -l zzz
wait_bottom '/zzz'
keys Enter
wait_said 'Nothing was found...' && wait_gone 'Nothing was found...'
keys i
wait_for '-- WRITE_MODE --'
keys -l zzz
wait_rows 2p 'zzzhello world' >/dev/null
keys Escape
wait_for '-- READ_MODE --'
keys /
wait_bottom '/'
keys -l hello
wait_bottom '/hello'
keys Enter
wait_for '-- SEARCH MODE --'
keys Escape
wait_for '-- READ_MODE --'
keys 0
keys /
wait_bottom '/'
keys -l zzz
wait_bottom '/zzz'
keys Enter
wait_for '-- SEARCH MODE --' && wait_cursor "1 0"
expect "an edit is found by the pattern searched before it" $?
keys Escape
wait_for '-- READ_MODE --'
quit_editor edits
expect "edit search run ends with status 0" $?

# ---- The hex search line.
start hex text.txt --mode=hex
wait_for '-- READ_MODE --'
keys '\'
wait_bottom '\'
expect "the backslash key opens the hex search line" $?
keys -l 0x6761
wait_bottom '\0x6761' && keys Enter
wait_for '-- SEARCH MODE --'
expect "a hex search finds the bytes of ga" $?
keys Escape
wait_for '-- READ_MODE --'
keys '|'
wait_bottom '|'
keys -l 4g
wait_bottom '|4g' && keys Enter
wait_said 'Invalid hex string'
expect "a text that is no hex says Invalid hex string" $?
wait_gone 'Invalid hex string'
quit_editor hex
expect "hex search run ends with status 0" $?

# ---- The file shrinks on disk while the search line is open; a resize
# reloads it (which drops the window's breakpoints past the new end) and
# ctrl+b then adds a breakpoint to the window's list all the same.
for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$work/long.txt"
for i in $(seq 1 5); do printf '    line %d text\n' "$i"; done >"$work/short.txt"
start shrink long.txt
wait_for '-- READ_MODE --'
keys /
wait_bottom '/'
mv "$work/short.txt" "$work/long.txt"
tmux -L "$socket" resize-window -x 90 -y 25
wait_bottom '/'
keys -l 'line 3'
wait_bottom '/line 3'
keys Enter
wait_for '-- SEARCH MODE --'
sleep 1.1
keys C-b
wait_said 'Added breakpoint'
expect "ctrl+b after the file shrank under an open search line adds a breakpoint" $?
wait_for '-- SEARCH UP MODE --'
keys Escape
# The read mode's bar then says that the file was reloaded.
wait_for 'File was modified!' && keys g && wait_cursor "1 0" && keys C-n && wait_cursor "3 4"
expect "the breakpoint added then is in the window's list" $?
quit_editor shrink
expect "the run ends with status 0" $?

finish
