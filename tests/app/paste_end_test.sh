#!/usr/bin/env bash
# End-to-end checks of where a paste the terminal marks ends, and what is
# left of it then:
#   - a start marker whose end never comes (raw bytes): the paste ends a
#     second after its last byte, what came of it is kept (in write mode,
#     on the ':' and '/' lines; dropped in read mode) and the keys typed
#     after it act; ctrl+c typed meanwhile ends it at once with none of it
#     kept, on a line too;
#   - a ctrl+c byte in a paste (the terminal driver makes it an interrupt):
#     the paste ends with none of it kept and "Interrupted"; a ctrl+c typed
#     at an idle moment before a paste does not;
#   - a resize below the minimum size while the paste comes in: the cursor
#     stays where the paste ended.
# Usage: bash paste_end_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: paste_end_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
# The sanitizer build takes its time over megabytes.
patience=60

# paste FILE: tmux pastes the file's bytes, marked.
paste() { tmux -L "$socket" load-buffer "$1" && tmux -L "$socket" paste-buffer -p; }
# paste_held FILE SPLIT: pastes the file as the terminal marks a paste, but
# only its start marker and first SPLIT bytes, so that the paste cannot end
# before paste_rest sends the rest and the end marker.
paste_held() {
    { printf '\033[200~'; head -c "$2" "$1"; } >"$work/held.head"
    { tail -c +"$(($2 + 1))" "$1"; printf '\033[201~'; } >"$work/held.tail"
    tmux -L "$socket" load-buffer "$work/held.head" && tmux -L "$socket" paste-buffer
}
paste_rest() { tmux -L "$socket" load-buffer "$work/held.tail" && tmux -L "$socket" paste-buffer; }
resize() { tmux -L "$socket" resize-window -x "$1" -y "$2"; }
# Bytes the editor of the latest run has read so far.
read_bytes() { awk '/^rchar:/ { print $2 }' "/proc/$latest/io"; }

printf 'line one\nline two\n' >"$work/doc.txt"
# write_mode NAME: the editor on a copy of doc.txt, in write mode at its
# first byte, waiting for keys.
write_mode() {
    cp "$work/doc.txt" "$work/$1.txt"
    start "$1" "$1.txt"
    wait_for '-- READ_MODE --'
    keys i
    wait_for '-- WRITE_MODE --' && settle
}

# raw TEXT: the text's bytes as the terminal sends them, no marker added.
raw() { keys -H $(printf '%s' "$1" | od -An -tx1); }
START=$'\e[200~'
# saves EXPECTED: back in read mode, ':w' into another file saves EXPECTED.
saves() {
    keys Escape
    wait_for '-- READ_MODE --' && settle
    rm -f "$work/out"
    save_to "$work/out" && cmp "$work/out" <(printf '%s' "$1")
}
doc="$(cat "$work/doc.txt")
"

# ---- No end marker, write mode: ABC goes in once the paste has brought
# nothing for a second, and XY typed then follows it.
write_mode no_end
raw "${START}ABC"
wait_rows 2p 'ABCline one' && keys -l XY && wait_rows 2p 'ABCXYline one'
expect "write mode: the paste without an end ends with its text, and typed keys follow it" $?
saves "ABCXY$doc"
expect "write mode: ':w' holds ABC and XY" $?
quit_editor no_end
expect "write mode: the run ends normally" $?

# ---- No end marker, ctrl+c typed while the editor waits for the rest:
# "Interrupted", none of the paste kept, and the keys typed after work.
write_mode no_end_ctrl_c
raw "${START}ABC"
taken
keys C-c
wait_said 'Interrupted' && settle
expect "write mode: ctrl+c ends the paste without an end" $?
keys i && wait_for '-- WRITE_MODE --' && keys -l XY && wait_rows 2p 'XYline one'
expect "write mode: keys typed after the ctrl+c act" $?
saves "XY$doc"
expect "write mode: ':w' holds no byte of the paste" $?
quit_editor no_end_ctrl_c
expect "write mode with ctrl+c: the run ends normally" $?

# ---- No end marker, read mode: the paste runs nothing; x typed after it
# removes the first character.
cp "$work/doc.txt" "$work/read.txt"
start read read.txt
wait_for '-- READ_MODE --' && settle
raw "${START}ggdGx"
wait_said 'Paste dropped: paste in write mode...'
settle
keys x
wait_rows 2p 'ine one'
expect "read mode: the paste without an end is dropped, and x typed after it acts" $?
saves "${doc#l}"
expect "read mode: ':w' holds the document less its first character" $?
quit_editor read
expect "read mode: the run ends normally" $?

# ---- No end marker on the input lines: the text comes in once the paste
# has brought nothing for a second, and Enter runs it. On the ':' line,
# ctrl+c typed meanwhile, or a ctrl+c byte in a marked paste, leaves none of
# the paste on the line and says "Interrupted"; the line takes typed keys
# after it.
cp "$work/doc.txt" "$work/lines.txt"
start lines lines.txt
wait_for '-- READ_MODE --' && settle
keys /
wait_line_open '/'
raw "${START}two"
wait_bottom '/two' && keys Enter && wait_for '-- SEARCH MODE --' && wait_cursor '2 5'
expect "'/' line: the paste without an end is taken, and Enter searches it" $?
keys Escape
wait_for '-- READ_MODE --' && settle
keys :
wait_line_open ':'
raw "${START}w $work/no_end.out"
wait_bottom ":w $work/no_end.out" && keys Enter && wait_said 'Saved successful' && cmp "$work/no_end.out" "$work/doc.txt"
expect "':' line: the paste without an end is taken, and Enter runs it" $?
line_interrupted() {
    wait_said 'Interrupted' && wait_final line_open ':' && [ "$(bottom | cut -c1-10)" = ':         ' ] || return 1
    keys -l "w $work/$1.out"
    wait_bottom ":w $work/$1.out" && keys Enter && wait_said 'Saved successful' && cmp "$work/$1.out" "$work/doc.txt"
}
wait_gone 'Saved successful' && settle
keys :
wait_line_open ':'
raw "${START}w $work/typed"
taken
keys C-c
line_interrupted after_typed
expect "':' line: ctrl+c typed during a paste without an end leaves none of it, then typed keys work" $?
wait_gone 'Saved successful' && settle
keys :
wait_line_open ':'
printf 'w %s/byte\003' "$work" >"$work/line_paste"
paste "$work/line_paste"
line_interrupted after_byte
expect "':' line: a ctrl+c byte in a marked paste leaves none of it, then typed keys work" $?
[ ! -e "$work/typed" ] && [ ! -e "$work/byte" ]
expect "':' line: no interrupted paste ran" $?
quit_editor lines
expect "lines: the run ends normally" $?

# ---- A ctrl+c byte in a marked paste in write mode (p ^C q ^C r): the
# paste is refused whole with "Interrupted", never taken in part.
write_mode byte
printf 'p\003q\003r' >"$work/ctrl_c_paste"
paste "$work/ctrl_c_paste"
wait_said 'Interrupted'
expect "write mode: a paste holding a ctrl+c byte says Interrupted" $?
saves "$doc"
expect "write mode: ':w' holds none of that paste" $?
quit_editor byte
expect "write mode with the byte: the run ends normally" $?

# ---- ctrl+c typed at an idle moment, then a paste a while later: the
# paste is whole.
write_mode idle
keys C-c
settle && sleep 0.6
printf 'kept' >"$work/kept"
paste "$work/kept"
wait_rows 2p 'keptline one'
expect "a paste a while after an idle ctrl+c is kept" $?
saves "kept$doc"
expect "':w' holds that paste" $?
quit_editor idle
expect "the idle ctrl+c run ends normally" $?

# ---- A resize below the minimum size (40 x 11) while a paste of 2 MB comes
# in; the paste ends on the small screen (its end is held back until the
# resize is done), then the terminal grows again. TAIL typed then goes where
# the paste ended.
python3 -c "import sys; sys.stdout.write(('abcdefghij' * 9 + '\n') * (2 * 1024 * 1024 // 91))" >"$work/big"
size="$(stat -c %s "$work/big")"
write_mode small
before="$(read_bytes)"
paste_held "$work/big" $((size - 1000))
read_some() { [ $(($(read_bytes) - before)) -gt 262144 ]; }
poll read_some
resize 30 8
paste_rest
settle
resize 100 30
wait_bottom "100%, $size B"
expect "grown again, the bar shows the cursor where the paste ended" $?
keys -l TAIL
wait_for TAIL && keys Escape && wait_for '-- READ_MODE --'
save_to "$work/small.out" && cmp "$work/small.out" <(cat "$work/big"; printf TAIL; cat "$work/doc.txt")
expect "':w' holds the paste, then TAIL, then the old text" $?
quit_editor small
expect "the run ends normally" $?

finish
