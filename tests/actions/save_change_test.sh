#!/usr/bin/env bash
# Lines that another program appends to the file while ':w' writes it (a
# log opened with pieces of 4 KB, its first byte removed, a line appended
# every 10 ms) would be lost if the new file took the name: they went into
# the file the save read. The appends start before the ':w', which then
# asks whether to override a file changed on disk; 'y' starts the save
# while the appends go on. The save fails and says the file changed, the
# file keeps every line appended, the window its edit, and the next ':w'
# asks again: 'n' leaves the file, 'y' saves the document with the
# appended lines, which the window took in once the appends had stopped.
#
#   tests/actions/save_change_test.sh BUILD/ostrel
set -u
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

stop_appender() { touch "$work/stop"; [ -n "${appender:-}" ] && wait "$appender" 2>/dev/null; appender=""; }
trap 'stop_appender; end_servers; rm -rf "$work"' EXIT

python3 - "$work/log.txt" <<'EOF'
import sys
with open(sys.argv[1], 'w') as out:
    for i in range(64 * 1024 * 1024 // 16):
        out.write("line %010d\n" % i)
EOF
cp "$work/log.txt" "$work/original.txt"

start log log.txt --relax=4KB
wait_bottom '-- READ_MODE --' && settle && keys x && wait_final rows_are 2p 'ine 0000000000' && settle
expect "the window shows its edit" $?

# Appends from before the ':w' until the save has ended.
(
    i=0
    while [ ! -e "$work/stop" ]; do
        i=$((i + 1))
        echo "APPENDED $i" >>"$work/log.txt"
        echo "$i" >"$work/appended"
        sleep 0.01
    done
) &
appender=$!
poll test -s "$work/appended"
# While the appends go on, a key that comes before the window has shown
# the latest of them is dropped, the change shown instead: ':' goes again
# until its line opens.
open_line() {
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        keys :
        patience=3 poll bottom_starts ':' && return 0
    done
    return 1
}
open_line && keys -l w && poll bottom_starts ':w' && keys Enter &&
    wait_for 'File was concurrently modified. Override? y/n' && keys y &&
    wait_said 'Fail, file changed during saving...'
expect "the save fails and says that the file changed" $?
stop_appender
appends="$(cat "$work/appended")"
echo "   $appends lines appended"

# The file: its own text, then every line appended, in order.
original_size="$(stat -c %s "$work/original.txt")"
every_line_kept() {
    cmp -s <(head -c "$original_size" "$work/log.txt") "$work/original.txt" &&
        [ "$(tail -c +"$((original_size + 1))" "$work/log.txt")" = "$(seq -f 'APPENDED %g' 1 "$appends")" ]
}
every_line_kept
expect "the file keeps its text and all $appends appended lines" $?
[ -z "$(find "$work" -maxdepth 1 -name '.log.txt*')" ]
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
    cmp -s "$work/log.txt" <(tail -c +2 "$work/original.txt"; seq -f 'APPENDED %g' 1 "$appends")
expect "'y' saves the document with every appended line" $?

quit_editor log
expect "the run ends normally" $?

finish
