#!/usr/bin/env bash
# Lines that another program appends to the file while ':w' writes it (a
# log opened with pieces of 4 KB, its first byte removed) would be lost if
# the new file took the name: they went into the file the save read. Lines
# appended before the ':w' make it ask whether to override a file changed on
# disk; 'y' starts the save, which the fault library (FaultShim.cpp) stops
# once its file is written, before it syncs it; more lines are appended
# then, and the save goes on. It fails and says the file changed, the file
# keeps every line appended, the window its edit, and the next ':w' asks
# again: 'n' leaves the file, 'y' saves the document with the appended
# lines, which the window took in.
#
#   tests/actions/save_change_test.sh BUILD/ostrel
set -u
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"
ostrel="$binary"
source "$(dirname "${BASH_SOURCE[0]}")/../app/faulty.sh"

mkdir -p "$work/data"
python3 - "$work/data/log.txt" <<'PY'
import sys
with open(sys.argv[1], 'w') as out:
    for i in range(64 * 1024 * 1024 // 16):
        out.write("line %010d\n" % i)
PY
cp "$work/data/log.txt" "$work/original.txt"

binary="$(faulty held OSTREL_FAULT_DIR="$work/data" OSTREL_FAULT_CALL=fsync OSTREL_FAULT_AT=1 OSTREL_FAULT_STOP=1)"
start log data/log.txt --relax=4KB
binary="$ostrel"
wait_bottom '-- READ_MODE --' && settle && keys x && wait_final rows_are 2p 'ine 0000000000' && settle
expect "the window shows its edit" $?
pid="$(editor_pid log)"

# append_lines FROM TO: lines "APPENDED FROM" to "APPENDED TO" appended to
# the file one at a time, as a log grows.
append_lines() {
    local i
    for ((i = $1; i <= $2; i++)); do
        echo "APPENDED $i" >>"$work/data/log.txt"
    done
}
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }

append_lines 1 100
wait_said 'File was modified!'
# A key that comes before the window has shown the latest append is
# dropped, the change shown instead: ':' goes again until its line opens.
open_line() {
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        keys :
        patience=3 poll bottom_starts ':' && return 0
    done
    return 1
}
open_line && keys -l w && poll bottom_starts ':w' && keys Enter &&
    wait_for 'File was concurrently modified. Override? y/n' && keys y && poll stopped "$pid"
expect "'y' starts the save, stopped once its file is written" $?
appends=600
append_lines 101 "$appends"
kill -CONT "$pid"
wait_said 'Fail, file changed during saving...'
expect "the save fails and says that the file changed" $?

# The file: its own text, then every line appended, in order.
original_size="$(stat -c %s "$work/original.txt")"
every_line_kept() {
    cmp -s <(head -c "$original_size" "$work/data/log.txt") "$work/original.txt" &&
        [ "$(tail -c +"$((original_size + 1))" "$work/data/log.txt")" = "$(seq -f 'APPENDED %g' 1 "$appends")" ]
}
every_line_kept
expect "the file keeps its text and all $appends appended lines" $?
[ -z "$(find "$work/data" -maxdepth 1 -name '.log.txt*')" ]
expect "no hidden file is left" $?

# The window takes the appended lines in; its edit stays.
keys Escape
settle
keys G
wait_for "APPENDED $appends" && keys g && wait_final rows_are 2p 'ine 0000000000'
expect "the window keeps its edit and shows the appended lines" $?

run_command w && wait_for 'File was concurrently modified. Override? y/n'
expect "the next ':w' asks first" $?
keys n
settle
every_line_kept
expect "'n' leaves the file as it was" $?

run_command w && wait_for 'File was concurrently modified. Override? y/n' && keys y && wait_said 'Saved successful' &&
    cmp -s "$work/data/log.txt" <(tail -c +2 "$work/original.txt"; seq -f 'APPENDED %g' 1 "$appends")
expect "'y' saves the document with every appended line" $?

quit_editor log
expect "the run ends normally" $?

finish
