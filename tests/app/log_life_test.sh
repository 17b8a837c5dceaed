#!/usr/bin/env bash
# A log that another program writes line by line, opening it by name for
# every line (as a logger does after a rotation), through the ordinary life
# of a log; the Esc delay as a user has it. Keys typed meanwhile act, no
# typed text is lost, and a change is taken for lines appended only when
# nothing the window shows or the clipboard holds changed with it:
#
#   saved      an edit saved with ":w", then lines appended every 20 ms:
#              20 characters typed 0.1 s apart all land, and ":w FILE"
#              saves them.
#   rotated    unsaved edits, then the log renamed away while the writer
#              makes a new one under the name: once the window has said
#              "File was modified!", G, text typed, u and ":w FILE" act on
#              the file it read; ":w" over the name asks, and 'n' leaves
#              the new log alone.
#   truncated  an edit on line 500, then the log copied away and cut to
#              nothing and 20 lines appended: the edit stays, after the
#              last byte of what the log held when the window saw it cut,
#              shown and saved by ":w FILE" and by ":w" ('y').
#   rewritten  the editor held while a line is appended and the whole log
#              written again in place with one line changed and one more
#              at its end: a 'D' on the changed line, shown, and a 'p' of a
#              line copied before off the screen and changed, each find the
#              change, which is shown; neither changes text the user has
#              not seen, and the bar says that the key did not run.
#
# Usage: bash log_life_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: log_life_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
mkdir -p "$work/out"

source "$(dirname "${BASH_SOURCE[0]}")/log_writer.sh"
trap 'stop_writer; end_servers; rm -rf "$work"' EXIT

# save_out NAME: ":w out/NAME" typed key by key, once the editor waits.
save_out() {
    settle && typed_slowly ":w $work/out/$1" && wait_bottom ":w $work/out/$1" && keys Enter &&
        wait_said 'Saved successful'
}

# ---- saved
fresh_log
start saved app.log
wait_bottom '-- READ_MODE --' && keys i && wait_bottom '-- WRITE_MODE --' && keys -l H &&
    wait_for 'Hline 1 some' && keys Escape && wait_final read_mode && run_command w && wait_said 'Saved successful'
expect "saved: an edit saved over the log" $?
settle && keys i && wait_final write_mode
start_writer 0.02
text=abcdefghijklmnopqrst
typed_slowly "$text"
wait_for "H${text}line 1 some"
expect "saved: 20 characters typed 0.1 s apart while lines are appended all land" $?
keys Escape && wait_final read_mode && save_out saved &&
    [ "$(head -c 21 "$work/out/saved")" = "H$text" ] && holds_log_with "$work/out/saved" "$text" "$work/app.log"
expect "saved: ':w FILE' typed key by key saves them with the lines appended" $?
stop_writer
quit_editor saved
expect "saved: the run ends normally" $?

# ---- rotated
fresh_log
start rotated app.log
wait_bottom '-- READ_MODE --' && keys i && wait_bottom '-- WRITE_MODE --' && keys -l EDIT &&
    wait_for 'EDITline 1 some' && keys Escape && wait_final read_mode
expect "rotated: an unsaved edit" $?
start_writer 0.02
mark_output
mv "$work/app.log" "$work/app.log.1"
wait_said 'File was modified!'
expect "rotated: the log renamed away and made anew says so" $?
# on_last_line: the cursor stands on the last line of the file read.
on_last_line() { [ "$(row "$(($(cursor | cut -d' ' -f1) + 1))")" = "$(tail -n 1 "$work/app.log.1")" ]; }
settle && keys G && wait_final on_last_line
expect "rotated: G goes to the end of the file read" $?
keys A && wait_final write_mode && typed_slowly TAIL && wait_for "xxxxTAIL" && keys Escape && wait_final read_mode
expect "rotated: text typed 0.1 s apart lands" $?
settle && keys u && wait_gone TAIL && settle && keys C-r && wait_for TAIL
expect "rotated: u and ctrl+r act" $?
save_out rotated && cmp -s "$work/out/rotated" <(printf 'EDIT'; head -c -1 "$work/app.log.1"; printf 'TAIL\n')
expect "rotated: ':w FILE' saves the file read with both edits" $?
settle && run_command w && wait_said 'File was concurrently modified. Override? y/n' && keys n && settle &&
    [ "$(head -c 4 "$work/app.log")" = W000 ]
expect "rotated: ':w' over the name asks, 'n' leaves the new log" $?
stop_writer
quit_editor rotated
expect "rotated: the run ends normally" $?

# ---- truncated
fresh_log
start truncated app.log
wait_bottom '-- READ_MODE --' && run_command 500 && wait_final cursor_is "14 0" && keys i &&
    wait_final write_mode && keys -l EDIT && wait_for 'EDITline 500 some' && keys Escape && wait_final read_mode
expect "truncated: an edit on line 500" $?
start_writer 0.02
cp "$work/app.log" "$work/app.log.1" && truncate -s 0 "$work/app.log"
# 20 lines appended, then the writer rests: the log stays far below the
# edit's old offset.
has_lines() { [ "$(wc -l <"$1")" -ge "$2" ]; }
poll has_lines "$work/app.log" 20 && stop_writer
wait_for EDIT && settle
expect "truncated: the edit shows after the log is cut" $?
save_out truncated && [ "$(grep -c EDIT "$work/out/truncated")" = 1 ] &&
    holds_log_with "$work/out/truncated" EDIT "$work/app.log" && ! grep -q '^line' "$work/out/truncated"
expect "truncated: ':w FILE' saves the edit with the log as it is now" $?
settle && run_command w && wait_said 'File was concurrently modified. Override? y/n' && keys y &&
    wait_said 'Saved successful' && cmp -s "$work/app.log" "$work/out/truncated"
expect "truncated: ':w' over the log asks, and 'y' saves the same" $?
quit_editor truncated
expect "truncated: the run ends normally" $?

# ---- rewritten: the editor held while the log changes and a key comes.
held() { settle && python3 "$(dirname "${BASH_SOURCE[0]}")/hold_editor.py" "$latest" "$@"; }
# rewrite N: appends a line, then writes the whole log again in place in one
# write, the start of line N changed (no byte moves) and one more line at
# its end.
cat >"$work/rewrite.py" <<'EOF'
import os, sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "a") as f:
    f.write("appended first\n")
lines = open(path).read().split("\n")
lines[n - 1] = "CHANGED!! " + lines[n - 1][10:]
fd = os.open(path, os.O_WRONLY)
os.write(fd, ("\n".join(lines) + "appended second\n").encode())
os.close(fd)
EOF
fresh_log
cp "$work/app.log" "$work/before.log"
start rewritten app.log
wait_bottom '-- READ_MODE --' && run_command 500 && wait_final cursor_is "14 0"
expect "rewritten: the cursor on line 500" $?
mark_output
held 1 sh -c 'python3 "$1" "$2" 500 && tmux -L "$3" send-keys D' _ "$work/rewrite.py" "$work/app.log" "$socket" &&
    wait_said 'File was modified! The key did not run' && wait_final rows_are 15p 'CHANGED!! ome words here'
expect "rewritten: D that finds line 500 changed does not run and says so, the window shows it" $?
save_out rewritten-d && cmp -s "$work/out/rewritten-d" "$work/app.log"
expect "rewritten: ':w FILE' saves the log as it is" $?
cp "$work/before.log" "$work/app.log"
settle && run_command 600 && wait_final cursor_is "14 0" && keys y y && wait_said 'Copied line' &&
    settle && keys g && wait_final cursor_is "1 0"
expect "rewritten: line 600 copied, the window back at the top" $?
mark_output
held 1 sh -c 'python3 "$1" "$2" 600 && tmux -L "$3" send-keys p' _ "$work/rewrite.py" "$work/app.log" "$socket" &&
    wait_said 'File was modified! The key did not run' && settle && keys p && wait_said 'Nothing to paste'
expect "rewritten: p that finds the line copied changed does not run and says so, and the copy goes" $?
save_out rewritten-p && cmp -s "$work/out/rewritten-p" "$work/app.log"
expect "rewritten: ':w FILE' saves the log as it is" $?
quit_editor rewritten
expect "rewritten: the run ends normally" $?

finish
