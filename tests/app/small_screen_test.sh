#!/usr/bin/env bash
# A terminal below the minimum size (40 x 11) shows no document and no
# cursor: keys typed then do nothing at all (no edit lands at a wrong
# place, no save runs), and once the terminal is big again the cursor is
# shown where it was, with its byte offset in the bar. In text and hex mode,
# started small or shrunk while running, with ':' lines, 'x', 'G', ctrl+d
# and typing.
# Usage: bash small_screen_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: small_screen_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
# Sanitizer builds are slower; the waits allow for it.
patience=20

# 400 lines of 25 bytes: 10000 bytes.
for i in $(seq 1 400); do printf 'row %04d abcdefghijklmnop\n' "$i"; done >"$work/base.txt"

resize() { tmux -L "$socket" resize-window -x "$1" -y "$2"; }
# Keys typed blind into a ':' line: the line shows nothing on a small
# screen, so each step waits until the editor has taken the keys.
blind_command() {
    keys :
    settle && keys -l "$1" && settle && keys Enter && settle
}
# The keys of the reproductions, typed on the small screen.
small_keys() {
    blind_command 'jump 5000'
    keys x
    settle && keys G && settle && keys C-d && settle
    keys i && settle && keys -l 'abc' && settle && keys Escape && settle
    blind_command 'w small.out'
}
# unchanged NAME FILE: the quit box says nothing was changed, the run ends
# with status 0, the file is as it was and the blind save wrote nothing.
unchanged() {
    keys C-x
    wait_for 'No changes has been made' || { screen | sed 's/^/   | /'; return 1; }
    keys y
    [ "$(wait_status "$1")" = 0 ] && cmp "$work/base.txt" "$work/$2" && [ ! -e "$work/small.out" ]
}

# Started small: nothing happens; grown, the cursor is on the first
# character with 0 B in the bar; then the same keys act where the cursor is.
cp "$work/base.txt" "$work/started.txt"
width=40 height=10 start started started.txt
find_latest && settle
small_keys
resize 100 30
wait_bottom ' 0 B' && wait_cursor '1 0'
expect "started small, the keys did nothing and the cursor is on the first character" $?
run_command 'jump 5000' && wait_bottom ' 5000 B' && settle
keys x
settle && run_command 'w grown.out' && wait_said 'Saved successful'
{ head -c 5000 "$work/base.txt"; tail -c +5002 "$work/base.txt"; } >"$work/expected.out"
cmp "$work/expected.out" "$work/grown.out" && [ ! -e "$work/small.out" ]
expect "grown, ':jump 5000' and 'x' remove byte 5000" $?

# Started below the minimum size and grown: the quit box and the key list,
# which need the minimum size, are there once the terminal has grown, and
# the run ends with ctrl+x y after its edit was saved elsewhere. Too narrow,
# too low, and both.
for size in "40 10" "30 8" "39 30"; do
    name="grown_${size// /x}"
    for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$work/f.txt"
    cp "$work/f.txt" "$work/before.txt"
    rm -f "$work/other.txt"
    width="${size% *}" height="${size#* }" start "$name" f.txt
    find_latest && settle
    resize 100 30
    wait_bottom '-- READ_MODE --' && settle
    keys C-k
    wait_for 'at line above' && keys Escape && wait_gone 'at line above'
    expect "started at $size and grown to 100x30, ctrl+k shows the key list" $?
    keys i && wait_bottom '-- WRITE_MODE --' && keys -l EDIT && wait_rows 2p 'EDIT    line 1 text' &&
        keys Escape && wait_bottom '-- READ_MODE --' &&
        run_command 'w other.txt' && wait_said 'Saved successful'
    { printf 'EDIT    line 1 text\n'; tail -n +2 "$work/before.txt"; } >"$work/expected.out"
    cmp -s "$work/expected.out" "$work/other.txt"
    expect "started at $size and grown, the edit is saved elsewhere with ':w other.txt'" $?
    quit_editor "$name"
    expect "started at $size and grown, ctrl+x y ends the run with status 0" $?
    cmp -s "$work/before.txt" "$work/f.txt"
    expect "started at $size, the file itself is as it was" $?
done

# Shrunk while running, in text and in hex mode: the keys typed while small
# change nothing, and the cursor comes back where it was.
for mode in text hex; do
    rm -f "$work/small.out"
    cp "$work/base.txt" "$work/$mode.txt"
    start "$mode" "$mode.txt" "--mode=$mode"
    wait_bottom '-- READ_MODE --' && run_command 'jump 5000' && wait_bottom ' 5000 B' && settle
    before="$(cursor)"
    resize 40 10
    settle
    small_keys
    resize 100 30
    wait_bottom ' 5000 B' && wait_cursor "$before"
    expect "$mode mode: after the resize the cursor is back on byte 5000 ($before)" $?
    unchanged "$mode" "$mode.txt"
    expect "$mode mode: the keys typed on the small screen changed nothing" $?
done

finish
