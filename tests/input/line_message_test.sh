#!/usr/bin/env bash
# End-to-end checks of the keys typed around the message an input line
# ends with: the keys that came while the line's work ran (typed with its
# Enter) are dropped, a key typed while the message shows ends the message
# and acts, and so do the keys after it. Keys go one at a time, 80 ms apart,
# as a user types.
# Usage: bash line_message_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: line_message_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

# typed KEYS...: each key on its own, 80 ms apart.
typed() {
    local key
    for key in "$@"; do
        keys "$key"
        sleep 0.08
    done
}
# save_then_wait SECONDS [KEYS...]: ':w' Enter, KEYS sent along with the
# Enter, then a wait of SECONDS once "Saved successful" shows (the caller
# types on while it shows: keys typed before it, while the save still ran,
# are dropped).
save_then_wait() {
    settle && keys : && wait_line_open ':' && keys w && wait_bottom ':w' || return 1
    keys Enter "${@:2}"
    wait_said 'Saved successful' && sleep "$1"
}

printf 'line one\nline two\n' >"$work/doc.txt"
start doc doc.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --' && keys -l Z && wait_rows 2p 'Zline one' && keys Escape
wait_for '-- READ_MODE --' && settle

# ---- ':w' Enter; 0.3 s into 'Saved successful', 'i Y' Esc is typed: Y is
# text.
save_then_wait 0.3
typed i Y Escape
wait_rows 2p 'ZYline one' && settle && cmp "$work/doc.txt" <(printf 'Zline one\nline two\n')
expect "'i Y' typed while 'Saved successful' shows: Y goes in" $?

# ---- ':w' Enter with x x sent along; 0.1 s into its message ':w x.txt'
# Enter is typed: the x's are dropped, the new line opens and saves.
save_then_wait 0.1 x x
typed : w Space x . t x t Enter
wait_said 'Saved successful' && poll test -f "$work/x.txt" && settle &&
    cmp "$work/x.txt" <(printf 'ZYline one\nline two\n') && cmp "$work/doc.txt" "$work/x.txt"
expect "':w x.txt' typed while 'Saved successful' shows saves x.txt; the keys sent with the first Enter were dropped" $?

# ---- '/' with no hit; while "Nothing was found..." shows, i X is typed:
# write mode, and X goes in at the cursor.
settle
keys /
wait_line_open '/'
keys -l zzz
wait_bottom '/zzz'
keys Enter
wait_said 'Nothing was found...'
typed i X Escape
wait_rows 2p 'ZYXline one'
expect "i X typed while 'Nothing was found...' shows: X goes in" $?

# ---- ctrl+x typed while "Saved successful" shows opens the quit prompt.
save_then_wait 0.1
keys C-x
wait_for 'Quit: y/n' && keys y && [ "$(wait_status doc)" = 0 ] && [ ! -s "$work/doc.err" ] &&
    cmp "$work/doc.txt" <(printf 'ZYXline one\nline two\n')
expect "ctrl+x typed while 'Saved successful' shows quits; the save holds the X" $?

finish
