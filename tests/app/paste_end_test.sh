#!/usr/bin/env bash
# End-to-end checks of where a paste the terminal marks ends, and what is
# left of it then:
#   - a paste that stops coming (raw bytes, the rest sent later or never)
#     is still open a second after its last byte, and the bottom bar says so
#     and that ctrl+c drops it: its rest, Esc and all, is text once it comes
#     (write mode, the '/' and ':' lines); ctrl+c drops it with none of it
#     kept, the editor staying in its mode and on its line, and the keys
#     typed after it act (write mode, read mode, the ':' line);
#   - a ctrl+c byte in a paste (the terminal driver makes it an interrupt):
#     the paste ends with none of it kept and "Interrupted", the editor
#     still in write mode where the paste began; a ctrl+c typed at an idle
#     moment before a paste does not end it;
#   - a start marker that a slow link splits is still one;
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
hex() { printf '%s' "$1" | od -An -tx1; }
raw() { keys -H $(hex "$1"); }
# split_raw FIRST REST: FIRST's bytes, and REST's 0.1 s later, as a slow
# link splits them. The tmux server keeps the time: a client started for
# each part can come a second late on a busy machine.
split_raw() {
    mark_output
    tmux -L "$socket" send-keys -H $(hex "$1") \; run-shell -d 0.1 -C "send-keys -H $(hex "$2")"
}
START=$'\e[200~'
END=$'\e[201~'
# saves EXPECTED: back in read mode, ':w' into another file saves EXPECTED.
saves() {
    keys Escape
    wait_for '-- READ_MODE --' && settle
    rm -f "$work/out"
    save_to "$work/out" && cmp "$work/out" <(printf '%s' "$1")
}
doc="$(cat "$work/doc.txt")
"

STALLED='Paste not ended: ctrl+c drops it'

# ---- A paste that stops for more than a second in write mode: the bar
# says it is not over; its rest, with an Esc and 'dd' in it, is text once
# it comes, and no line is deleted.
write_mode stall
raw "${START}AB"
wait_said "$STALLED"
expect "write mode: a paste that stops coming is shown not ended" $?
raw $'C\edd'"$END"
# The Esc byte shows as its two hex digits.
stall_typed() {
    rows_are 2,3p "ABC1Bddline one
line two" && bottom_shows '-- WRITE_MODE --' && [ "$(cursor)" = "1 7" ]
}
wait_final stall_typed
expect "write mode: the rest of the paste after the stop is text, Esc and dd included" $?
saves $'ABC\edd'"$doc"
expect "write mode: ':w' holds the whole paste" $?
quit_editor stall
expect "write mode with the stop: the run ends normally" $?

# ---- The same stop, then ctrl+c: "Interrupted", none of the paste kept,
# still in write mode, and the keys typed after it are text.
write_mode stall_ctrl_c
raw "${START}ABC"
wait_said "$STALLED"
keys C-c
# The bar says "Interrupted" until the next key; the keys typed next show
# that the editor is still in write mode.
writing_at_start() { rows_are 2p 'line one' && [ "$(cursor)" = "1 0" ]; }
wait_said 'Interrupted' && wait_final writing_at_start
expect "write mode: ctrl+c drops the paste that stopped, and the editor stays in write mode" $?
keys -l XY
wait_rows 2p 'XYline one'
expect "write mode: keys typed after the ctrl+c are text" $?
saves "XY$doc"
expect "write mode: ':w' holds no byte of the paste" $?
quit_editor stall_ctrl_c
expect "write mode with ctrl+c: the run ends normally" $?

# ---- Read mode: the paste runs nothing and, stopped, holds the keys typed
# meanwhile (x is part of it) until ctrl+c drops it; x typed then removes
# the first character.
cp "$work/doc.txt" "$work/read.txt"
start read read.txt
wait_for '-- READ_MODE --' && settle
raw "${START}ggdGx"
wait_said 'Paste dropped: paste in write mode...' && wait_said "$STALLED"
expect "read mode: the paste that stopped is dropped and shown not ended" $?
keys x
keys C-c
wait_said 'Interrupted' && wait_final rows_are 2,3p 'line one
line two'
expect "read mode: ctrl+c ends it, and nothing of it ran" $?
settle
keys x
wait_rows 2p 'ine one'
expect "read mode: x typed after the ctrl+c acts" $?
saves "${doc#l}"
expect "read mode: ':w' holds the document less its first character" $?
quit_editor read
expect "read mode: the run ends normally" $?

# ---- The input lines: a paste that stops is shown not ended and goes on
# when its rest comes; Enter runs it. On the ':' line, ctrl+c typed while
# it is stopped, or a ctrl+c byte in a marked paste, leaves none of the
# paste on the line and says "Interrupted"; the line takes typed keys after
# it.
cp "$work/doc.txt" "$work/lines.txt"
start lines lines.txt
wait_for '-- READ_MODE --' && settle
keys /
wait_line_open '/'
raw "${START}tw"
wait_said "$STALLED" && raw "o${END}"
wait_bottom '/two' && keys Enter && wait_for '-- SEARCH MODE --' && wait_cursor '2 5'
expect "'/' line: the paste that stopped is taken whole once its rest comes, and Enter searches it" $?
keys Escape
wait_for '-- READ_MODE --' && settle
keys :
wait_line_open ':'
raw "${START}w $work/no_"
wait_said "$STALLED" && raw "end.out${END}"
wait_bottom ":w $work/no_end.out" && keys Enter && wait_said 'Saved successful' && cmp "$work/no_end.out" "$work/doc.txt"
expect "':' line: the paste that stopped is taken whole once its rest comes, and Enter runs it" $?
line_interrupted() {
    wait_said 'Interrupted' && wait_final line_open ':' && [ "$(bottom | cut -c1-10)" = ':         ' ] || return 1
    keys -l "w $work/$1.out"
    wait_bottom ":w $work/$1.out" && keys Enter && wait_said 'Saved successful' && cmp "$work/$1.out" "$work/doc.txt"
}
wait_gone 'Saved successful' && settle
keys :
wait_line_open ':'
raw "${START}w $work/typed"
wait_said "$STALLED"
keys C-c
line_interrupted after_typed
expect "':' line: ctrl+c typed while a paste is stopped leaves none of it, then typed keys work" $?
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
# paste is refused whole with "Interrupted", never taken in part; the
# editor stays in write mode where the paste began, so that 'ddx' typed
# then is text.
write_mode byte
printf 'p\003q\003r' >"$work/ctrl_c_paste"
paste "$work/ctrl_c_paste"
wait_said 'Interrupted' && wait_final writing_at_start
expect "write mode: a paste holding a ctrl+c byte says Interrupted, still in write mode" $?
keys -l ddx
wait_rows 2,3p 'ddxline one
line two'
expect "write mode: 'ddx' typed after it is text" $?
saves "ddx$doc"
expect "write mode: ':w' holds none of that paste, and ddx" $?
quit_editor byte
expect "write mode with the byte: the run ends normally" $?

# ---- A start marker split by a slow link: its last bytes come 0.1 s
# after the first ones, far past the Esc delay. It is still the marker:
# the paste is text, and Z typed after it goes behind it.
printf 'abc\n' >"$work/split.txt"
start split split.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --' && settle
split_raw $'\e[20' "0~ab$END"
wait_rows 2p 'ababc' && keys Z && wait_rows 2p 'abZabc'
expect "a split start marker still begins the paste" $?
keys Escape
wait_for '-- READ_MODE --' && settle
save_to "$work/split.out" && cmp "$work/split.out" <(printf 'abZabc\n')
expect "':w' holds the paste and Z before the old text" $?
quit_editor split
expect "the split marker's run ends normally" $?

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
