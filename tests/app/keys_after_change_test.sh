#!/usr/bin/env bash
# Keys that come right after another program changed the file, and stashes
# made after the window took changes in; the Esc delay as a user has it:
#
#   G          a writer appends a line to app.log every 20 ms (opening it
#              by name for each line); the log is renamed away and the
#              writer makes it anew; G typed 20-60 ms later reaches the end
#              of the file the window shows: with an unsaved edit the file
#              read, without one the new log. Five tries each. Then with an
#              unsaved edit and no writer: ten lines appended 10 ms apart,
#              the log renamed away at once and no new one made; G 20-60 ms
#              later reaches the last line in the file read (five tries).
#   term, hup  an unsaved edit, then a line appended by another program and
#              shown; SIGTERM (SIGHUP) stashes the edit, and the start that
#              the line on standard error names loads it without --force,
#              over the file with the line appended.
#   stash      the same with ":stash", then the quit: a start with
#              --sessionId loads it.
#
# Usage: bash keys_after_change_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: keys_after_change_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

source "$(dirname "${BASH_SOURCE[0]}")/log_writer.sh"
trap 'stop_writer; end_servers; rm -rf "$work"' EXIT

# rotate.py LOG EDITED SOCKET: renames LOG to LOG.1 and, 20-60 ms later (at
# once when not EDITED, once the writer's new LOG holds two lines, so that
# its first line is not its end), sends G; prints the writer's highest
# number in the files then, and how many ms after the rename G went. EDITED
# "empty": the ten lines are written first, and no new LOG is made.
cat >"$work/rotate.py" <<'EOF'
import os, random, re, subprocess, sys, time
log, edited, socket = sys.argv[1], sys.argv[2] != "no", sys.argv[3]
if sys.argv[2] == "empty":
    for i in range(10):
        with open(log, "a") as f:
            f.write("W%08d xxxxxxxxxxxxxxxxxxxx\n" % i)
        time.sleep(0.01)
def last(path):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        return -1
    found = re.match(r"W(\d{8}) ", lines[-1]) if lines else None
    return int(found.group(1)) if found else -1
os.rename(log, log + ".1")
start = time.monotonic()
time.sleep(random.uniform(0.02, 0.06) if edited else 0)
while not edited:
    try:
        if len(open(log).read().splitlines()) >= 2:
            break
    except OSError:
        pass
    time.sleep(0.002)
reached = max(last(log + ".1"), -1 if edited else last(log))
subprocess.run(["tmux", "-L", socket, "send-keys", "G"], check=True)
print(reached, int((time.monotonic() - start) * 1000))
EOF
# number_of LINE: the writer's number in LINE, nothing for another line.
number_of() { sed -n 's/^W0*\([0-9][0-9]*\) x*$/\1/p' <<<"$1"; }
# at_least N: the cursor stands on a line of the writer's numbered N or more.
at_least() {
    local n
    n="$(number_of "$(row "$(($(cursor | cut -d' ' -f1) + 1))")")"
    [ -n "$n" ] && [ "$n" -ge "$1" ]
}

# ---- G
for edited in yes no empty; do
    for try in 1 2 3 4 5; do
        name="g_${edited}_$try"
        for i in $(seq 1 300); do echo "line $i some words here"; done >"$work/app.log"
        rm -f "$work/app.log.1"
        start "$name" app.log
        wait_bottom '-- READ_MODE --' && settle || { fail "$name: the editor starts"; continue; }
        if [ "$edited" != no ]; then
            keys i && wait_bottom '-- WRITE_MODE --' && keys -l X && wait_for 'Xline 1 some' && keys Escape &&
                wait_final read_mode || { fail "$name: an unsaved edit"; continue; }
        fi
        [ "$edited" = empty ] || { start_writer 0.02 && sleep 0.3; }
        mark_output
        reached="$(python3 "$work/rotate.py" "$work/app.log" "$edited" "$socket")"
        echo "   (G sent ${reached#* } ms after the rotation)"
        reached="${reached% *}"
        wait_final at_least "$reached"
        expect "G (edit: $edited, try $try): reaches the end of the file shown (line W$reached or later)" $?
        stop_writer
        quit_editor "$name" >/dev/null
    done
done

# ---- term, hup, stash: the stash records the file as the window took it in.
store="$work/store"
mkdir -p "$store" "$work/home/.ostrel"
printf '{"storage": "%s"}' "$store" >"$work/home/.ostrel/ostrelConfig.json"
# appended NAME [ARGS...]: the run NAME on a fresh NAME.txt (with ARGS),
# "EDIT-" typed at its start, then a line appended by another program and
# shown.
appended() {
    printf 'first line\nsecond line\n' >"$work/$1.txt"
    start "$1" "$1.txt" "${@:2}"
    wait_bottom '-- READ_MODE --' && settle && keys i && wait_bottom '-- WRITE_MODE --' || return 1
    keys -l 'EDIT-' && wait_for 'EDIT-first line' && keys Escape && wait_final read_mode || return 1
    echo "appended by another program" >>"$work/$1.txt"
    wait_for "appended by another program" && settle
}
# loads NAME WORDS...: a start with WORDS shows the edit and the line
# appended; the run then quits.
loads() {
    local name="$1"
    shift
    start "$name" "$@"
    wait_for 'EDIT-first line' && wait_for 'appended by another program' || return 1
    quit_editor "$name"
}
for signal in TERM HUP; do
    name="$(tr 'A-Z' 'a-z' <<<"$signal")"
    appended "$name"
    expect "$name: an unsaved edit and a line appended, shown" $?
    kill "-$signal" "$(editor_pid "$name")"
    wait_status "$name" >/dev/null
    words="$(sed -n 's/.*; to get them back, start: ostrel //p' "$work/$name.err")"
    [ -n "$words" ] && eval "set -- $words" && loads "${name}_back" "$@"
    expect "$name: the start named loads the stash without --force" $?
done
rm -rf "${store:?}"/*
# ':stash' writes what the cache holds.
appended stash --cache=1MB
expect "stash: an unsaved edit and a line appended, shown" $?
run_command stash && wait_said 'Changes stashed'
expect "stash: ':stash' stashes" $?
quit_editor stash
id="$(basename "$(dirname "$(ls "$store"/*/_m.oxl | head -n 1)")")"
loads stash_back stash.txt "--sessionId=$id"
expect "stash: a start with --sessionId loads it without --force" $?

finish
