#!/usr/bin/env bash
# No save leaves a file behind once its run has ended, and files that older
# runs left do not block a save:
#
#   killed     a save killed (SIGKILL) in the middle of its writes leaves
#              nothing beside the file: the new file has no name yet.
#   term       SIGTERM in the middle of a save ends the run with status 0
#              once the save is done, and leaves nothing beside the file,
#              also where the file system makes no unnamed files and the new
#              file has a hidden name from the start.
#   gap        a leftover under a later hidden name (".g.txt.1.oxl", of mode
#              0600) while the first hidden name is free: ':w' removes it;
#              a file of another mode under the name after it stays.
#   leftovers  on a small disk, a hidden file left by a save killed where
#              no unnamed files are made, and another of an older run, take
#              the room a save needs: the next ':w' removes both (a file of
#              another mode under such a name stays) and saves.
#
# The middle of a save is found without timing: a library preloaded into
# the editor (FaultShim.cpp) kills or stops it at the third write into the
# file's folder.
#
#   tests/actions/save_leftover_test.sh BUILD/ostrel
set -u
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../app/small_disk.sh"
ostrel="$binary"
source "$(dirname "${BASH_SOURCE[0]}")/../app/faulty.sh"

# make_log FILE MIB: MIB MiB of numbered lines.
make_log() {
    python3 - "$1" "$2" <<'EOF'
import sys
with open(sys.argv[1], 'w') as out:
    for i in range(int(sys.argv[2]) * 1024 * 1024 // 16):
        out.write("line %010d\n" % i)
EOF
}
# saving NAME WRAPPER FILE: the editor through the wrapper on FILE, its
# first byte removed and ':w' sent.
saving() {
    binary="$2"
    start "$1" "$3" --relax=64KB
    binary="$ostrel"
    wait_bottom '-- READ_MODE --' && settle && keys x && wait_for 'ine 0000000000' && settle && run_command w
}
# hidden_files DIR: sets $hidden to the hidden files of saves in DIR;
# true when there are none.
hidden_files() {
    hidden="$(find "$1" -maxdepth 1 -name '.*.oxl' | sort | tr '\n' ' ')"
    [ -z "$hidden" ]
}
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }

mkdir -p "$work/data"
make_log "$work/base.log" 8

# ---- killed
cp "$work/base.log" "$work/data/f.log"
saving killed "$(faulty kill OSTREL_FAULT_DIR="$work/data/" OSTREL_FAULT_AT=3 OSTREL_FAULT_KILL=1)" data/f.log
[ "$(wait_status killed)" = 137 ] && cmp -s "$work/data/f.log" "$work/base.log" && hidden_files "$work/data"
expect "killed: the file is as it was and nothing is left beside it ($hidden)" $?

# ---- term: with unnamed files, and without them.
for way in unnamed named; do
    settings=(OSTREL_FAULT_DIR="$work/data/" OSTREL_FAULT_AT=3 OSTREL_FAULT_STOP=1)
    [ "$way" = named ] && settings+=(OSTREL_FAULT_NO_TMPFILE=1)
    cp "$work/base.log" "$work/data/f.log"
    saving "term_$way" "$(faulty "stop_$way" "${settings[@]}")" data/f.log
    pid="$(editor_pid "term_$way")"
    if poll stopped "$pid"; then
        # An unnamed file is open, with no name in the folder yet; a named
        # one has its hidden name from the start.
        hidden_files "$work/data"
        if [ "$way" = unnamed ]; then
            [ -z "$hidden" ] && ls -l "/proc/$pid/fd" | grep -qF -- "-> $work/data/#"
        else
            [ "$hidden" = "$work/data/.f.log.oxl " ] && ls -l "/proc/$pid/fd" | grep -qF -- "-> $work/data/.f.log.oxl"
        fi
        expect "term: $way: the new file is being written (hidden: $hidden)" $?
        kill -TERM "$pid"
        kill -CONT "$pid"
        [ "$(wait_status "term_$way")" = 0 ] && [ ! -s "$work/term_$way.err" ] &&
            cmp -s "$work/data/f.log" <(tail -c +2 "$work/base.log") && hidden_files "$work/data"
        expect "term: $way: the save ends, then the run with status 0, and nothing is left ($hidden)" $?
    else
        fail "term: $way: the save never reached its third write"
    fi
done

# ---- gap
printf 'abc\n' >"$work/data/g.txt"
head -c 64K /dev/zero >"$work/data/.g.txt.1.oxl"
chmod 600 "$work/data/.g.txt.1.oxl"
printf 'mine\n' >"$work/data/.g.txt.2.oxl"
chmod 644 "$work/data/.g.txt.2.oxl"
start gap data/g.txt
wait_bottom '-- READ_MODE --' && settle && keys x && wait_final rows_are 2p 'bc' && settle && run_command w &&
    wait_said 'Saved successful' && [ "$(cat "$work/data/g.txt")" = bc ]
expect "gap: ':w' saves" $?
hidden_files "$work/data"
[ "$hidden" = "$work/data/.g.txt.2.oxl " ]
expect "gap: the leftover is gone, the user's file stays ($hidden)" $?
quit_editor gap
rm -f "$work/data"/.g.txt.*

# ---- leftovers
if ! small_disk "$work/small" 40m; then
    skip "leftovers: no small file system can be mounted here (needs root and tmpfs)"
    finish
    exit
fi
make_log "$work/small/f.log" 12
cp "$work/small/f.log" "$work/small.base"
saving left "$(faulty kill_named OSTREL_FAULT_DIR="$work/small/" OSTREL_FAULT_AT=20 OSTREL_FAULT_KILL=1 \
    OSTREL_FAULT_NO_TMPFILE=1)" small/f.log
[ "$(wait_status left)" = 137 ] && [ -f "$work/small/.f.log.oxl" ]
expect "leftovers: a save killed where no unnamed files are made leaves its hidden file" $?
# An older run's, and a file of the user's under the next name.
head -c 16M /dev/zero >"$work/small/.f.log.1.oxl"
chmod 600 "$work/small/.f.log.1.oxl"
printf 'mine\n' >"$work/small/.f.log.2.oxl"
chmod 644 "$work/small/.f.log.2.oxl"
echo "   free before the save: $(df -k --output=avail "$work/small" | tail -n 1) KiB"
start saved small/f.log
wait_bottom '-- READ_MODE --' && settle && keys x && wait_for 'ine 0000000000' && settle && run_command w &&
    wait_said 'Saved successful' && cmp -s "$work/small/f.log" <(tail -c +2 "$work/small.base")
expect "leftovers: ':w' saves" $?
hidden_files "$work/small"
[ "$hidden" = "$work/small/.f.log.2.oxl " ] && [ "$(cat "$work/small/.f.log.2.oxl")" = mine ]
expect "leftovers: the leftovers are gone, the user's file stays ($hidden)" $?
quit_editor saved

finish
