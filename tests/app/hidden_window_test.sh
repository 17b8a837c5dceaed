#!/usr/bin/env bash
# A file's window that is not shown keeps the file it opened, as the shown
# window does. Each case edits a.txt (EDIT- typed before "alpha line 05"),
# shows b.txt with ':e', lets another program change a.txt, then shows
# a.txt again with '9' or '8':
#
#   mv        a new file renamed over the name;
#   inplace   the file rewritten in place (the window reads that very file,
#             so its edit stands at its offset in the new text);
#   recreate  the file removed and made anew;
#   seen      the new file renamed over the name while a.txt was still
#             shown, "File was modified!" seen before ':e'.
#
# Shown again, the window says "File was modified!" and shows its edits over
# the file it holds; ':w' asks "File was concurrently modified. Override?
# y/n", 'n' leaves the other program's file as it is, and ':w FILE' saves
# the document as shown.
#
#   paste     a line of a.txt copied with 'yy' before b.txt is shown and
#             a.txt replaced: 'p' in b.txt pastes the line as copied.
#   hangup    a.txt replaced while b.txt is shown, then SIGHUP: the line on
#             standard error says a.txt is no longer the file the edits were
#             made over and names the whole document as shown (written
#             beside the stash, the document typed); a start with the
#             session id refuses the stash and leaves the file.
#
# Usage: bash hidden_window_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: hidden_window_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

store="$work/store"
mkdir -p "$store" "$work/out"
for i in $(seq -w 1 30); do echo "alpha line $i"; done >"$work/alpha.txt"
for i in $(seq -w 1 30); do echo "OTHER PROGRAM $i"; done >"$work/other.txt"
sed '5s/^/EDIT-/' "$work/alpha.txt" >"$work/edited.txt"
# The edit at its byte offset (56) in the other program's text.
{ head -c 56 "$work/other.txt"; printf 'EDIT-'; tail -c +57 "$work/other.txt"; } >"$work/edited_other.txt"

# edit_then_leave NAME: the editor on a.txt, EDIT- typed before line 5,
# then b.txt shown with ':e'.
edit_then_leave() {
    cp "$work/alpha.txt" "$work/a.txt"
    echo 'bee file' >"$work/b.txt"
    start "$1" a.txt "--storage=$store"
    wait_bottom '-- READ_MODE --' && settle && run_command 5 && wait_cursor "5 0" && settle || return 1
    keys i && wait_bottom '-- WRITE_MODE --' && keys -l EDIT- && wait_for 'EDIT-alpha line 05' || return 1
    keys Escape && wait_bottom '-- READ_MODE --' && settle || return 1
    [ "${seen:-}" = 1 ] && { replace mv && wait_said 'File was modified!' && settle || return 1; }
    run_command 'e b.txt' && wait_screen 2p 'bee file' "1 0"
}

# replace HOW: the other program puts its text under the name a.txt.
replace() {
    case "$1" in
    mv) cp "$work/other.txt" "$work/a.tmp" && mv "$work/a.tmp" "$work/a.txt" ;;
    inplace) cat "$work/other.txt" >"$work/a.txt" ;;
    recreate) rm "$work/a.txt" && cp "$work/other.txt" "$work/a.txt" ;;
    esac
}

# shown_again KEY DOCUMENT: KEY shows a.txt again with the message and the
# first rows of DOCUMENT (a file), the cursor back on the edit's line.
shown_again() {
    keys "$1"
    wait_said 'File was modified!' && wait_final rows_are 2,7p "$(head -n 6 "$2")"
}

# asks_then_saves NAME DOCUMENT: ':w' asks, 'n' leaves a.txt to the other
# program, and ':w FILE' writes DOCUMENT.
asks_then_saves() {
    run_command w && wait_bottom 'File was concurrently modified. Override? y/n' || return 1
    keys n
    settle && cmp "$work/other.txt" "$work/a.txt" || return 1
    save_to "$work/out/$1" && cmp "$2" "$work/out/$1"
}

for case in 'mv 9 edited' 'inplace 8 edited_other' 'recreate 9 edited' 'seen 8 edited'; do
    read -r how key document <<<"$case"
    seen=0
    if [ "$how" = seen ]; then seen=1; fi
    edit_then_leave "$how"
    expect "$how: a.txt edited, then b.txt shown" $?
    mark_output
    if [ "$how" != seen ]; then replace "$how"; fi
    shown_again "$key" "$work/$document.txt"
    expect "$how: '$key' shows a.txt again with the message and the edit over the file it holds" $?
    asks_then_saves "$how" "$work/$document.txt"
    expect "$how: ':w' asks, 'n' keeps the other program's file, ':w FILE' saves the document shown" $?
    quit_editor "$how"
    expect "$how: the run ends normally" $?
done
seen=0

# ---- paste: a line of a.txt copied with 'yy', b.txt shown, a.txt
# replaced; 'p' in b.txt pastes the line as it was copied.
cp "$work/alpha.txt" "$work/a.txt"
echo 'bee file' >"$work/b.txt"
start paste a.txt
wait_bottom '-- READ_MODE --' && settle && keys y y && settle && run_command 'e b.txt' &&
    wait_screen 2p 'bee file' "1 0"
expect "paste: the first line of a.txt copied, then b.txt shown" $?
replace mv
settle && keys p
wait_final rows_are 2,3p $'bee file\nalpha line 01'
expect "paste: 'p' pastes the line copied, not the other program's text now under the name" $?
quit_editor paste
expect "paste: the run ends normally" $?

# ---- hangup: a.txt replaced while b.txt is shown, then SIGHUP.
edit_then_leave hangup
expect "hangup: a.txt edited, then b.txt shown" $?
replace mv
kill -HUP "$(editor_pid hangup)"
status="$(wait_status hangup)"
line="$(cat "$work/hangup.err")"
id="$(printf '%s' "$line" | grep -o -- '--sessionId=[0-9a-f]\{32\}$' | cut -d= -f2)"
shown="$(printf '%s' "$line" | sed -n 's/.* the whole document as shown is in \(.*\); to get them back.*/\1/p')"
[ "$status" = 129 ] && [ -n "$id" ] &&
    [[ "$line" == *"a.txt is no longer the file they were made over (it was replaced or removed)"* ]] &&
    [ "$shown" = "$store/$id/as-shown-a.txt" ] && cmp "$work/edited.txt" "$shown"
checked=$?
[ "$checked" = 0 ] || echo "   status $status, standard error: $line"
expect "hangup: the line names the document as shown beside the stash, and it holds the edit" "$checked"
start hangup_back a.txt "--storage=$store" "--sessionId=$id"
[ "$(wait_status hangup_back)" = 255 ] &&
    grep -qF -- "Ostrel: Can't load changes for window : $id. Looks like file was modified after:" "$work/hangup_back.err" &&
    cmp "$work/other.txt" "$work/a.txt"
checked=$?
[ "$checked" = 0 ] || echo "   standard error: $(cat "$work/hangup_back.err")"
expect "hangup: the start refuses the stash over the other program's file" "$checked"

finish
