#!/usr/bin/env bash
# End-to-end checks of the deletion keys and of '.' in a tmux pane: 'x',
# 'D', ctrl+w, 'd' 'd', 'd' with a digit, 'd' 'w', 'd' 's', 'd' with a
# bracket, 'd' 'g', 'd' 'G'; a 'd' followed by a key that is no deletion or
# by no key at all; '.' repeating with its own count; the saved
# file checked byte for byte.
# Usage: bash deletion_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: deletion_test.sh PATH_TO_OSTREL_BINARY}"
. "$(dirname "$0")/tmux_harness.sh"

# ---- Lines: 'x', '.', 'd' 'd', 'd' digit, '.' keeping its count, 'D'.
printf 'one 1\ntwo 2\nthree 3\nfour 4\nfive 5\nsix 6\nseven 7\neight 8\nnine 9\nten 10\neleven 11\n' \
    >"$work/lines.txt"
start lines lines.txt
wait_for '-- READ_MODE --'

keys x
wait_rows 2p 'ne 1'
expect "'x' removes the character under the cursor" $?
keys .
wait_rows 2p 'e 1'
expect "'.' repeats 'x'" $?

keys d d
wait_rows 2,3p $'two 2\nthree 3'
expect "'d' 'd' removes the cursor line" $?
keys .
wait_rows 2,3p $'three 3\nfour 4'
expect "'.' removes the line now under the cursor" $?

keys d 2
wait_rows 2p 'five 5'
expect "'d' '2' removes two lines" $?
keys .
wait_rows 2p 'seven 7'
expect "'.' removes two more lines" $?

# 'd' 'x' ends the prefix: nothing removed, 'x' not run, the record kept.
keys d x
settle
wait_rows 2,3p $'seven 7\neight 8'
expect "'d' 'x' removes nothing" $?

# 'z' with a digit (no 'z' 'z') reads that digit, but '.' keeps the count
# of its own command.
keys z 1
settle
keys .
wait_rows 2,3p $'nine 9\nten 10'
expect "after 'd' 'x' and 'z' '1', '.' still removes two lines" $?

# 'd' '0' records the count 0: neither it nor '.' removes anything.
keys d 0
settle
keys .
settle
wait_rows 2p 'nine 9'
expect "'d' '0' and '.' after it remove nothing" $?

# 'd' and no second key in time: the prefix ends, the next 'x' is a key
# of its own. The editor waits for the second key and then reads keys
# again.
keys d
taken && settle
keys x
wait_rows 2p 'ine 9'
expect "'d' times out and the next key runs on its own" $?

keys D
wait_rows 2,3p $'\nten 10'
expect "'D' removes up to the line end and keeps the newline" $?

# Keys that arrive together with typed text count as a paste, whose line
# break is dropped: Enter goes once the line shows what was typed.
run_command w && wait_said 'Saved successful' &&
    printf '\nten 10\neleven 11\n' | cmp -s - "$work/lines.txt"
expect "the saved file holds exactly the remaining lines" $?
# The quit follows once the message is gone.
wait_gone 'Saved successful'
quit_editor lines
expect "the lines run ends cleanly" $?

# ---- Words, blanks, brackets, file begin and end.
printf 'alpha beta gamma\nf(a, b) [x y]\nplain words here\nlast line\n' >"$work/words.txt"
start words words.txt
wait_for '-- READ_MODE --'

keys d w
wait_rows 2p 'beta gamma'
expect "'d' 'w' removes the word under the cursor" $?

keys Right Right
keys d s
wait_rows 2p ' gamma'
expect "'d' 's' removes the run of non-blanks around the cursor" $?

keys Right Right Right
keys C-w
wait_rows 2p ' mma'
expect "ctrl+w removes the word before the cursor" $?

keys Down Right Right
keys d '('
wait_rows 3p 'f() [x y]'
expect "'d' '(' removes what the parentheses enclose" $?

keys Down
keys d '['
settle
wait_rows 3,4p $'f() [x y]\nplain words here'
expect "'d' '[' outside any pair removes nothing" $?

keys d G
wait_rows 2,4p $' mma\nf() [x y]\npl'
expect "'d' 'G' removes from the cursor to the end" $?

keys Up Right
keys d g
wait_rows 2,3p $') [x y]\npl'
expect "'d' 'g' removes everything before the cursor" $?

# A resize while 'd' waits redraws the screen and ends the prefix: the
# next 'd' is a prefix again, not a second key.
keys d
taken
tmux -L "$socket" resize-window -x 80 -y 20
pane_height_is() { [ "$(tmux -L "$socket" display-message -p '#{pane_height}')" = "$1" ]; }
poll pane_height_is 20
settle
keys d x
settle
keys x
wait_rows 2,3p $' [x y]\npl'
expect "a resize ends the 'd' prefix and redraws" $?
quit_editor words
expect "the words run ends cleanly" $?

finish
