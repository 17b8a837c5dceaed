#!/usr/bin/env bash
# Every key acts as it was meant or not at all, one row of the table each:
#
#   paste_store_full     a paste in write mode whose text the full change
#                        store cannot take: the rest of the paste is dropped,
#                        never run as read-mode commands (x's, then random
#                        letters); the text stored before the failure stays
#   vanished_quit        the file deleted on disk, then ctrl+x: the quit box
#                        takes its answer (y ends the run)
#   folder_first_key     a folder put in the file's place, then a key: the
#                        notice shows and the key acts as well
#
# Every row ends its run with ctrl+x y, its edits saved elsewhere first.
# The full change store needs a small tmpfs (mount, as root); without one
# those rows are skipped, saying so.
# Usage: bash key_fate_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: key_fate_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
patience=30
# Wide enough for a message with a long path and the system's reason.
width=220

source "$(dirname "${BASH_SOURCE[0]}")/small_disk.sh"

# The document every row edits: 200 lines "    line N text".
base="$work/base.txt"
for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$base"
mkdir -p "$work/out" "$work/home/.ostrel"
settings="$work/home/.ostrel/ostrelConfig.json"

in_read_mode() { wait_bottom '-- READ_MODE --'; }
# The edit a row makes first: "EDIT" at the start of line 1.
edit() {
    keys i
    wait_for '-- WRITE_MODE --' || return 1
    keys -l EDIT
    wait_for 'EDIT' || return 1
    keys Escape
    wait_for '-- READ_MODE --'
}
# ends NAME: ctrl+x y ends the run NAME with status 0.
ends() {
    keys Escape
    settle
    quit_editor "$1"
    expect "$1: ctrl+x y ends the run" $?
}

# ---- paste_store_full (cache off): the change store's file system has
# 50 KB left; a paste of 100,000 characters in write mode fails part way.
# The bar keeps the failure, the rest of the paste is dropped (an 'x' run
# as a command would delete the text, a random letter would run dd, p, u,
# o ...), and the saved document is the file with a prefix of the paste
# at the cursor (the start of line 1) and nothing else changed.
#
# paste_row NAME PASTE-FILE
paste_row() {
    local row="$1" paste="$2" store="$work/store_$1"
    if ! { [ "$(id -u)" = 0 ] && small_disk "$store" 1m; }; then
        skip "$row: no small file system can be mounted here (needs root and tmpfs)"
        return
    fi
    printf '{"storage": "%s/"}\n' "$store" >"$settings"
    cp "$base" "$work/$row.txt"
    start "$row" "$row.txt"
    in_read_mode
    # All but 50 KB of the store taken.
    local free
    free="$(df -B1 --output=avail "$store" | tail -n 1)"
    head -c "$((free - 50 * 1024))" /dev/zero >"$store/filler" 2>/dev/null
    keys i
    wait_for '-- WRITE_MODE --'
    tmux -L "$socket" load-buffer "$paste"
    tmux -L "$socket" paste-buffer
    wait_bottom 'Could not write change file'
    expect "$row: the bar names the change file that could not be written" $?
    settle
    bottom | grep -qF 'Could not write change file'
    expect "$row: the message stays once the paste is over" $?
    rm -f "$store/filler"
    settle
    save_to "$work/out/$row.txt"
    expect "$row: :w into another file saves" $?
    # The saved file: a prefix of the paste, then the file unchanged.
    local size pasted
    size="$(stat -c %s "$work/out/$row.txt" 2>/dev/null || echo 0)"
    pasted=$((size - $(stat -c %s "$base")))
    [ "$pasted" -ge 0 ] && [ "$pasted" -le "$(stat -c %s "$paste")" ] &&
        cmp -s <(tail -c +"$((pasted + 1))" "$work/out/$row.txt") "$base" &&
        cmp -s <(head -c "$pasted" "$work/out/$row.txt") <(head -c "$pasted" "$paste")
    expect "$row: the document is the file with a prefix of the paste at the cursor ($pasted bytes)" $?
    ends "$row"
    rm -f "$settings"
}
head -c 100000 /dev/zero | tr '\0' 'x' >"$work/paste_x"
paste_row paste_store_full "$work/paste_x"
LC_ALL=C tr -dc 'a-z' </dev/urandom | head -c 100000 >"$work/paste_letters"
paste_row paste_store_full_letters "$work/paste_letters"

# ---- vanished_quit: the file deleted on disk after an edit (saved
# elsewhere first); ctrl+x a second later shows the quit box and the
# y, four seconds later, ends the run (the notice that the file is gone
# is no answer to the box, and takes no answer away).
row=vanished_quit
cp "$base" "$work/$row.txt"
start $row $row.txt
in_read_mode && edit
save_to "$work/out/$row.txt" && { printf 'EDIT'; cat "$base"; } | cmp -s - "$work/out/$row.txt"
expect "$row: :w into another file saves the edit" $?
wait_gone 'Saved successful'
settle
rm "$work/$row.txt"
sleep 1
keys C-x
wait_for 'Quit: y/n'
expect "$row: ctrl+x shows the quit box" $?
sleep 4
keys y
status="$(wait_status $row)"
[ "$status" = 0 ] && [ ! -s "$work/$row.err" ]
expect "$row: y at the quit box ends the run (status $status)" $?

# ---- folder_first_key: a folder put in the file's place on disk after an
# edit; the next key, i, brings the notice and acts as well: X goes in where
# the cursor stands, and the saved document is the file with EDIT and X
# typed in it. (The frame on screen stays as it was while the name does not
# hold the file.)
row=folder_first_key
cp "$base" "$work/$row.txt"
start $row $row.txt
in_read_mode && edit
settle
rm "$work/$row.txt"
mkdir "$work/$row.txt"
keys i
wait_bottom "File $work/$row.txt is not available anymore"
expect "$row: the key brings the notice" $?
settle
keys -l X
settle
keys Escape
in_read_mode
save_to "$work/out/$row.txt"
[ "$(tr -cd X <"$work/out/$row.txt")" = X ] &&
    { printf 'EDIT'; cat "$base"; } | cmp -s - <(tr -d X <"$work/out/$row.txt")
expect "$row: the key acted: :w into another file saves EDIT and the X" $?
ends $row

finish
