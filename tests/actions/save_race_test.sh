#!/usr/bin/env bash
# Saves that meet another run's save, and saves that end or fail halfway:
#
#   held      two, then three runs save one file of mode 0600 at once, each
#             through the fault library (FaultShim.cpp), which stops a run
#             just before its rename. The first is stopped there, holding
#             the file's lock; the others have written their files and wait
#             for it (and ctrl+c ends the third one's wait: it keeps its
#             edit). Once the first goes on, its document is under the name
#             and it says so; each other run finds the file changed, says
#             "Fail, file changed during saving..." and keeps its edit, and
#             its next ':w' asks first. No run takes another's finished file
#             for a leftover, and nothing is left beside the file.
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
# edit NAME WRAPPER FILE TEXT: the editor through the wrapper on FILE, TEXT
# typed at the start.
edit() {
    binary="$2"
    start "$1" "$3"
    binary="$ostrel"
    wait_bottom '-- READ_MODE --' && keys i && wait_bottom '-- WRITE_MODE --' && keys -l "$4" &&
        wait_for "$4" && keys Escape && wait_bottom '-- READ_MODE --' && settle
}
# edit_and_save NAME WRAPPER FILE TEXT: the same, then ':w' sent.
edit_and_save() { edit "$@" && run_command w; }
# hidden_files DIR: sets $hidden to the hidden files of saves in DIR and
# $hidden_count to their number.
hidden_files() {
    hidden="$(find "$1" -maxdepth 1 -name '.*.oxl' | sort | tr '\n' ' ')"
    hidden_count="$(find "$1" -maxdepth 1 -name '.*.oxl' | wc -l)"
}
# count_is N: $data holds N hidden files of saves.
count_is() { hidden_files "$data"; [ "$hidden_count" = "$1" ]; }
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }
# use NAME SOCKET: the harness's helpers act on that run from here on.
use() { run="$1"; socket="$2"; latest=""; }

mkdir -p "$work/data"
data="$work/data"

# ---- held
texts=(AAA BBB CCC)
held="$(faulty held OSTREL_FAULT_DIR="$data" OSTREL_FAULT_CALL=rename OSTREL_FAULT_AT=1 OSTREL_FAULT_STOP=1)"
for n in 2 3; do
    printf 'hello\n' >"$data/f.txt"
    chmod 600 "$data/f.txt"
    printf 'AAAhello\n' >"$work/a.expected"
    runs=()
    sockets=()
    pids=()
    for ((i = 0; i < n; i++)); do
        # start must not end the server of the run before.
        socket="none-$$"
        edit "held${n}_$i" "$held" data/f.txt "${texts[$i]}"
        runs+=("held${n}_$i")
        sockets+=("$socket")
        pids+=("$(editor_pid "held${n}_$i")")
    done
    for ((i = 0; i < n; i++)); do
        use "${runs[$i]}" "${sockets[$i]}"
        run_command w
        if [ "$i" = 0 ]; then
            poll stopped "${pids[0]}"
            expect "held $n: the first run's save is stopped before its rename" $?
        fi
    done
    poll count_is "$n"
    expect "held $n: each run's finished file has a hidden name of its own ($hidden)" $?
    if [ "$n" = 3 ]; then
        use "${runs[2]}" "${sockets[2]}"
        keys C-c
        wait_said 'Interrupted. Remove partially saved file? y/n' && keys y && settle &&
            wait_final rows_are 2p 'CCChello' && poll count_is 2
        expect "held $n: ctrl+c ends the third run's wait; its file goes, its edit stays" $?
    fi
    kill -CONT "${pids[0]}"
    use "${runs[0]}" "${sockets[0]}"
    wait_said 'Saved successful' && cmp -s "$data/f.txt" "$work/a.expected"
    expect "held $n: the first run's rename puts its document under the name, and it says so" $?
    for ((i = 1; i < n; i++)); do
        [ "$n" = 3 ] && [ "$i" = 2 ] && continue
        use "${runs[$i]}" "${sockets[$i]}"
        wait_said 'Fail, file changed during saving...' && wait_final rows_are 2p "${texts[$i]}hello"
        expect "held $n: run $i finds the file changed, says so and keeps its edit" $?
    done
    kill -CONT "${pids[@]}" 2>/dev/null
    poll count_is 0 && cmp -s "$data/f.txt" "$work/a.expected"
    expect "held $n: the file holds the first run's document, nothing is left beside it ($hidden)" $?
    use "${runs[1]}" "${sockets[1]}"
    settle && run_command w && wait_bottom 'File was concurrently modified. Override? y/n' && keys n &&
        wait_final rows_are 2p 'BBBhello' && cmp -s "$data/f.txt" "$work/a.expected"
    expect "held $n: the second run's next ':w' asks first; 'n' leaves the file as it is" $?
    for ((i = 0; i < n; i++)); do
        use "${runs[$i]}" "${sockets[$i]}"
        quit_editor "${runs[$i]}"
        tmux -L "${sockets[$i]}" kill-server 2>/dev/null
    done
done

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
