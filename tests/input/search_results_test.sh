#!/usr/bin/env bash
# End-to-end checks that the hits a search steps through are those of the
# document as it is, one row each:
#   kinds          in hex mode a text search and a hex search over the same
#                  bytes keep hits of their own, whichever comes first
#   hex_text       in hex mode a typed non-ASCII text finds its UTF-8 bytes
# Usage: bash search_results_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: search_results_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

# at MODE OFFSET: the bar shows the mode text and ends with the cursor's
# byte offset.
at() { bottom | grep -qE -- "-- $1 --.*[ ,]$2 B *\$"; }
# search PROMPT TEXT MODE OFFSET: from the first character, the search's
# first hit is at OFFSET; then Esc back to read mode.
search() {
    settle
    keys g
    line_command "$1" "$2" && wait_final at 'SEARCH MODE' "$3"
}
# steps OFFSET...: n steps to each offset in turn.
steps() {
    local offset
    for offset in "$@"; do
        keys n
        wait_final at 'SEARCH DOWN MODE' "$offset" || return 1
    done
}
leave() {
    keys Escape
    wait_for '-- READ_MODE --'
}

# ---- kinds: the dots are at 2, 5 and 10.
printf 'ab.cd.ef\nx.y\n' >"$work/dots.txt"
start kinds dots.txt --mode=hex
wait_for '-- READ_MODE --'
search / . 0 && steps 1 2
expect "kinds: a text search for . steps through every byte" $?
leave
search '\' 2e 2 && steps 5 10 2
expect "kinds: a hex search for 2e after it steps through the dots only" $?
leave
settle
keys g
line_command '\' 612a && wait_said 'Nothing was found...'
expect "kinds: a hex search for the bytes of a* finds nothing" $?
wait_gone 'Nothing was found...'
search / 'a*' 0 && steps 1 2
expect "kinds: a text search for a* after it steps through every byte" $?
leave
quit_editor kinds
expect "kinds: the run ends with status 0" $?

# ---- hex_text: "é" at 2 and 9, "ファイル" at 12.
printf 'a é b\nc é ファイル\n' >"$work/utf8.txt"
start hex_text utf8.txt --mode=hex
wait_for '-- READ_MODE --'
search / é 2 && steps 9 2
expect "hex_text: a typed é finds its two bytes" $?
leave
search / 'ファイル' 12 && steps 12
expect "hex_text: a typed Japanese word finds its bytes" $?
leave
search / 'é b' 2 && steps 2
expect "hex_text: a typed text with é in it is found" $?
leave
quit_editor hex_text
expect "hex_text: the run ends with status 0" $?

finish
