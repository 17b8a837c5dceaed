#!/usr/bin/env bash
# The terminal is missing or goes away:
#   - standard input that is not a terminal (/dev/null, a pipe, no
#     controlling terminal at all) is refused at start with a message and
#     status 255, before the screen starts;
#   - SIGHUP (kill -HUP, with the pane still open) and the terminal closed
#     while SIGHUP is ignored (the end of its input) end the run with status
#     129: the unsaved edits are stashed, standard error and the log name
#     the session id, the terminal is restored when it is still there, and a
#     start with --sessionId=ID brings every edit back (":w", then cmp with
#     the same edits saved in a run of their own), with the cache on and
#     off, from read mode, the quit prompt and the ':' line;
#   - either one while a long search runs stops the search and ends the
#     run the same way.
# Usage: bash terminal_loss_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: terminal_loss_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
# Sanitizer builds are slower; the waits allow for it.
patience=20

refused=$'Ostrel: Standard input is not a terminal \n'
# not_a_terminal NAME COMMAND...: the command (a shell line) ends at once
# with status 255, the message on standard error and nothing on standard
# output (the screen never started).
not_a_terminal() {
    local name="$1" status
    (cd "$work" && HOME="$work/home" timeout 10 bash -c "$2") >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" = 255 ] && [ "$(cat "$work/err"; echo x)" = "${refused}x" ] && [ ! -s "$work/out" ]; then
        pass "$name"
    else
        fail "$name (status $status, stderr $(printf '%q' "$(cat "$work/err")"), stdout $(wc -c <"$work/out") bytes)"
    fi
}
printf 'text\n' >"$work/plain.txt"
not_a_terminal "standard input from /dev/null is refused" "$(printf '%q' "$binary") plain.txt </dev/null"
not_a_terminal "standard input from a pipe is refused" "echo x | $(printf '%q' "$binary") plain.txt"
if command -v setsid >/dev/null 2>&1; then
    not_a_terminal "no controlling terminal and /dev/null is refused" \
        "setsid -w $(printf '%q' "$binary") plain.txt </dev/null"
else
    skip "no controlling terminal (setsid is not installed)"
fi

# The change store of every run below lies in the work directory. A
# settings file turns the cache off; --cache turns it on again.
mkdir -p "$work/store" "$work/home/.ostrel"
printf '{"storage": "%s"}' "$work/store" >"$work/home/.ostrel/ostrelConfig.json"

for i in $(seq 1 300); do printf 'line %d of the document\n' "$i"; done >"$work/base.txt"

# The edits of every run: a removal, typed text and a removed line.
edit() {
    wait_bottom '-- READ_MODE --' || return 1
    keys x
    settle && keys i && wait_bottom '-- WRITE_MODE --' || return 1
    keys -l 'HUP-'
    wait_for 'HUP-ine 1 of' || return 1
    keys Escape
    wait_bottom '-- READ_MODE --' && settle || return 1
    keys Down Down
    settle && keys d d && wait_gone 'line 3 of the document' && settle
}

# save FILE: ":w", until the edits are in the file and the message has gone
# again (keys typed while it shows are dropped).
differs() { ! cmp -s "$work/base.txt" "$work/$1"; }
save() { run_command 'w' && poll differs "$1" && wait_gone 'Saved successful'; }

# The same edits saved in a run of their own: the document every restored
# run must save.
cp "$work/base.txt" "$work/expected.txt"
start control expected.txt
edit
save expected.txt
expect "the edits save in a run of their own" $?
quit_editor control
cmp -s "$work/base.txt" "$work/expected.txt"
[ $? = 1 ] && grep -q '^HUP-ine 1 of the document$' "$work/expected.txt"
expect "the edits change the document" $?

# ended NAME [FILES]: the run ended with status 129 and named the session
# id of its file (of each of the files, given by name) on standard error
# and in the log; sets $id to the id of the last one.
# id_of NAME FILE: the session id that the run named for the file.
id_of() {
    grep -F -- "$2 are stashed" "$work/$1.err" | grep -o -- '--sessionId=[0-9a-f]\{32\}$' | cut -d= -f2
}
ended() {
    local status name="$1" file
    shift
    [ $# = 0 ] && set -- ""
    status="$(wait_status "$name")"
    for file in "$@"; do
        id="$(id_of "$name" "$file")"
        [ -n "$id" ] && grep -q -- "--sessionId=$id\$" "$work/home/.ostrel/ostrel.log" || break
    done
    if [ "$status" != 129 ] || [ -z "$id" ] || [ "$(wc -l <"$work/$name.err")" != $# ]; then
        echo "   status $status, standard error:"
        sed 's/^/   | /' "$work/$name.err"
        return 1
    fi
}

# restored NAME FILE ARGS...: a start with --sessionId=$id shows the edits;
# ":w" writes them, and the file equals the expected one.
restored() {
    local name="$1" file="$2"
    shift 2
    cmp -s "$work/base.txt" "$work/$file" || { echo "   the hang-up changed the file"; return 1; }
    start "$name" "$file" "--sessionId=$id" "$@"
    wait_for 'HUP-ine 1 of' || { screen | sed 's/^/   | /'; return 1; }
    save "$file" || { screen | sed 's/^/   | /'; return 1; }
    quit_editor "$name" || return 1
    cmp "$work/expected.txt" "$work/$file"
}

# alternate_off: the pane has left the editor's alternate screen.
alternate_off() { [ "$(tmux -L "$socket" display-message -p '#{alternate_on}')" = 0 ]; }

# SIGHUP in read mode, the cache on.
cp "$work/base.txt" "$work/on.txt"
start hup_on on.txt --cache=1M
edit
kill -HUP "$(editor_pid hup_on)"
ended hup_on
expect "SIGHUP ends the run with status 129 and names the session id (cache on)" $?
poll alternate_off
expect "SIGHUP restores the terminal" $?
restored back_on on.txt --cache=1M
expect "--sessionId brings every edit back (cache on)" $?

# SIGHUP with edits in two files, one of them no longer shown: each file's
# edits come back under its own session id.
cp "$work/base.txt" "$work/first.txt"
cp "$work/base.txt" "$work/second.txt"
start hup_two first.txt --cache=1M
edit
run_command 'e second.txt' && wait_for 'line 1 of the document'
edit
kill -HUP "$(editor_pid hup_two)"
ended hup_two first.txt second.txt
expect "SIGHUP stashes the edits of every file shown in the run" $?
restored back_second second.txt --cache=1M
expect "--sessionId brings the edits of the file shown last back" $?
id="$(id_of hup_two first.txt)"
restored back_first first.txt --cache=1M
expect "--sessionId brings the edits of the file shown before back" $?

# SIGHUP while the quit prompt waits for its answer, the cache off; the
# edits come back with the cache on as well.
cp "$work/base.txt" "$work/off.txt"
start hup_off off.txt
edit
keys C-x
wait_for 'Quit: y/n' && settle
kill -HUP "$(editor_pid hup_off)"
ended hup_off
expect "SIGHUP ends the quit prompt with status 129 (cache off)" $?
restored back_off off.txt --cache=1M
expect "--sessionId brings every edit back (cache off)" $?

# start_hup_ignored NAME FILE: the editor on FILE in a fresh pane whose
# shell ignores SIGHUP (the editor inherits that), so that only the end of
# the terminal's input tells it the terminal closed.
start_hup_ignored() {
    {
        printf "trap '' HUP\n"
        printf 'cd %q || exit 1\n' "$work"
        printf 'echo $$ >%q\n' "$work/$1.pid"
        printf 'env HOME=%q LANG=C.UTF-8 TERM=tmux-256color %q %q 2>%q\n' \
            "$work/home" "$binary" "$2" "$work/$1.err"
        printf 'echo $? >%q; mv %q %q\n' "$work/$1.status.tmp" "$work/$1.status.tmp" "$work/$1.status"
    } >"$work/$1.sh"
    open_run "$1"
}

# The terminal closed while SIGHUP is ignored and the ':' line is open: the
# end of the terminal's input ends the run.
cp "$work/base.txt" "$work/closed.txt"
start_hup_ignored closed closed.txt
edit
keys :
wait_bottom ':' && settle
stop_tmux
ended closed
expect "a closed terminal ends the ':' line with status 129 though SIGHUP is ignored" $?
restored back_closed closed.txt
expect "--sessionId brings every edit back (terminal closed)" $?

# A hang-up, or the terminal closed, while a search runs: the search stops
# as ctrl+c stops it and the run ends. "[ab]+[xy]" tries every start
# position of a line of 200,000 letters against the rest of the line up
# to the "x" of the next one: minutes of work.
{ printf 'ab%.0s' $(seq 100000); printf '\nx\n'; } >"$work/pairs.txt"
# search_runs: the long search has started and shows its progress.
search_runs() {
    wait_bottom '-- READ_MODE --' && settle || return 1
    keys / && wait_bottom '/' || return 1
    keys -l '[ab]+[xy]' && wait_bottom '/[ab]+[xy]' || return 1
    keys Enter && wait_bottom 'Searching'
}
gone() { [ ! -d "/proc/$1" ]; }
start hup_search pairs.txt
search_runs
expect "the search over the long line runs" $?
pid="$(editor_pid hup_search)"
kill -HUP "$pid"
[ "$(wait_status hup_search)" = 129 ] && [ ! -s "$work/hup_search.err" ] && poll gone "$pid"
expect "SIGHUP during a search ends the run with status 129" $?

start_hup_ignored closed_search pairs.txt
search_runs
expect "the search over the long line runs (SIGHUP ignored)" $?
pid="$(editor_pid closed_search)"
stop_tmux
[ "$(wait_status closed_search)" = 129 ] && [ ! -s "$work/closed_search.err" ] && poll gone "$pid"
expect "the terminal closed during a search ends the run with status 129 though SIGHUP is ignored" $?

# Without unsaved edits a hang-up has nothing to report.
start quiet plain.txt
wait_bottom '-- READ_MODE --' && settle
kill -HUP "$(editor_pid quiet)"
[ "$(wait_status quiet)" = 129 ] && [ ! -s "$work/quiet.err" ]
expect "SIGHUP without edits ends the run quietly" $?

finish
