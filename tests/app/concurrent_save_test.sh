#!/usr/bin/env bash
# Two runs of the editor on one file. Run B edits "hello world" into "hello
# big world" and keeps the edit unsaved; run A then inserts "XXXXX" at the
# start and saves, which renames a new file over the name. B's window must
# go on showing exactly what its user typed, over the file it opened:
#
#   idle      B waits: without a key the bar says once that the file was
#             modified, the window still shows "hello big world", and
#             ":w other.txt" writes B's document.
#   override  B types ":w" at once: the override question; "n" leaves the
#             file on disk and the window as they are; ":w" and "y" write
#             B's document over the name.
#   question  B types ':w' with the file's own path: "File already exist.
#             Override? y/n" waits while A saves; B's 'y' then finds A's
#             file under the name and asks "File was concurrently modified.
#             Override? y/n"; 'n' leaves A's text on disk and B's edit in
#             its window.
#   question3 the same with a third run C, whose question "File already
#             exist" waits while A saves and B then agrees to replace A's
#             file: C's 'y' was given to the file it asked about, not to
#             B's, so C asks again; 'n' leaves B's text on disk and C's
#             edit in its window.
#   in_place  the file rewritten in place (the same file, truncated and
#             written: its old bytes are gone, so the edit stays at its
#             offset over the new text): the bar says so, and ":w" asks
#             before it overrides; "n" leaves the file on disk alone.
#
# Usage: bash concurrent_save_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: concurrent_save_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

# The harness drives one run at a time and ends the previous run's tmux
# server when it starts the next; the servers of the runs kept beside A are
# stopped on exit.
trap 'end_servers; rm -rf "$work"' EXIT

printf 'hello big world\nsecond line\n' >"$work/b.expected"
printf 'hello odd world\nsecond line\n' >"$work/c.expected"
printf 'XXXXXhello world\nsecond line\n' >"$work/a.expected"

# use NAME SOCKET: the harness's helpers act on that run from here on.
use() { run="$1"; socket="$2"; latest=""; }

# start_b RUN FILE [WORD]: the run on FILE, "w" to byte 6, then WORD ("big "
# unless given) inserted there, left unsaved.
start_b() {
    local word="${3:-big }"
    start "$1" "$2"
    wait_for '-- READ_MODE --' || return 1
    keys w
    wait_bottom '6 B' || return 1
    keys i
    wait_for '-- WRITE_MODE --' || return 1
    keys -l "$word"
    keys Escape
    wait_final rows_are 2p "hello ${word}world"
}

# beside: the next start keeps the current run's server.
beside() { socket="none-$$"; }

# Run A on FILE, beside the current run: "XXXXX" inserted at the start and
# saved; A ends and the checks look at the current run again.
save_in_a() {
    local file="$1" caller_run="$run" caller_socket="$socket"
    beside
    start A "$file"
    wait_for '-- READ_MODE --' && keys i && wait_for '-- WRITE_MODE --' && keys -l XXXXX &&
        wait_for XXXXX && keys Escape && wait_for '-- READ_MODE --' && run_command w &&
        wait_said 'Saved successful'
    expect "$file: run A saved its edit" $?
    cmp -s "$work/$file" "$work/a.expected"
    expect "$file: the file on disk holds A's text" $?
    quit_editor A
    expect "$file: run A ends normally" $?
    stop_tmux
    use "$caller_run" "$caller_socket"
}

# begin_case FILE RUN: a fresh FILE and run B on it, its edit on screen.
begin_case() {
    file="$1"
    printf 'hello world\nsecond line\n' >"$work/$file"
    start_b "$2" "$file"
    expect "$file: B shows its edit" $?
}
# end_case RUN: the run ends normally, its server goes.
end_case() {
    settle
    quit_editor "$1"
    expect "$file: run $1 ends normally" $?
    tmux -L "$socket" kill-server 2>/dev/null
}

# ---- idle: B touches no key after A's save.
begin_case idle.txt B1
save_in_a "$file"
# Everything B wrote counts: it never said it before A's save.
output_mark=0
wait_said 'File was modified!' && wait_final rows_are 2p 'hello big world'
expect "$file: without a key B's bar says the file was modified, the window keeps the edit" $?
# Once: a whole redraw (a resize) over a bar that says something else does
# not say it again.
keys i
wait_bottom '-- WRITE_MODE --' && keys Escape && wait_bottom '-- READ_MODE --' && settle
mark_output
tmux -L "$socket" resize-window -x 100 -y 30
wait_final rows_are 2p 'hello big world' && ! wrote 'File was modified!' && bottom_shows '-- READ_MODE --'
expect "$file: the next redraw says nothing more" $?
mkdir -p "$work/out"
run_command "w $work/out/other.txt" && wait_said 'Saved successful' &&
    cmp -s "$work/out/other.txt" "$work/b.expected"
expect "$file: :w other.txt writes B's document" $?
cmp -s "$work/$file" "$work/a.expected"
expect "$file: the file on disk still holds A's text" $?
end_case B1

# ---- override: B saves right after A.
begin_case override.txt B2
save_in_a "$file"
run_command w && wait_bottom 'File was concurrently modified. Override? y/n'
expect "$file: :w asks to override the newer file" $?
keys n
wait_final rows_are 2p 'hello big world'
expect "$file: n: the window still shows B's edit" $?
cmp -s "$work/$file" "$work/a.expected"
expect "$file: n: the file on disk still holds A's text" $?
run_command w && wait_bottom 'File was concurrently modified. Override? y/n'
expect "$file: :w asks again" $?
keys y
wait_said 'Saved successful' && cmp -s "$work/$file" "$work/b.expected"
expect "$file: y writes B's document over the name" $?
wait_final rows_are 2p 'hello big world'
expect "$file: the window shows the saved document" $?
end_case B2

# ---- question: A saves while B's question waits.
begin_case question.txt B4
run_command "w $work/$file" && wait_bottom 'File already exist. Override? y/n'
expect "$file: ':w' with the file's own path asks first" $?
save_in_a "$file"
keys y
wait_bottom 'File was concurrently modified. Override? y/n'
expect "$file: y: B finds A's file under the name and asks again" $?
keys n
wait_final rows_are 2p 'hello big world' && cmp -s "$work/$file" "$work/a.expected"
expect "$file: n: A's text stays on disk, B's edit in its window" $?
end_case B4

# ---- question3: B and C ask; A saves; B agrees twice; then C's 'y'.
begin_case question3.txt B5
run_command "w $work/$file" && wait_bottom 'File already exist. Override? y/n'
expect "$file: B asks first" $?
b_socket="$socket"
beside
start_b C5 "$file" 'odd '
expect "$file: C shows its edit" $?
run_command "w $work/$file" && wait_bottom 'File already exist. Override? y/n'
expect "$file: C asks first" $?
c_socket="$socket"
save_in_a "$file"
use B5 "$b_socket"
keys y
wait_bottom 'File was concurrently modified. Override? y/n'
expect "$file: B's y finds A's file and asks again" $?
keys y
wait_said 'Saved successful' && cmp -s "$work/$file" "$work/b.expected"
expect "$file: B's second y replaces A's file with B's text" $?
use C5 "$c_socket"
keys y
wait_bottom 'File was concurrently modified. Override? y/n'
expect "$file: C's y was given to the file it asked about: C asks again" $?
keys n
wait_final rows_are 2p 'hello odd world' && cmp -s "$work/$file" "$work/b.expected"
expect "$file: n: B's text stays on disk, C's edit in its window" $?
end_case C5
use B5 "$b_socket"
end_case B5

# ---- in_place: the same file rewritten under B's edit.
begin_case in_place.txt B3
printf 'HELLO WORLD\nsecond line\n' >"$work/$file"
tmux -L "$socket" resize-window -x 90 -y 30
wait_said 'File was modified!' && wait_final rows_are 2p 'HELLO big WORLD'
expect "$file: a redraw: the bar says the file was modified, the edit stays at its place" $?
run_command w && wait_bottom 'File was concurrently modified. Override? y/n'
expect "$file: :w asks to override the rewritten file" $?
keys n
wait_final rows_are 2p 'HELLO big WORLD' && [ "$(cat "$work/$file")" = "$(printf 'HELLO WORLD\nsecond line')" ]
expect "$file: n: the file on disk and the window stay as they are" $?
end_case B3

finish
