#!/usr/bin/env bash
# End-to-end checks that the hits a search steps through are those of the
# document as it is, one row each:
#   kinds          in hex mode a text search and a hex search over the same
#                  bytes keep hits of their own, whichever comes first
#   undo_x, undo_dd, undo_hex
#                  an edit breaks a hit next to typed text: the hit is found
#                  again after the undo and not after the redo (text and hex
#                  mode)
#   undo_between   the hits on either side of an edit and its undo and redo
#                  are always found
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

# ---- undo: "needle word" at 4 and 20 of the file.
printf 'one\nneedle word\ntwo\nneedle word\nthree\n' >"$work/tiny.txt"
# finds OFFSET...: from the first character the search steps through the
# hits at these offsets, and on to the first again.
finds() {
    search / 'needle word' "$1" && steps "${@:2}" "$1"
}
# undo NAME PREFIX AT EDIT "BEFORE" "AFTER" ARGS...: PREFIX typed at the
# start (none when empty), then EDIT at the offset AT; the hits are at
# BEFORE until the edit, at AFTER after it and after its redo, and at BEFORE
# again after its undo.
undo() {
    local name="$1" prefix="$2" at="$3" edit="$4" before="$5" after="$6"
    shift 6
    start "$name" tiny.txt "$@"
    wait_for '-- READ_MODE --'
    if [ -n "$prefix" ]; then
        keys i
        wait_for '-- WRITE_MODE --'
        keys -l "$prefix"
        wait_for "$prefix"
        keys Escape
        wait_for '-- READ_MODE --'
    fi
    finds $before
    expect "$name: the hits before the edit" $?
    leave
    run_command "jump $at"
    wait_final at READ_MODE "$at"
    keys "$edit"
    finds $after
    expect "$name: the hits after the edit" $?
    leave
    keys u
    finds $before
    expect "$name: after the undo the hits are those before the edit again" $?
    leave
    keys C-r
    finds $after
    expect "$name: after the redo the hits are those after the edit" $?
    leave
    quit_editor "$name"
    expect "$name: the run ends with status 0" $?
}
# The edit breaks the first hit, typed text next to it.
undo undo_x zz 6 x "6 22" "21"
undo undo_dd zz 6 dd "6 22" "10"
undo undo_hex zz 6 x "6 22" "21" --mode=hex
# The edit lies between the hits and breaks neither.
undo undo_between "" 16 x "4 20" "4 19"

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
