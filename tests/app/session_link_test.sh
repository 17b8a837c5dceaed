#!/usr/bin/env bash
# A session folder replaced by a symbolic link while the editor runs (the
# cache off, so the edits live in it): the editor never follows the link to
# clean up, yet ctrl+x y still ends the run. What could not be cleaned up
# stays where it is and is named once on standard error, with the status of
# a run that reports an error; the edit saved elsewhere before is kept.
# Usage: bash session_link_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: session_link_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
# Sanitizer builds are slower; the waits allow for it.
patience=20

store="$work/sl"
mkdir -p "$store" "$work/home/.ostrel"
# A settings file leaves the cache off.
printf '{"storage": "%s/"}\n' "$store" >"$work/home/.ostrel/ostrelConfig.json"
for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$work/f.txt"
cp "$work/f.txt" "$work/before.txt"

start linked f.txt
wait_bottom '-- READ_MODE --' && settle
keys i && wait_bottom '-- WRITE_MODE --' && keys -l EDIT && wait_rows 2p 'EDIT    line 1 text' &&
    keys Escape && wait_bottom '-- READ_MODE --' && settle
expect "'i EDIT Esc' edits the first line" $?

# The session folder becomes a link to the folder under another name.
session="$(ls "$store")"
[ -n "$session" ] && [ -d "$store/$session" ] && [ ! -L "$store/$session" ] &&
    mv "$store/$session" "$store/$session.real" && ln -s "$session.real" "$store/$session"
expect "the session folder ($session) is replaced by a link" $?
ls -la "$store/$session.real" >"$work/real.before"

run_command 'w other.txt' && wait_said 'Saved successful'
{ printf 'EDIT    line 1 text\n'; tail -n +2 "$work/before.txt"; } >"$work/expected.txt"
cmp -s "$work/expected.txt" "$work/other.txt"
expect "the edit is saved elsewhere with ':w other.txt'" $?

settle
keys C-x
wait_for 'Quit: y/n' && keys y
status="$(wait_status linked)"
[ "$status" = 255 ]
expect "ctrl+x y ends the run, with the status of a run that reports an error ($status)" $?
[ "$(grep -c 'Session directory is a symbolic link' "$work/linked.err")" = 1 ] &&
    [ "$(wc -l <"$work/linked.err")" = 1 ] && grep -qF "$store/$session" "$work/linked.err"
expect "standard error names the link once, and nothing else" $?
sed 's/^/   | /' "$work/linked.err"
[ "$(readlink "$store/$session")" = "$session.real" ] && ls -la "$store/$session.real" | cmp -s - "$work/real.before"
expect "the link and the folder it points to are left as they were" $?
cmp -s "$work/before.txt" "$work/f.txt" && cmp -s "$work/expected.txt" "$work/other.txt"
expect "the file is as it was and the copy keeps the edit" $?

finish
