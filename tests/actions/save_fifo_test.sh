#!/usr/bin/env bash
# A FIFO takes the edited file's name, then ":w" and a ctrl+c. Opening the
# FIFO would wait for a writer, and a ctrl+c could not end that wait: the
# save reads the file the window holds open instead. The name holds no
# regular file any more, so the save fails as for a deleted file (the FIFO
# is left alone), the editor takes keys again, and ":w" into another file
# saves every edit (checked with cmp).
#
#   tests/actions/save_fifo_test.sh BUILD/ostrel
set -u
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

# A save that waits on the FIFO is ended by opening it for writing too
# (a read-write open of a FIFO never waits), so that the run can go.
release_fifo() { [ -p "$work/f.txt" ] && timeout 2 bash -c ': <>"$1"' _ "$work/f.txt"; }
trap 'release_fifo; end_servers; rm -rf "$work"' EXIT

for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$work/f.txt"
{ printf 'EDIT'; cat "$work/f.txt"; } >"$work/expected.txt"

# The cache on (the default without a settings file), the change store in
# the run's own folder.
mkdir -p "$work/store"
start fifo f.txt "--storage=$work/store" --cache=1M
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
keys -l EDIT
wait_for 'EDIT    line 1 text'
keys Escape
wait_for '-- READ_MODE --'
settle

rm "$work/f.txt"
mkfifo "$work/f.txt"
run_command w
# Sent without a new mark: the message may come before the ctrl+c does.
tmux -L "$socket" send-keys C-c
wait_said 'Fail, source file deleted during saving...'
expect "the save fails at once and says why" $?
settle
expect "the editor takes keys again" $?
[ -p "$work/f.txt" ] && [ -z "$(find "$work" -maxdepth 1 -name '.f.txt*')" ]
expect "the FIFO is left as it was and no temporary file remains" $?

# The message is gone once a key is read; then the document goes elsewhere.
release_fifo
keys Escape
poll bottom_starts '-- READ_MODE --'
run_command "w $work/other.txt" && wait_said 'Saved successful' && cmp -s "$work/other.txt" "$work/expected.txt"
expect ":w into another file saves the edited document" $?

quit_editor fifo
expect "the run ends normally afterwards" $?

finish
