#!/usr/bin/env bash
# End-to-end checks of the ':' command line: going to a line and to a byte,
# messages of wrong commands, TAB completion of command words, colours and
# paths, history recall with Up, Esc, ":drop", ":stash", ":e" and ":reload".
# Usage: bash command_line_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: command_line_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

{
    for i in $(seq 1 40); do
        if ((i % 2 == 0)); then printf '    indented %d\n' "$i"; else printf 'line %d\n' "$i"; fi
    done
} >"$work/text.txt"
printf 'other file\n' >"$work/other.txt"
printf 'two blanks\n' >"$work/my  file.txt"
printf 'one blank\n' >"$work/my file.txt"
mkdir -p "$work/sub"

# command TEXT: opens the line, types the text and waits until it shows.
command() {
    keys :
    wait_bottom ':' || return 1
    keys -l "$1"
    wait_bottom ":$1"
}

start text text.txt
wait_for '-- READ_MODE --'

keys :
wait_bottom ':'
expect "':' opens the command line" $?
keys Escape
wait_for '-- READ_MODE --'

# ---- Going to a line and to a byte.
command 10 && keys Enter
wait_cursor "10 4"
expect ":10 goes to the first non-blank character of line 10" $?
command 'jump 3' && keys Enter
wait_cursor "1 3"
expect ":jump 3 goes to byte 3" $?
command 'jump 9b' && keys Enter
wait_cursor "2 2"
expect ":jump 9b goes to byte 9 on the second line" $?
command 999 && keys Enter
wait_said 'Line does not exist...'
expect "a missing line is reported" $?
wait_gone 'Line does not exist...'

# ---- Messages of wrong commands; the cursor stays.
command 'jump' && keys Enter
wait_said 'Not enough arguments' && wait_cursor "2 2"
expect ":jump without argument is reported and keeps the cursor" $?
wait_gone 'Not enough arguments'
command 'Drop' && keys Enter
wait_said 'Unrecognized command...'
expect ":Drop is unrecognised" $?
wait_gone 'Unrecognized command...'
command 'drop' && keys Enter
wait_said 'No breakpoints set...'
expect ":drop without breakpoints says so" $?
wait_gone 'No breakpoints set...'

# ---- Completion.
command 'c' && keys Tab
wait_bottom ':color ' && keys Tab && wait_bottom ':copyuntil '
expect "TAB offers :color, then :copyuntil" $?
keys Escape
wait_for '-- READ_MODE --'
expect "Esc closes the line" $?
command 'color r' && keys Tab
wait_bottom ':color red '
expect "TAB completes a colour name" $?
keys Escape
wait_for '-- READ_MODE --'
command 'e su' && keys Tab
wait_bottom ':e ./su' && keys Tab && wait_bottom ':e ./sub/'
expect "TAB on a path first normalises it, then suggests the entry" $?
keys Escape
wait_for '-- READ_MODE --'

# ---- History: Up recalls the newest line first, then older ones.
keys :
wait_bottom ':'
keys Up
wait_bottom ':drop' && keys Up && wait_bottom ':Drop'
expect "Up recalls earlier command lines, newest first" $?
keys Enter
wait_said 'Unrecognized command...'
expect "a recalled line runs with Enter" $?
wait_gone 'Unrecognized command...'

# ---- Stash with the default settings (cache on) and nothing changed.
command 'stash' && keys Enter
wait_said 'Nothing to stash...'
expect ":stash with nothing changed says so" $?
wait_gone 'Nothing to stash...'

# ---- Reload and open.
command 'reload' && keys Enter
wait_for '-- READ_MODE --' && ! screen | grep -qF 'Unrecognized'
expect ":reload runs silently" $?
command 'e sub' && keys Enter
wait_said 'File is folder...'
expect ":e of a folder is reported" $?
wait_gone 'File is folder...'
command 'e   other.txt  ' && keys Enter
other_opened() { shows 'other file' && [ "$(row 1 | tr -s ' ')" = " other.txt" ]; }
wait_final other_opened
expect ":e opens another file in the window" $?
command 'e missing.txt' && keys Enter
wait_said 'File does not exist...'
expect ":e of a missing file is reported" $?
wait_gone 'File does not exist...'
# The path as typed: two files whose names differ only in their blanks.
command 'e   my  file.txt ' && keys Enter
wait_for 'two blanks' && hides 'one blank'
expect ":e takes the path as typed, its own blanks included" $?
wait_for '-- READ_MODE --'

quit_editor text
expect "the editor quits cleanly" $?
finish
