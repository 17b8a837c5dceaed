#!/usr/bin/env bash
# End-to-end check of a large paste into write mode: 1 MB of letters, blanks
# and line feeds pasted by tmux (paste-buffer, which sends each line feed as
# a carriage return) lands in the document byte for byte, and one 'u'
# takes the whole paste away again.
# Usage: bash paste_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: paste_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
# The sanitizer build takes its time over a megabyte.
patience=90

printf 'hello\n' >"$work/doc.txt"
# 1,048,576 bytes; the last line, unlike any other, has no line feed.
marker='the last pasted line'
python3 - "$work/paste" "$marker" <<'EOF'
import random, sys
size = 1024 * 1024
words = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do"]
rng = random.Random(38)
lines, total = [], 0
while total < size:
    line = " ".join(rng.choice(words) for _ in range(rng.randint(1, 14))) + "\n"
    lines.append(line)
    total += len(line)
marker = sys.argv[2]
text = "".join(lines)[: size - len(marker) - 1] + "\n" + marker
open(sys.argv[1], "w").write(text)
EOF
{ cat "$work/paste"; printf 'hello\n'; } >"$work/pasted.expected"

start paste doc.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
settle
tmux -L "$socket" load-buffer "$work/paste"
tmux -L "$socket" paste-buffer
# The paste is over once its last line shows with the cursor after it and
# the editor waits for keys.
last_line_typed() { shows "${marker}hello" && [ "$(cursor_col)" = "${#marker}" ]; }
wait_final last_line_typed
expect "the paste ends with its last line before the old text, the cursor after it" $?
keys Escape
wait_for '-- READ_MODE --'
run_command "w $work/pasted.out"
wait_said 'Saved successful' && cmp "$work/pasted.out" "$work/pasted.expected"
expect "':w' into another file holds the paste byte for byte" $?

wait_gone 'Saved successful'
keys u
wait_final rows_are 2,3p 'hello'
expect "one 'u' takes the whole paste away" $?
keys u
wait_said 'Nothing to undo'
expect "the paste was one undo step" $?
run_command "w $work/undone.out"
wait_said 'Saved successful' && cmp "$work/undone.out" "$work/doc.txt"
expect "':w' after the undo saves the old text" $?
quit_editor paste
expect "the run ends normally after the paste" $?

finish
