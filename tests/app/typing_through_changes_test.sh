#!/usr/bin/env bash
# Text typed into a log while another program changes it on disk: every
# typed key lands, in typing order, as one run, wherever the change puts
# the text. A writer appends a line to the log every 20 ms, opening it by
# name for each line (as a logger does after a rotation); the Esc delay is
# the one a user has. Each case: a 1,000-line log, ":100", 'i', then
# "abcdefghijklmnopqrst" typed 0.1 s a key while the change runs 0.75 s in;
# Esc; ":w FILE". The saved file holds the 20 characters once, in order,
# and apart from them it is the log the window shows:
#
#   rotated     the log renamed away and made anew: the text stands at the
#               start of line 100 of the file read.
#   renamed     the log rewritten by rename (sed -i): the same.
#   above       the log cut in place above the edit: the same.
#   copied      the log copied away and cut to nothing (copytruncate) while
#               the writer goes on: the text after what the log held when
#               the window saw it cut, whole, also once the log has grown
#               past the old place of the edit.
#   below       the log cut in place below the edit, then growing past it:
#               the same.
#
# Each case runs twice: first with the change made right before a key is
# sent (the key comes with it), then with the change between two keys. The
# rotation and the rewrite by rename run without the writer the first time.
# Usage: bash typing_through_changes_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: typing_through_changes_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
mkdir -p "$work/out"

source "$(dirname "${BASH_SOURCE[0]}")/log_writer.sh"
trap 'stop_writer; end_servers; rm -rf "$work"' EXIT

text=abcdefghijklmnopqrst
# typed_through NAME CHANGE TRY [WRITER]: a run on a fresh log, the text
# typed on line 100 while CHANGE (a shell command run in $work) runs: in
# try 1 right before the eighth key is sent, in try 2 0.75 s in, between
# two keys; then Esc and ":w out/NAME". The writer runs unless WRITER is
# "quiet".
typed_through() {
    fresh_log
    start "$1" app.log
    wait_bottom '-- READ_MODE --' && run_command 100 && wait_final cursor_is "14 0" && keys i &&
        wait_final write_mode || return 1
    if [ "${4:-}" != quiet ]; then
        start_writer 0.02 || return 1
    fi
    if [ "$3" = 1 ]; then
        typed_slowly "${text:0:7}"
        (cd "$work" && sh -c "$2")
        typed_slowly "${text:7}"
    else
        (cd "$work" && sleep 0.75 && sh -c "$2") &
        local change=$!
        typed_slowly "$text"
        wait "$change"
    fi
    keys Escape && wait_final read_mode || return 1
    stop_writer
    settle && run_command "w $work/out/$1" && wait_said 'Saved successful'
}
# on_line_100 FILE: the text stands at the start of line 100 of FILE.
on_line_100() { [ "$(sed -n 100p "$1")" = "${text}line 100 some words here" ]; }

for try in 1 2; do
    quiet="$([ "$try" = 1 ] && echo quiet)"
    typed_through "rotated$try" 'mv app.log app.log.1 && echo new >app.log' "$try" "$quiet"
    expect "rotated ($try): the run ends with the text saved" $?
    holds_log_with "$work/out/rotated$try" "$text" "$work/app.log.1" && on_line_100 "$work/out/rotated$try"
    expect "rotated ($try): all 20 characters in order at line 100 of the file read" $?
    quit_editor "rotated$try"
    expect "rotated ($try): the run ends normally" $?

    typed_through "renamed$try" "ln app.log kept.log && sed -i 's/line 500 /LINE 500 /' app.log" "$try" "$quiet"
    expect "renamed ($try): the run ends with the text saved" $?
    holds_log_with "$work/out/renamed$try" "$text" "$work/kept.log" && on_line_100 "$work/out/renamed$try"
    expect "renamed ($try): all 20 characters in order at line 100 of the file read" $?
    quit_editor "renamed$try"
    rm -f "$work/kept.log"

    typed_through "above$try" 'truncate -s 20000 app.log' "$try"
    expect "above ($try): the run ends with the text saved" $?
    holds_log_with "$work/out/above$try" "$text" "$work/app.log" && on_line_100 "$work/out/above$try"
    expect "above ($try): all 20 characters in order at line 100" $?
    quit_editor "above$try"

    typed_through "copied$try" 'cp app.log app.log.1 && truncate -s 0 app.log' "$try"
    expect "copied ($try): the run ends with the text saved" $?
    holds_log_with "$work/out/copied$try" "$text" "$work/app.log"
    expect "copied ($try): all 20 characters in order, the rest the log as it is" $?
    quit_editor "copied$try"

    typed_through "below$try" 'truncate -s 1000 app.log' "$try"
    expect "below ($try): the run ends with the text saved" $?
    holds_log_with "$work/out/below$try" "$text" "$work/app.log"
    expect "below ($try): all 20 characters in order, the rest the log as it is" $?
    quit_editor "below$try"
done

finish
