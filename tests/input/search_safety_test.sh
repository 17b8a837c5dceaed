#!/usr/bin/env bash
# End-to-end checks of searches that once went wrong on real files, one row
# each:
#   costly_pattern    a pattern the standard engine recursed over a long line
#                     with: the search ends with a message, the editor and
#                     its unsaved edits stay (":w" elsewhere saves them)
#   replaced_file     under unsaved edits another file is moved over the
#                     name: the search reads the file the window shows
#   line_start        a hit of "^..." begins on its line's first character
#   file_end          "$" matches at the end of a file without a final line
#                     feed
#   chunk_edge        with 1 KiB chunks a hit across a chunk's edge is
#                     stepped to once
#   scrolled_line     after a search whose typed pattern scrolled the "/"
#                     line, the bar's mode text shows whole
#   hex_up            in hex mode Up from a row's last byte lands on the last
#                     byte of the row above
# Usage: bash search_safety_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: search_safety_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"
# The sanitizer build runs the costly pattern slowly on a busy machine.
patience=60

running() { [ ! -f "$work/$1.status" ]; }
# bar_at TEXT: the bar ends with the cursor's offset TEXT ("4 B").
bar_at() { bottom | grep -qE -- "[ ,]$1 *\$"; }
quits() {
    settle
    keys Escape
    settle
    quit_editor "$1"
    expect "$1: the run ends normally" $?
}

# ---- costly_pattern
python3 -c "open('$work/long.txt','w').write(('a'*999+' ')*1100+'\n')"
{ printf 'Q'; cat "$work/long.txt"; } >"$work/long.expected"
start costly long.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
keys -l Q
wait_for 'Qaaa'
keys Escape
wait_for '-- READ_MODE --'
line_command / '(?=b?).*'
wait_said 'The pattern is too costly on this text'
expect "costly_pattern: the search ends with the message" $?
sleep 0.3
running costly
expect "costly_pattern: the editor is still running" $?
settle
keys Escape
settle
save_to "$work/long.saved" && cmp -s "$work/long.saved" "$work/long.expected"
expect "costly_pattern: :w into another file saves the edit" $?
quits costly

# ---- replaced_file: a longer file, then a shorter one, moved over the name.
printf 'alpha old words here\n' >"$work/doc.txt"
start replaced doc.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
keys -l Z
wait_for 'Zalpha old words here'
keys Escape
wait_for '-- READ_MODE --'
printf 'alphaNEWONLY text that is longer than the old one\n' >"$work/.new"
mark_output
mv "$work/.new" "$work/doc.txt"
# The search starts once the editor has said that it took the change in.
wait_said 'File was modified!'
line_command / NEWONLY
wait_said 'Nothing was found...'
expect "replaced_file: the text of the file moved over the name is not found" $?
wait_gone 'Nothing was found...'
printf 'x\n' >"$work/.new"
mv "$work/.new" "$work/doc.txt"
settle
line_command / words
wait_for '-- SEARCH MODE --' && wait_final bar_at '11 B' && cursor_is '1 11'
expect "replaced_file: the window's text is found where it shows" $?
! said 'became shorter'
expect "replaced_file: no word of a shorter file" $?
quits replaced

# ---- line_start, in text and in hex mode.
printf 'abc\nMA-L,123\nxyz\nMA-L,456\n' >"$work/lf.txt"
for mode in text hex; do
    start "start_$mode" lf.txt --mode=$mode
    wait_for '-- READ_MODE --'
    line_command / '^MA'
    wait_for '-- SEARCH MODE --' && wait_final bar_at '4 B'
    expect "line_start ($mode): the first hit is the line's first character" $?
    keys n
    wait_for '-- SEARCH DOWN MODE --' && wait_final bar_at '17 B'
    expect "line_start ($mode): so is the next one" $?
    quits "start_$mode"
done

# ---- file_end: a one-line JSON without a final line feed.
printf '{"a": [1, 2]}' >"$work/one.json"
start json one.json
wait_for '-- READ_MODE --'
line_command / '\}$'
wait_for '-- SEARCH MODE --' && wait_final bar_at '12 B'
expect "file_end: '\\}\$' finds the file's last character" $?
quits json

# ---- chunk_edge: "日本語" across byte 1024, another hit further on.
python3 -c "open('$work/edge.txt','w').write('x'*1022 + '日本語\n' + 'y'*500 + 'é中\n')"
start edge edge.txt --relax=1KB
wait_for '-- READ_MODE --'
line_command / '[^\x00-\x7F]{2,}'
wait_for '-- SEARCH MODE --' && wait_final bar_at '1022 B'
expect "chunk_edge: the first hit" $?
keys n
wait_for '-- SEARCH DOWN MODE --' && wait_final bar_at '1532 B'
expect "chunk_edge: n steps on to the second hit" $?
quits edge

# ---- scrolled_line: a pattern longer than the bar at 40 columns.
width=40 height=11
printf 'var a = {}; a.prototype.call = 1;\n' >"$work/p.js"
start scrolled p.js
wait_for '-- READ_MODE --'
keys /
wait_bottom '/'
keys -l '\.prototype\.[a-zA-Z]+'
# The line has scrolled: only the pattern's end shows.
wait_bottom 'type\.[a-zA-Z]+' && keys Enter
wait_final bottom_starts '-- SEARCH MODE --'
expect "scrolled_line: the bar shows its mode text whole" $?
quits scrolled

# ---- hex_up: the bytes 0..255, at 100x30 and at 40x11.
python3 -c "open('$work/bytes.bin','wb').write(bytes(range(256)))"
for size in "100 30 43 21" "40 11 15 7"; do
    set -- $size
    width=$1 height=$2
    start "hex_$1" bytes.bin --mode=hex
    wait_for '-- READ_MODE --'
    for _ in $(seq 1 "$3"); do keys Right; done
    wait_final bar_at "$3 B"
    keys Up
    wait_final bar_at "$4 B"
    expect "hex_up (${1}x$2): Up from byte $3 lands on byte $4" $?
    quits "hex_$1"
done

finish
