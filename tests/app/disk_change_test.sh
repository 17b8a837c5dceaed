#!/usr/bin/env bash
# Another program changes the open file on disk. A key acts on the screen
# that shows the change, a key that would change text the screen did not
# show when it was typed does not run and says so, and a save over the name
# never drops what another program wrote without asking:
#
#   idle      no edits, `sed -i` puts a line on top: without a key the
#             window shows the new text and says so; `dd` then deletes the
#             line the cursor stands on there.
#   keys      keys typed while the change is not on the screen yet (the
#             editor held while both happen, by ptrace): `dd` and `x` each
#             bring the new text and say that the key did not run, and edit
#             nothing; `i Z Esc` brings the new text and the message, and
#             the typed Z goes in.
#   second    the file rewritten in place while `d` waits for its second
#             key, which comes before the screen shows the change: it
#             brings the new text, says that the key did not run, and edits
#             nothing.
#   grown     unsaved edits, a line appended: it shows without a key;
#             ":w" asks before it overrides, and "y" writes the edit, the
#             old text and the line.
#   longer    unsaved edits, the file rewritten in place with a longer text:
#             it shows with the edit at its offset; ":w" asks, "n" leaves
#             the file alone.
#   older     unsaved edits, an older copy put back in place (`cp -p`):
#             ":w" asks as well.
#   fifo      a FIFO takes the name at the moment the window opens the
#             grown file again: the window keeps the file it had and
#             waits for nothing, and the key that found the change acts.
#
# Usage: bash disk_change_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: disk_change_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

six_lines() { printf 'line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n'; }

# holds FILE TEXT: FILE holds exactly the lines of TEXT.
holds() { cmp -s "$1" <(printf '%s\n' "$2"); }
# saves_as NAME EXPECTED: ":w $work/out/NAME" writes exactly the lines of
# EXPECTED.
saves_as() {
    rm -f "$work/out/$1"
    run_command "w $work/out/$1" && wait_said 'Saved successful' && holds "$work/out/$1" "$2" && settle
}
mkdir -p "$work/out"

# held BYTES COMMAND...: runs the command while the editor of the latest
# run, once it took every key before, is held, and lets it go on once BYTES
# bytes of keys wait on its terminal.
held() {
    settle && python3 "$(dirname "${BASH_SOURCE[0]}")/hold_editor.py" "$latest" "$@"
}

# ---- idle: no edits, a line put on top by `sed -i` (a new file under the
# name) while the cursor stands on "line 3".
six_lines >"$work/idle.txt"
start idle idle.txt
wait_for '-- READ_MODE --' && keys Down Down && wait_screen 4p 'line 3' "3 0"
expect "idle: the cursor stands on line 3" $?
mark_output
sed -i '1i HEADER' "$work/idle.txt"
wait_said 'File was modified!' &&
    wait_screen 2,8p "$(printf 'HEADER\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6')" "3 0"
expect "idle: without a key the window shows the new text and says so" $?
keys dd
wait_screen 2,7p "$(printf 'HEADER\nline 1\nline 3\nline 4\nline 5\nline 6')" "3 0"
expect "idle: dd deletes the line the screen shows under the cursor" $?
saves_as idle "$(printf 'HEADER\nline 1\nline 3\nline 4\nline 5\nline 6')"
expect "idle: the document saved elsewhere is the one on the screen" $?
quit_editor idle
expect "idle: the run ends normally" $?

# ---- keys: each typed over a screen that does not show the change yet.
six_lines >"$work/keys.txt"
start keys keys.txt
wait_for '-- READ_MODE --' && keys Down Down && wait_screen 4p 'line 3' "3 0"
expect "keys: the cursor stands on line 3" $?
n=0
for keys_and_bytes in 'dd 2' 'x 1'; do
    typed="${keys_and_bytes% *}" bytes="${keys_and_bytes##* }"
    n=$((n + 1))
    mark_output
    held "$bytes" sh -c 'tmux -L "$1" send-keys $2 && sed -i "1i HEADER $3" "$4"' _ "$socket" "$typed" "$n" "$work/keys.txt" &&
        wait_said 'File was modified! The key did not run' && wait_final rows_are 2p "HEADER $n"
    expect "keys '$typed': the new text shows, and the key did not run" $?
    saves_as "keys.$n" "$(cat "$work/keys.txt")"
    expect "keys '$typed': nothing was edited" $?
done
mark_output
# The keys go as words ($2 unquoted): "i Z Escape" is three keys.
held 3 sh -c 'tmux -L "$1" send-keys $2 && sed -i "1i HEADER 3" "$3"' _ "$socket" "i Z Escape" "$work/keys.txt" &&
    wait_said 'File was modified!' && wait_final rows_are 2p "HEADER 3" && bottom_shows '-- READ_MODE --'
expect "keys 'i Z Escape': the new text shows with the message" $?
rm -f "$work/out/keys.3"
run_command "w $work/out/keys.3" && wait_said 'Saved successful' && [ "$(grep -o Z "$work/out/keys.3" | wc -l)" = 1 ] &&
    cmp -s <(tr -d Z <"$work/out/keys.3") "$work/keys.txt"
expect "keys 'i Z Escape': the typed Z went in, nothing else changed" $?
quit_editor keys
expect "keys: the run ends normally" $?

# ---- second: `d` taken, the file rewritten in place (the same file, a
# line on top) while it waits for its second key, typed before the screen
# could show the change (the editor held from the moment it sleeps between
# looks for that key).
six_lines >"$work/second.txt"
start second second.txt
wait_for '-- READ_MODE --' && keys Down Down && wait_screen 4p 'line 3' "3 0"
expect "second: the cursor stands on line 3" $?
mark_output
second="$(printf 'HEADER\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6')"
rm -f "$work/second.ready" && find_latest
python3 "$(dirname "${BASH_SOURCE[0]}")/hold_editor.py" --asleep "$work/second.ready" "$latest" 1 sh -c \
    'printf "%s\n" "$3" >"$2" && tmux -L "$1" send-keys d' _ "$socket" "$work/second.txt" "$second" &
holder=$!
poll test -e "$work/second.ready" && keys d && wait "$holder" &&
    wait_said 'File was modified! The key did not run' && wait_final rows_are 2,8p "$second"
expect "second: the new text shows, and the key did not run" $?
saves_as second "$second"
expect "second: nothing was edited" $?
quit_editor second
expect "second: the run ends normally" $?

# ---- grown: unsaved edits, then a line appended in place.
six_lines >"$work/grown.txt"
start grown grown.txt
wait_for '-- READ_MODE --' && keys i && wait_for '-- WRITE_MODE --' && keys -l EDIT && keys Escape &&
    wait_screen 2p 'EDITline 1' "1 4"
expect "grown: the edit shows" $?
mark_output
echo tail >>"$work/grown.txt"
grown="$(printf 'EDITline 1\nline 2\nline 3\nline 4\nline 5\nline 6\ntail')"
wait_said 'File was modified!' && wait_final rows_are 2,8p "$grown"
expect "grown: without a key the appended line shows, and the message" $?
saves_as grown "$grown"
expect "grown: the document saved elsewhere holds the edit, the old text and the appended line" $?
run_command w && wait_bottom 'File was concurrently modified. Override? y/n'
expect "grown: :w asks before it overrides the changed file" $?
keys y
wait_said 'Saved successful' && holds "$work/grown.txt" "$grown"
expect "grown: y writes the edit, the old text and the appended line" $?
quit_editor grown
expect "grown: the run ends normally" $?

# ---- longer: unsaved edits (beta deleted), the file rewritten in place
# with a longer text.
printf 'alpha beta gamma' >"$work/longer.txt"
start longer longer.txt
wait_for '-- READ_MODE --' && keys w && wait_cursor "1 6" && keys x x x x x && wait_screen 2p 'alpha gamma' "1 6"
expect "longer: beta is deleted" $?
mark_output
longer='Do NOT delete anything in this line, it is important'
printf '%s\n' "$longer" >"$work/longer.txt"
wait_said 'File was modified!' && wait_final rows_are 2p 'Do NOTte anything in this line, it is important'
expect "longer: without a key the new text shows with the deletion at its offset, and the message" $?
# Taken in again on demand, the longer file shows as it is, with the
# deletion at its offset, and still counts as changed.
run_command reload && settle && wait_final rows_are 2p 'Do NOTte anything in this line, it is important' &&
    bottom_shows '-- READ_MODE --'
expect "longer: :reload shows the file with the deletion" $?
run_command w && wait_bottom 'File was concurrently modified. Override? y/n'
expect "longer: :w asks before it overrides the rewritten file" $?
keys n
wait_final rows_are 2p 'Do NOTte anything in this line, it is important' &&
    holds "$work/longer.txt" "$longer"
expect "longer: n leaves the file on disk and the window as they are" $?
quit_editor longer
expect "longer: the run ends normally" $?

# ---- older: unsaved edits, an older copy put back over the file in place.
printf 'hello world\n' >"$work/older.txt"
printf 'HELLO WORLD\n' >"$work/older.backup"
touch -d '2001-01-01 00:00' "$work/older.backup"
start older older.txt
wait_for '-- READ_MODE --' && keys i && wait_for '-- WRITE_MODE --' && keys -l X && keys Escape &&
    wait_screen 2p 'Xhello world' "1 1"
expect "older: the edit shows" $?
mark_output
cp -p "$work/older.backup" "$work/older.txt"
wait_said 'File was modified!' && wait_final rows_are 2p 'XHELLO WORLD'
expect "older: without a key the copy shows with the edit, and the message" $?
run_command w && wait_bottom 'File was concurrently modified. Override? y/n'
expect "older: :w asks before it overrides the older copy" $?
keys n
wait_final rows_are 2p 'XHELLO WORLD' && cmp -s "$work/older.txt" "$work/older.backup"
expect "older: n leaves the file on disk as it is" $?
quit_editor older
expect "older: the run ends normally" $?

# ---- fifo: the file grows, and a FIFO takes its name just when the window
# opens it again to take the change in (the fault library renames it over
# the name at that open).
shim="$(dirname "$binary")/tests/libostrel_fault_shim.so"
[ -f "$shim" ] || { echo "missing $shim"; exit 1; }
printf 'first text\n' >"$work/fifo.txt"
printf '#!/bin/sh\nexec env LD_PRELOAD=%q OSTREL_SWAP_TARGET=%q OSTREL_SWAP_SOURCE=%q ASAN_OPTIONS=%q %q "$@"\n' \
    "$shim" "$work/fifo.txt" "$work/fifo.swap" "${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$binary" >"$work/swapping"
chmod +x "$work/swapping"
editor="$binary"
binary="$work/swapping"
start fifo fifo.txt
binary="$editor"
wait_for '-- READ_MODE --' && wait_screen 2p 'first text' "1 0"
expect "fifo: the file shows" $?
mark_output
# Held, so that a key finds the change and takes it in, as the watch would;
# the change only appended, so the key acts then.
held 3 sh -c 'mkfifo "$1" && echo more >>"$2" && tmux -L "$3" send-keys Right' _ "$work/fifo.swap" "$work/fifo.txt" "$socket" &&
    poll test -p "$work/fifo.txt" && wait_screen 2,3p "$(printf 'first text\n')" "1 1"
expect "fifo: the window keeps the file it had" $?
keys Right
wait_screen 2,3p "$(printf 'first text\n')" "1 2"
expect "fifo: the next key acts: nothing waits for the FIFO" $?
saves_as fifo 'first text'
expect "fifo: the document saved elsewhere is the one on the screen" $?
quit_editor fifo
expect "fifo: the run ends normally" $?

finish
