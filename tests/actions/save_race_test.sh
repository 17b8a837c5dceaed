#!/usr/bin/env bash
# Saves that meet another run's save, and saves that end or fail halfway:
#
#   two_runs  two runs save one file of mode 0600 at once, each held by the
#             fault library (FaultShim.cpp) just before its rename: the
#             second never takes the first's finished file for a leftover
#             nor puts its own under its name, and each rename puts its own
#             run's document under the name, which the run then says.
#   killed    a save killed at its rename, its file complete, of the file's
#             mode (0644) and under a hidden name, with unnamed files and
#             without them: the next ':w' removes that file and saves.
#   unsynced  the folder sync after the rename fails: the file holds the new
#             document, the bar says the save was made but could not be
#             confirmed, with the reason, and the edits count as saved (a
#             plain ':w' then finds no changes).
#   own_name  a file whose name is 252 dots and "oxl" (255 bytes, so that
#             its shortened hidden name would be its own name) is saved.
#
#   tests/actions/save_race_test.sh BUILD/ostrel
set -u
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"
ostrel="$binary"
source "$(dirname "${BASH_SOURCE[0]}")/../app/faulty.sh"
# edit_and_save NAME WRAPPER FILE TEXT: the editor through the wrapper on
# FILE, TEXT typed at the start and ':w' sent.
edit_and_save() {
    binary="$2"
    start "$1" "$3"
    binary="$ostrel"
    wait_bottom '-- READ_MODE --' && keys i && wait_bottom '-- WRITE_MODE --' && keys -l "$4" &&
        wait_for "$4" && keys Escape && wait_bottom '-- READ_MODE --' && settle && run_command w
}
# hidden_files DIR: sets $hidden to the hidden files of saves in DIR and
# $hidden_count to their number.
hidden_files() {
    hidden="$(find "$1" -maxdepth 1 -name '.*.oxl' | sort | tr '\n' ' ')"
    hidden_count="$(find "$1" -maxdepth 1 -name '.*.oxl' | wc -l)"
}
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }
# use NAME SOCKET: the harness's helpers act on that run from here on.
use() { run="$1"; socket="$2"; latest=""; }

mkdir -p "$work/data"
data="$work/data"

# ---- two_runs
printf 'hello\n' >"$data/f.txt"
chmod 600 "$data/f.txt"
printf 'AAAhello\n' >"$work/a.expected"
printf 'BBBhello\n' >"$work/b.expected"
held="$(faulty held OSTREL_FAULT_DIR="$data" OSTREL_FAULT_CALL=rename OSTREL_FAULT_AT=1 OSTREL_FAULT_STOP=1)"
edit_and_save A "$held" data/f.txt AAA
a_pid="$(editor_pid A)"
a_socket="$socket"
poll stopped "$a_pid"
expect "two_runs: A's save is held before its rename" $?
# start must not end A's server.
socket="none-$$"
edit_and_save B "$held" data/f.txt BBB
b_pid="$(editor_pid B)"
b_socket="$socket"
poll stopped "$b_pid"
expect "two_runs: B's save is held before its rename" $?
hidden_files "$data"
[ "$hidden_count" = 2 ]
expect "two_runs: each run's finished file has a hidden name of its own ($hidden)" $?
kill -CONT "$a_pid"
use A "$a_socket"
wait_said 'Saved successful' && cmp -s "$data/f.txt" "$work/a.expected"
expect "two_runs: A's rename puts A's document under the name, and A says so" $?
kill -CONT "$b_pid"
use B "$b_socket"
wait_said 'Saved successful' && cmp -s "$data/f.txt" "$work/b.expected"
expect "two_runs: B's rename then puts B's document under the name, and B says so" $?
hidden_files "$data"
[ "$hidden_count" = 0 ]
expect "two_runs: nothing is left beside the file ($hidden)" $?
quit_editor B
tmux -L "$b_socket" kill-server 2>/dev/null
use A "$a_socket"
quit_editor A
stop_tmux

# ---- killed: with unnamed files and without them.
for way in unnamed named; do
    settings=(OSTREL_FAULT_DIR="$data" OSTREL_FAULT_CALL=rename OSTREL_FAULT_AT=1 OSTREL_FAULT_KILL=1)
    [ "$way" = named ] && settings+=(OSTREL_FAULT_NO_TMPFILE=1)
    rm -f "$data"/.*.oxl
    printf 'hello\n' >"$data/doc.txt"
    chmod 644 "$data/doc.txt"
    edit_and_save "killed_$way" "$(faulty "kill_$way" "${settings[@]}")" data/doc.txt KKK
    # Looked at once the run has ended: until the kill the save may still
    # be writing its file, not linked yet.
    status="$(wait_status "killed_$way")"
    hidden_files "$data"
    [ "$status" = 137 ] && [ "$hidden" = "$data/.doc.txt.oxl " ] &&
        [ "$(stat -c %a "$data/.doc.txt.oxl")" = 644 ] && cmp -s "$data/.doc.txt.oxl" <(printf 'KKKhello\n')
    expect "killed: $way: the save killed at its rename leaves its complete file, of mode 0644 ($hidden)" $?
    start "after_$way" data/doc.txt
    wait_bottom '-- READ_MODE --' && keys x && wait_for 'ello' && settle && run_command w &&
        wait_said 'Saved successful' && cmp -s "$data/doc.txt" <(printf 'ello\n')
    expect "killed: $way: the next ':w' saves" $?
    hidden_files "$data"
    [ "$hidden_count" = 0 ]
    expect "killed: $way: the leftover is gone, nothing else is left ($hidden)" $?
    quit_editor "after_$way"
done

# ---- unsynced: the second sync in the folder (the folder's own, after
# the rename; the first is the new file's) fails.
printf 'hello\n' >"$data/u.txt"
edit_and_save unsynced "$(faulty unsynced OSTREL_FAULT_DIR="$data" OSTREL_FAULT_CALL=fsync OSTREL_FAULT_AT=2)" \
    data/u.txt UUU
wait_said 'Saved, but could not be confirmed on disk: ' && wait_said 'Input/output error' &&
    cmp -s "$data/u.txt" <(printf 'UUUhello\n')
expect "unsynced: the file holds the new document, the bar says the save could not be confirmed, and why" $?
settle && run_command w && wait_said 'No changes'
expect "unsynced: the edits count as saved: ':w' finds no changes" $?
output_mark=0
wait_final rows_are 2p 'UUUhello' && ! wrote 'File was modified!'
expect "unsynced: the window shows the saved document as its own" $?
quit_editor unsynced

# ---- own_name
dots="$(printf '%.0s.' $(seq 252))oxl"
mkdir -p "$work/dots"
printf 'hello\n' >"$work/dots/$dots"
chmod 600 "$work/dots/$dots"
start own_name "dots/$dots"
wait_bottom '-- READ_MODE --' && keys x && wait_for 'ello' && settle && run_command w &&
    wait_said 'Saved successful' && cmp -s "$work/dots/$dots" <(printf 'ello\n')
expect "own_name: a file whose hidden name would be its own name is saved" $? ||
    { echo "   status $(cat "$work/own_name.status" 2>/dev/null), standard error:"; sed 's/^/   | /' "$work/own_name.err"; }
[ "$(find "$work/dots" -mindepth 1 | wc -l)" = 1 ]
expect "own_name: nothing else is left in its folder" $?
quit_editor own_name

finish
