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
# server when it starts the next; B's server is kept here and stopped on
# exit.
b_socket=""
trap 'end_servers; rm -rf "$work"' EXIT

printf 'hello big world\nsecond line\n' >"$work/b.expected"
printf 'XXXXXhello world\nsecond line\n' >"$work/a.expected"

# use NAME SOCKET: the harness's helpers act on that run from here on.
use() { run="$1"; socket="$2"; latest=""; }

# Run B on FILE: "w" to byte 6, then "big " inserted there, left unsaved.
start_b() {
    start "$1" "$2"
    wait_for '-- READ_MODE --' || return 1
    keys w
    wait_bottom '6 B' || return 1
    keys i
    wait_for '-- WRITE_MODE --' || return 1
    keys -l 'big '
    keys Escape
    wait_final rows_are 2p 'hello big world'
}

# Run A on FILE, besides B: "XXXXX" inserted at the start and saved; A ends.
save_in_a() {
    local file="$1" b_run="$run"
    b_socket="$socket"
    # start must not end B's server.
    socket="none-$$"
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
    use "$b_run" "$b_socket"
}

# begin_case FILE RUN: a fresh FILE and run B on it, its edit on screen.
begin_case() {
    file="$1"
    printf 'hello world\nsecond line\n' >"$work/$file"
    start_b "$2" "$file"
    expect "$file: B shows its edit" $?
}
# end_case RUN: run B ends normally, its server goes.
end_case() {
    settle
    quit_editor "$1"
    expect "$file: run B ends normally" $?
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
