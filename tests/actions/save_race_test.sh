#!/usr/bin/env bash
# Saves that meet another run's save, and saves that end or fail halfway:
#
#   held      two, then three runs save one file of mode 0600 at once, each
#             through the fault library (FaultShim.cpp), which stops a run
#             just before its rename. The first is stopped there, holding
#             the name's lock; each other run has written its file and
#             waits for it, and says "Waiting for another save of NAME,
#             ctrl+c stops waiting" (ctrl+c ends the third one's wait:
#             "Interrupted", nothing of its save is left, its edit stays).
#             Once the first goes on, its document is under the name and it
#             says so; the other run finds the file changed, says "Fail,
#             file changed during saving..." and keeps its edit, and its
#             next ':w' asks first. No run takes another's finished file
#             for a leftover, and nothing is left beside the file.
#   closed    (as user 65534) two runs ':w' over the user's own file of mode
#             0000, which neither may read nor write, and answer 'y' to
#             "File is read-only. Override? y/n": the second waits for the
#             first (held before its rename) all the same, then finds the
#             file changed; the file holds the first run's document, of
#             mode 0000, and nothing is left beside it.
#   term      SIGTERM (or a hang-up) to a run that waits for another run's
#             save ends it without waiting out the wait (it never says that
#             the lock could not be taken), with status 0 (129), and its
#             edit stashed: the start it names brings the edit back.
#   killed    a save killed at its rename, its file complete, of the file's
#             mode and under a hidden name, with unnamed files and without
#             them, for a file of mode 0644 and (as user 65534) of modes
#             0444 and 0000 (saved over after "File is read-only. Override?
#             y/n"): the next save removes that file and saves, and nothing
#             is left beside the file.
#   renamed   a save killed right after its rename: the file holds the new
#             document and carries no mark of the save; the next save
#             leaves nothing beside it.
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
# hidden_files DIR: sets $hidden to the hidden files in DIR (those of saves
# and the lock beside a name) and $hidden_count to their number.
hidden_files() {
    hidden="$(find "$1" -mindepth 1 -maxdepth 1 -name '.*' | sort | tr '\n' ' ')"
    hidden_count="$(find "$1" -mindepth 1 -maxdepth 1 -name '.*' | wc -l)"
}
hidden=""
hidden_count=0
# count_is N: $data holds N hidden files.
count_is() { hidden_files "$data"; [ "$hidden_count" = "$1" ]; }
# only_held_left DIR NAME: DIR holds, of hidden files, only the finished
# file of the save of NAME stopped before its rename, and that save's lock.
only_held_left() { hidden_files "$1"; [ "$hidden" = "$1/.$2.oxl $1/.$2.oxl.lock " ]; }
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }
# use NAME SOCKET: the harness's helpers act on that run from here on; what
# it said is looked for in its own output since the last keys sent to it.
declare -A marks
use() {
    [ -n "$run" ] && marks["$run"]="$output_mark"
    run="$1"
    socket="$2"
    latest=""
    output_mark="${marks["$1"]:-0}"
}
# waiting_for FILE: the latest run says that it waits for another save of
# FILE (a long path loses the middle of its folders in the bar).
waiting_for() {
    wait_said "Waiting for another save of ${1:0:10}" && said "/${1##*/}, ctrl+c stops waiting"
}
# as_nobody NAME WRAPPER: writes $work/NAME, which runs WRAPPER as user
# 65534, and prints its path.
as_nobody() {
    printf '#!/bin/sh\nexec %q --reuid=65534 --regid=65534 --clear-groups %q "$@"\n' "$(command -v setpriv)" "$2" \
        >"$work/$1"
    chmod +x "$work/$1"
    echo "$work/$1"
}
nobody_runs=0
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 &&
    setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$ostrel" 2>/dev/null; then
    nobody_runs=1
    chmod 711 "$work"
    chmod 777 "$work/home"
fi

mkdir -p "$work/data" "$work/store" "$work/home/.ostrel"
data="$work/data"
chmod 1777 "$work/store"
printf '{"storage": "%s"}' "$work/store" >"$work/home/.ostrel/ostrelConfig.json"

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
    use "${runs[0]}" "${sockets[0]}"
    run_command w && poll stopped "${pids[0]}"
    expect "held $n: the first run's save is stopped before its rename" $?
    if [ "$n" = 3 ]; then
        use "${runs[2]}" "${sockets[2]}"
        run_command w && waiting_for "$data/f.txt"
        expect "held $n: the third run waits for the first, and says so" $?
        keys C-c
        wait_said 'Interrupted' && wait_final rows_are 2p 'CCChello' && ! wrote 'Remove partially saved file' &&
            only_held_left "$data" f.txt
        expect "held $n: ctrl+c ends the third run's wait: 'Interrupted', nothing of its save is left ($hidden)" $?
    fi
    # Waited for only briefly: a wait ends after 10 s.
    use "${runs[1]}" "${sockets[1]}"
    run_command w && waiting_for "$data/f.txt" && only_held_left "$data" f.txt
    expect "held $n: the second run waits for the first and says so; its file has no name yet ($hidden)" $?
    kill -CONT "${pids[0]}"
    use "${runs[0]}" "${sockets[0]}"
    wait_said 'Saved successful' && cmp -s "$data/f.txt" "$work/a.expected"
    expect "held $n: the first run's rename puts its document under the name, and it says so" $?
    use "${runs[1]}" "${sockets[1]}"
    wait_said 'Fail, file changed during saving...' && wait_final rows_are 2p 'BBBhello'
    expect "held $n: the second run finds the file changed, says so and keeps its edit" $?
    kill -CONT "${pids[@]}" 2>/dev/null
    poll count_is 0 && cmp -s "$data/f.txt" "$work/a.expected"
    expect "held $n: the file holds the first run's document, nothing is left beside it ($hidden)" $?
    settle && run_command w && wait_bottom 'File was concurrently modified. Override? y/n' && keys n &&
        wait_final rows_are 2p 'BBBhello' && cmp -s "$data/f.txt" "$work/a.expected"
    expect "held $n: the second run's next ':w' asks first; 'n' leaves the file as it is" $?
    for ((i = 0; i < n; i++)); do
        use "${runs[$i]}" "${sockets[$i]}"
        quit_editor "${runs[$i]}"
        tmux -L "${sockets[$i]}" kill-server 2>/dev/null
    done
done

# ---- closed
if [ "$nobody_runs" = 1 ]; then
    mkdir -m 777 "$work/closed"
    for who in a b; do
        printf '%s\n' "$who" >"$work/closed/$who.txt"
        chown 65534:65534 "$work/closed/$who.txt"
    done
    printf 'theirs\n' >"$work/closed/z.txt"
    chown 65534:65534 "$work/closed/z.txt"
    chmod 000 "$work/closed/z.txt"
    printf 'AAAa\n' >"$work/z.expected"
    closed_held="$(faulty closed_held OSTREL_FAULT_DIR="$work/closed" OSTREL_FAULT_CALL=rename OSTREL_FAULT_AT=1 \
        OSTREL_FAULT_STOP=1)"
    socket="none-$$"
    edit closed_a "$(as_nobody closed_a_nobody "$closed_held")" closed/a.txt AAA
    a_socket="$socket"
    a_pid="$(editor_pid closed_a)"
    socket="none-$$"
    edit closed_b "$(as_nobody closed_b_nobody "$ostrel")" closed/b.txt BBB
    b_socket="$socket"
    use closed_a "$a_socket"
    run_command 'w closed/z.txt' && wait_bottom 'File is read-only. Override? y/n' && keys y && poll stopped "$a_pid"
    expect "closed: the first run's save over the file it may neither read nor write stops before its rename" $?
    use closed_b "$b_socket"
    run_command 'w closed/z.txt' && wait_bottom 'File is read-only. Override? y/n' && keys y &&
        waiting_for "$work/closed/z.txt"
    expect "closed: the second run waits for the first, and says so" $?
    kill -CONT "$a_pid"
    use closed_a "$a_socket"
    wait_said 'Saved successful'
    expect "closed: the first run saves" $?
    use closed_b "$b_socket"
    wait_said 'Fail, file changed during saving...' && wait_final rows_are 2p 'BBBb'
    expect "closed: the second run finds the file changed, says so and keeps its edit" $?
    hidden_files "$work/closed"
    cmp -s "$work/closed/z.txt" "$work/z.expected" && [ "$(stat -c %a "$work/closed/z.txt")" = 0 ] &&
        [ "$hidden_count" = 0 ]
    expect "closed: the file holds the first run's document, of mode 0000, and nothing is left beside it ($hidden)" $?
    quit_editor closed_b
    tmux -L "$b_socket" kill-server 2>/dev/null
    use closed_a "$a_socket"
    quit_editor closed_a
    tmux -L "$a_socket" kill-server 2>/dev/null
else
    skip "closed: needs root and setpriv to run the editor as another user"
fi

# ---- term: SIGTERM, and a hang-up.
for signal in TERM HUP; do
    printf 'hello\n' >"$data/t.txt"
    term_held="$(faulty "term_held_$signal" OSTREL_FAULT_DIR="$data" OSTREL_FAULT_CALL=rename OSTREL_FAULT_AT=1 \
        OSTREL_FAULT_STOP=1)"
    socket="none-$$"
    edit "term_a_$signal" "$term_held" data/t.txt AAA
    a_socket="$socket"
    a_pid="$(editor_pid "term_a_$signal")"
    socket="none-$$"
    edit "term_b_$signal" "$ostrel" data/t.txt BBB
    b_socket="$socket"
    use "term_a_$signal" "$a_socket"
    run_command w && poll stopped "$a_pid"
    expect "term: $signal: the first run's save is stopped before its rename" $?
    use "term_b_$signal" "$b_socket"
    run_command w && waiting_for "$data/t.txt"
    expect "term: $signal: the second run waits for the first" $?
    kill "-$signal" "$(editor_pid "term_b_$signal")"
    status="$(wait_status "term_b_$signal")"
    if [ "$signal" = TERM ]; then expected=0; else expected=129; fi
    [ "$status" = "$expected" ] && ! wrote 'Could not lock' &&
        grep -qF "The unsaved changes of $data/t.txt are stashed; to get them back, start: ostrel $data/t.txt --storage=$work/store/ --sessionId=" \
            "$work/term_b_$signal.err"
    expect "term: $signal: the wait and the run end at once (status $status), the edit stashed" $? ||
        sed 's/^/   | /' "$work/term_b_$signal.err"
    tmux -L "$b_socket" kill-server 2>/dev/null
    words="$(sed -n 's/.*; to get them back, start: ostrel //p' "$work/term_b_$signal.err")"
    eval "set -- $words"
    start "term_back_$signal" "$@" && wait_for 'BBBhello' && quit_editor "term_back_$signal"
    expect "term: $signal: the start named brings the edit back" $?
    kill -CONT "$a_pid"
    use "term_a_$signal" "$a_socket"
    wait_said 'Saved successful' && [ "$(cat "$data/t.txt")" = AAAhello ]
    expect "term: $signal: the first run saves once it goes on" $?
    quit_editor "term_a_$signal"
    tmux -L "$a_socket" kill-server 2>/dev/null
done

# ---- killed: with unnamed files and without them, over files of modes
# their user may write, only read, and neither.
for row in "unnamed 644 root" "named 644 root" "unnamed 444 nobody" "named 000 nobody"; do
    read -r way mode who <<<"$row"
    name="killed_${way}_$mode"
    if [ "$who" = nobody ] && [ "$nobody_runs" = 0 ]; then
        skip "killed: $way $mode: needs root and setpriv to run the editor as another user"
        continue
    fi
    settings=(OSTREL_FAULT_DIR="$data" OSTREL_FAULT_CALL=rename OSTREL_FAULT_AT=1 OSTREL_FAULT_KILL=1)
    [ "$way" = named ] && settings+=(OSTREL_FAULT_NO_TMPFILE=1)
    rm -f "$data"/.doc.txt*
    printf 'hello\n' >"$data/doc.txt"
    printf 'hello\n' >"$data/src.txt"
    wrapper="$(faulty "kill_$name" "${settings[@]}")"
    after="$ostrel"
    if [ "$who" = nobody ]; then
        chmod 777 "$data"
        chown 65534:65534 "$data/doc.txt" "$data/src.txt"
        wrapper="$(as_nobody "nobody_$name" "$wrapper")"
        after="$(as_nobody "after_nobody_$name" "$ostrel")"
    fi
    chmod "$mode" "$data/doc.txt"
    # Over a file its user may not read, from another file.
    file=data/doc.txt
    command=w
    if [ "$mode" = 000 ]; then
        file=data/src.txt
        command='w data/doc.txt'
    fi
    edit "$name" "$wrapper" "$file" KKK && run_command "$command" &&
        { [ "$mode" = 644 ] || { wait_bottom 'File is read-only. Override? y/n' && keys y; }; }
    # Looked at once the run has ended: until the kill the save may still
    # be writing its file, not linked yet.
    status="$(wait_status "$name")"
    hidden_files "$data"
    [ "$status" = 137 ] && [ "$hidden" = "$data/.doc.txt.oxl $data/.doc.txt.oxl.lock " ] &&
        [ "$(stat -c %a "$data/.doc.txt.oxl")" = "$(printf '%o' $((8#$mode)))" ] &&
        cmp -s "$data/.doc.txt.oxl" <(printf 'KKKhello\n')
    expect "killed: $way $mode: the save killed at its rename leaves its complete file, of mode $mode ($hidden)" $?
    binary="$after"
    start "after_$name" "$file"
    binary="$ostrel"
    wait_bottom '-- READ_MODE --' && keys x && wait_for 'ello' && settle && run_command "$command" &&
        { [ "$mode" = 644 ] || { wait_bottom 'File is read-only. Override? y/n' && keys y; }; } &&
        wait_said 'Saved successful' && cmp -s "$data/doc.txt" <(printf 'ello\n')
    expect "killed: $way $mode: the next save saves" $?
    hidden_files "$data"
    [ "$hidden_count" = 0 ]
    expect "killed: $way $mode: the leftover is gone, nothing else is left ($hidden)" $?
    quit_editor "after_$name"
    chmod 755 "$data"
done

# ---- renamed
if command -v getfattr >/dev/null 2>&1; then
    mkdir -p "$work/renamed_dir"
    printf 'hello\n' >"$work/renamed_dir/r.txt"
    edit_and_save renamed "$(faulty renamed OSTREL_FAULT_DIR="$work/renamed_dir" OSTREL_FAULT_CALL=rename \
        OSTREL_FAULT_AT=1 OSTREL_FAULT_KILL=after)" renamed_dir/r.txt RRR
    status="$(wait_status renamed)"
    attributes="$(getfattr --absolute-names -d -m - "$work/renamed_dir/r.txt" 2>/dev/null | grep -v '^#')"
    [ "$status" = 137 ] && cmp -s "$work/renamed_dir/r.txt" <(printf 'RRRhello\n') && [ -z "$attributes" ]
    expect "renamed: killed right after its rename, the file holds the new document and no mark ($attributes)" $?
    start renamed_after renamed_dir/r.txt
    wait_bottom '-- READ_MODE --' && keys x && wait_for 'RRhello' && settle && run_command w &&
        wait_said 'Saved successful' && cmp -s "$work/renamed_dir/r.txt" <(printf 'RRhello\n')
    expect "renamed: the next ':w' saves" $?
    hidden_files "$work/renamed_dir"
    [ "$hidden_count" = 0 ]
    expect "renamed: nothing is left beside the file ($hidden)" $?
    quit_editor renamed_after
else
    skip "renamed: getfattr is not installed (Debian package attr)"
fi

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
