#!/usr/bin/env bash
# End-to-end checks of where a paste the terminal marks ends, and what is
# left of it then:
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
