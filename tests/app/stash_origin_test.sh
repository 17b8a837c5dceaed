#!/usr/bin/env bash
# A stash loads only over the file it was made over. Each run types MYEDIT
# before "line 3" of a file of six lines, started with --storage=DIR, and
# hangs up (the edits are stashed):
#   - nothing changed: the line on standard error names --storage=DIR and
#     --sessionId=ID; started as it says, the editor shows the edit where it
#     was typed and ":w other" saves the document typed;
#   - the file changed under the name before the hang-up (sed -i, another
#     run's save): the line says the file is no longer the one the edits
#     were made over and names the whole document as shown, written beside
#     the stash; the start refuses the stash (status 255, the message says
#     what differs) and leaves the file as it is;
#   - a backup of another text copied over the file with its time (cp -p)
#     after the hang-up: refused the same way; --force loads it all the same;
#   - the stash of p1/notes.txt started for a copy p2/notes.txt: refused,
#     the message names both; started for p3/notes.txt, which does not
#     exist, refused the same way, and no file is left there; started for
#     p1/notes.txt it loads.
# Usage: bash stash_origin_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: stash_origin_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
patience=20

store="$work/store"
mkdir -p "$store"
lines() { printf '%s 1\n%s 2\n%s 3\n%s 4\n%s 5\n%s 6\n' "$1" "$1" "$1" "$1" "$1" "$1"; }
lines line >"$work/base.txt"
{ printf 'line 1\nline 2\nMYEDIT'; tail -n +3 "$work/base.txt"; } >"$work/expected.txt"

# typed NAME FILE: the editor on FILE (relative to $work) with the store,
# MYEDIT typed before "line 3", back in read mode.
typed() {
    start "$1" "$2" "--storage=$store"
    wait_bottom '-- READ_MODE --' && settle || return 1
    keys Down Down
    settle && keys i && wait_bottom '-- WRITE_MODE --' || return 1
    keys -l MYEDIT
    wait_for 'MYEDITline 3' || return 1
    keys Escape
    wait_bottom '-- READ_MODE --' && settle
}

# hang_up NAME: SIGHUP to the run; sets $line to its line on standard
# error, $id to the session id and $args to the start it names (without
# the program's name).
line="" id="" args=""
hang_up() {
    kill -HUP "$(editor_pid "$1")"
    local status
    status="$(wait_status "$1")"
    line="$(cat "$work/$1.err")"
    id="$(printf '%s' "$line" | grep -o -- '--sessionId=[0-9a-f]\{32\}$' | cut -d= -f2)"
    args="$(printf '%s' "$line" | sed -n 's/.*; to get them back, start: ostrel //p')"
    [ "$status" = 129 ] && [ -n "$id" ] && [ -n "$args" ] && [ "$(wc -l <"$work/$1.err")" = 1 ] ||
        { echo "   status $status, standard error: $line"; return 1; }
}

# as_said NAME [EXTRA...]: starts the run NAME as the line says (its words
# as a shell reads them), with EXTRA after them.
as_said() {
    local name="$1"
    shift
    eval "set -- $args \"\$@\""
    start "$name" "$@"
}

# loads NAME FILE: the run NAME shows MYEDIT before "line 3" on the third
# row; ":w FILE" saves the document, which equals the one typed.
loads() {
    wait_rows 2,4p $'line 1\nline 2\nMYEDITline 3' && settle || return 1
    run_command "w $2" && poll test -s "$work/$2" && wait_gone 'Saved successful' || return 1
    quit_editor "$1" && cmp "$work/expected.txt" "$work/$2"
}

# refused NAME TEXT: the run NAME ended at once with status 255 and a
# message that holds TEXT, and "Use --force.", and the editor never drew
# the document.
refused() {
    local status
    status="$(wait_status "$1")"
    [ "$status" = 255 ] && grep -qF -- "Ostrel: Can't load changes for window : $id. $2" "$work/$1.err" &&
        grep -qF 'Use --force.' "$work/$1.err" && ! grep -qF MYEDIT "$work/$1.output" ||
        { echo "   status $status, standard error: $(cat "$work/$1.err")"; return 1; }
}

# beside: the line names the whole document as shown, written beside the
# stash, and it is the document typed.
beside() {
    local document
    document="$(printf '%s' "$line" | sed -n 's/.* the whole document as shown is in \(.*\); to get them back.*/\1/p')"
    [ "$document" = "$store/$id/as-shown-f.txt" ] && cmp "$work/expected.txt" "$document" &&
        [ "$(stat -c %a "$document")" = 600 ] ||
        { echo "   line: $line"; return 1; }
}

# ---- Nothing changed: the line names every option the start needs.
cp "$work/base.txt" "$work/f.txt"
typed same f.txt && hang_up same
expect "a hang-up stashes the edits and names the start" $?
[[ "$args" == *" --storage=$store/ --sessionId=$id" ]]
expect "the start named holds --storage=DIR ($args)" $?
as_said same_back
loads same_back same.out
expect "started as the line says, the edit loads where it was typed and saves" $?

# ---- The file replaced under its name before the hang-up.
cp "$work/base.txt" "$work/f.txt"
typed sed f.txt
sed -i '1i # header' "$work/f.txt"
hang_up sed && [[ "$line" == *"f.txt is no longer the file they were made over (it was replaced or removed)"* ]]
expect "sed -i before the hang-up: the line says the file is no longer the one edited" $?
beside
expect "sed -i before the hang-up: the whole document as shown is beside the stash" $?
as_said sed_back
refused sed_back "Looks like file was modified after: size 42 bytes then, 51 now; write time " &&
    [ "$(cat "$work/f.txt")" = "$(printf '# header\n'; cat "$work/base.txt")" ]
expect "sed -i before the hang-up: the start refuses the stash and leaves the file" $?

# Another run saves the file (a new file renamed over the name) while the
# first one keeps its edit. The harness ends the previous run's server when
# it starts the next: the first run's server is kept aside meanwhile (the
# cleanup at exit ends it whatever happens).
cp "$work/base.txt" "$work/f.txt"
typed first f.txt
first_socket="$socket"
socket="none-$$"
start other f.txt
wait_bottom '-- READ_MODE --' && settle && keys i && wait_bottom '-- WRITE_MODE --' && keys -l X &&
    wait_for 'Xline 1' && keys Escape && wait_bottom '-- READ_MODE --' && settle && run_command w &&
    poll grep -q '^Xline 1$' "$work/f.txt" && wait_gone 'Saved successful' && quit_editor other
expect "another run saves the file" $?
stop_tmux
run=first socket="$first_socket" latest=""
hang_up first && beside
expect "another run's save before the hang-up: the whole document as shown is beside the stash" $?
as_said first_back
refused first_back "Looks like file was modified after: size 42 bytes then, 43 now;"
expect "another run's save before the hang-up: the start refuses the stash" $?

# ---- A backup of another text of the same size, copied over the file
# with its older time after the hang-up.
cp "$work/base.txt" "$work/f.txt"
lines LINE >"$work/backup.txt"
touch -d '1 hour ago' "$work/backup.txt"
typed backup f.txt && hang_up backup && [[ "$line" != *"no longer the file"* ]]
expect "a hang-up over an unchanged file writes no document beside" $?
cp -p "$work/backup.txt" "$work/f.txt"
as_said backup_back
refused backup_back "Looks like file was modified after: write time " && cmp -s "$work/backup.txt" "$work/f.txt"
expect "cp -p of a backup after the hang-up: the start refuses the stash" $?
as_said backup_forced --force
wait_rows 2,4p $'LINE 1\nLINE 2\nMYEDITLINE 3' && quit_editor backup_forced
expect "--force loads the stash over the backup all the same" $?

# ---- The stash of p1/notes.txt started for p2/notes.txt, a copy of it.
mkdir -p "$work/p1" "$work/p2"
cp "$work/base.txt" "$work/p1/notes.txt"
typed notes p1/notes.txt && hang_up notes
cp -p "$work/p1/notes.txt" "$work/p2/notes.txt"
start notes_p2 p2/notes.txt "--storage=$store" "--sessionId=$id"
refused notes_p2 "The changes were stashed over another file: made over $work/p1/notes.txt, not $work/p2/notes.txt."
expect "the stash of p1/notes.txt is refused for p2/notes.txt" $?
mkdir -p "$work/p3"
start notes_p3 p3/notes.txt "--storage=$store" "--sessionId=$id"
refused notes_p3 "The changes were stashed over another file: made over $work/p1/notes.txt, not $work/p3/notes.txt" &&
    [ ! -e "$work/p3/notes.txt" ]
expect "the stash refused for p3/notes.txt, which did not exist, leaves no file there" $?
as_said notes_p1
loads notes_p1 notes.out
expect "the stash of p1/notes.txt loads for p1/notes.txt" $?

finish
