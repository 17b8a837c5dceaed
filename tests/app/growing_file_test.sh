#!/usr/bin/env bash
# Another program keeps writing the open file (the Esc delay as a user has
# it). A key that finds a change the screen does not show yet acts once the
# window shows it: Esc and the keys that move are never dropped, whatever
# the change.
#
#   esc       write mode, "hello" typed, then lines appended every 5 ms:
#             Esc leaves write mode, ":w FILE" typed key by key saves
#             "hello" before the first line, the rest a prefix of the file.
#   held      the editor held while the file changes and a key comes:
#             Esc leaves write mode after lines appended and after the
#             first bytes rewritten in place; Down moves the cursor after
#             lines appended and after the text rewritten.
#   down      lines appended every 5 ms: 25 Down keys, 0.1 s apart, all
#             move the cursor; the line copied with yy then pastes with p.
#   typing    lines appended every 5 ms: text typed 0.05 s a key in write
#             mode lands whole (":w FILE", then compared).
#   browse    the hits of "/word" stepped through with n and N: without a
#             key the window shows a line appended; n and N step to the hit
#             after (before) the cursor in the file as it is now, also with
#             a line appended every 0.5 s.
#   cost      no busy loop: the idle editor, on a file appended 2,500
#             times a second and beside another file of its folder written
#             as fast as a program can, uses less than half a core (its
#             costs are measured in bench/growing_file.sh).
#   shown     lines appended every 5 ms: "File was modified!" is said once
#             or twice in 2 s, and the mode stays in sight.
#   link      the file written through a hard link in another folder: the
#             window shows it without a key, and the next key acts.
#
# Usage: bash growing_file_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: growing_file_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
mkdir -p "$work/out"

# The writer of the other program: appends a line (LINES lines, each
# written on its own) to FILE every PERIOD seconds.
cat >"$work/writer.py" <<'EOF'
import os, sys, time
path, period = sys.argv[1], float(sys.argv[2])
lines = int(sys.argv[3]) if len(sys.argv) > 3 else 1
f = open(path, "a")
i, due = 0, time.monotonic()
# It ends with the test's work folder, whatever way the test ended.
while os.path.exists(path):
    for _ in range(lines):
        f.write("appended %d some words here\n" % i); f.flush(); i += 1
    due += period
    time.sleep(max(0.0, due - time.monotonic()))
EOF
writer=""
# start_writer PERIOD [LINES]: the writer on app.log, once it has written
# (an interpreter can take seconds to start on a busy machine);
# stop_writer ends it.
start_writer() {
    local size
    size="$(stat -c %s "$work/app.log")"
    python3 "$work/writer.py" "$work/app.log" "$@" &
    writer=$!
    poll grown "$work/app.log" "$size"
}
# grown FILE SIZE: FILE holds more than SIZE bytes.
grown() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt "$2" ]; }
stop_writer() { [ -n "$writer" ] && kill "$writer" 2>/dev/null && wait "$writer" 2>/dev/null; writer=""; }
trap 'stop_writer; end_servers; rm -rf "$work"' EXIT

# read_mode: the info line shows the keys of read mode (the bottom bar may
# show the message of a change instead of the mode).
read_mode() { rows 29p | grep -qF '(i) WRITE MODE'; }

fresh_log() { for i in $(seq 1 2000); do echo "line $i some words here"; done >"$work/app.log"; }

# typed_slowly PAUSE TEXT: TEXT typed one key at a time, PAUSE seconds apart.
typed_slowly() {
    local i
    for ((i = 0; i < ${#2}; i++)); do
        keys -l "${2:i:1}"
        sleep "$1"
    done
}

# saved_with PREFIX NAME: ":w out/NAME" typed key by key saved the document
# as PREFIX before the first line of app.log, the rest a prefix of app.log
# (which only grows).
saved_with() {
    typed_slowly 0.05 ":w $work/out/$2"
    wait_bottom ":w $work/out/$2" && keys Enter && wait_said 'Saved successful' || return 1
    local out="$work/out/$2" n="${#1}"
    [ "$(head -c "$n" "$out")" = "$1" ] &&
        cmp -s <(tail -c +"$((n + 1))" "$out") <(head -c "$(($(stat -c %s "$out") - n))" "$work/app.log")
}

# ---- esc
fresh_log
start esc app.log
wait_bottom '-- READ_MODE --' && keys i && wait_bottom '-- WRITE_MODE --' && keys -l hello &&
    wait_screen 2p 'helloline 1 some words here' "1 5"
expect "esc: hello typed in write mode" $?
start_writer 0.005
sleep 0.3
keys Escape
wait_final read_mode
expect "esc: Esc leaves write mode while lines are appended" $?
saved_with hello esc
expect "esc: :w typed key by key saves hello and the lines" $?
stop_writer
quit_editor esc
expect "esc: the run ends normally" $?

# ---- held: the editor held while the file changes and a key comes, so
# that the key surely finds a change the screen does not show yet.
# held BYTES COMMAND...: runs the command while the editor of the latest
# run is held, and lets it go on once BYTES bytes of keys wait.
held() { settle && python3 "$(dirname "${BASH_SOURCE[0]}")/hold_editor.py" "$latest" "$@"; }
append_line='echo "appended while held" >>"$1"'
rewrite_start='printf "REWRITTEN" | dd of="$1" conv=notrunc status=none'
fresh_log
start held app.log
wait_bottom '-- READ_MODE --' && keys i && wait_bottom '-- WRITE_MODE --'
expect "held: write mode" $?
n=0
for case in "append:$append_line" "rewrite:$rewrite_start"; do
    how="${case%%:*}" change="${case#*:}"
    n=$((n + 1))
    [ "$n" = 1 ] || { keys i && wait_bottom '-- WRITE_MODE --'; }
    held 1 sh -c "$change && tmux -L \"\$2\" send-keys Escape" _ "$work/app.log" "$socket" &&
        wait_final read_mode
    expect "held ($how): Esc that finds the change leaves write mode" $?
done
# The message of the last case goes first: one the screen shows already is
# not written again, so the next one would show only until the next redraw.
no_modified_message() { ! shows 'File was modified!'; }
keys Escape && wait_final no_modified_message
mark_output
fresh_log
wait_said 'File was modified!' && wait_screen 2,3p $'line 1 some words here\nline 2 some words here' "1 0"
expect "held: without a key the window shows the file written anew" $?
held 3 sh -c "$append_line && tmux -L \"\$2\" send-keys Down" _ "$work/app.log" "$socket" &&
    wait_screen 3p 'line 2 some words here' "2 0"
expect "held (append): Down that finds lines appended moves the cursor" $?
held 3 sh -c "$rewrite_start && tmux -L \"\$2\" send-keys Down" _ "$work/app.log" "$socket" &&
    wait_said 'File was modified!' && wait_screen 2,4p $'REWRITTENme words here\nline 2 some words here\nline 3 some words here' "3 0"
expect "held (rewrite): Down that finds the text rewritten moves the cursor, the window shows the new text" $?
quit_editor held
expect "held: the run ends normally" $?

# ---- down
fresh_log
start down app.log
wait_bottom '-- READ_MODE --' && settle
start_writer 0.005
for _ in $(seq 1 25); do keys Down; sleep 0.1; done
wait_final rows_and_cursor 27p 'line 26 some words here' "26 0"
expect "down: every one of 25 Down keys moves the cursor while lines are appended" $?
# Lines keep coming every 5 ms: on a starved machine the editor may never be
# seen idle, so each key waits for what it shows instead.
mark_output
keys y y && wait_said 'Copied line' && keys p
wait_final rows_are 27,28p $'line 26 some words here\nline 26 some words here'
expect "down: the line copied with yy is pasted with p while lines are appended" $?
stop_writer
quit_editor down
expect "down: the run ends normally" $?

# ---- typing
fresh_log
start typing app.log
wait_bottom '-- READ_MODE --' && settle
start_writer 0.005
text='the quick brown fox jumps over the lazy dog '
keys i && wait_bottom '-- WRITE_MODE --' && typed_slowly 0.05 "$text" &&
    wait_for "${text}line 1 some" && keys Escape && wait_final read_mode
expect "typing: text typed key by key shows whole while lines are appended" $?
saved_with "$text" typing
expect "typing: the saved file holds the text and the lines" $?
stop_writer
quit_editor typing
expect "typing: the run ends normally" $?

# ---- browse: the hits of a search stepped through while the file grows.
# on_hit N: the cursor stands on the "word" of line N (the frame may have
# scrolled: the row under the cursor tells the line).
on_hit() {
    local at y x
    at="$(cursor)" y="${at% *}" x="${at#* }"
    [ "$(row "$((y + 1))")" = "line $1 some words here" ] && [ "$x" = "$((11 + ${#1}))" ]
}
# steps KEY COUNT: KEY pressed COUNT times, each once the editor waits again.
steps() {
    local i
    for ((i = 0; i < $2; i++)); do settle && keys "$1" || return 1; done
}
fresh_log
start browse app.log
wait_bottom '-- READ_MODE --' && run_command 500 && settle && steps Down 5 &&
    line_command / word && wait_bottom '-- SEARCH MODE --' && wait_final on_hit 505
expect "browse: /word finds the hit on the cursor's line 505" $?
steps n 10 && wait_final on_hit 515
expect "browse: n ten times reaches line 515" $?
mark_output
echo "appended while browsing some words here" >>"$work/app.log"
wait_said 'File was modified!'
expect "browse: without a key the window shows the line appended, and says so" $?
settle && keys n && wait_final on_hit 516
expect "browse: n after the line appended steps to the next hit after the cursor" $?
settle && keys N && wait_final on_hit 515
expect "browse: N steps back to the hit before the cursor" $?
start_writer 0.5
stepped=0
for _ in 1 2 3 4 5; do sleep 0.7; settle && keys n && wait_final on_hit "$((516 + stepped))" && stepped=$((stepped + 1)); done
[ "$stepped" = 5 ]
expect "browse: with a line appended every 0.5 s, each n steps on ($stepped of 5)" $?
stop_writer
settle && keys Escape && wait_final read_mode
expect "browse: Esc ends browsing" $?
quit_editor browse
expect "browse: the run ends normally" $?

# ---- cost: an idle editor on a file appended 2,500 times a second, and
# one beside a file of its folder written as fast as a program can, does
# not spin. Its real costs (a few hundredths of a core) are measured in
# bench/growing_file.sh: this only guards against a runaway (a loop that
# wakes for every event or never waits), with a bound that the sanitizer
# build on two starved cores stays far below.
# cpu_ticks PID: the CPU time the process has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# cpu_share PID SECONDS: the share of a core the process used meanwhile,
# in hundredths.
cpu_share() {
    local before after hz
    hz="$(getconf CLK_TCK)"
    before="$(cpu_ticks "$1")"
    sleep "$2"
    after="$(cpu_ticks "$1")"
    echo $(((after - before) * 100 / (hz * $2)))
}
fresh_log
start cost app.log
wait_bottom '-- READ_MODE --' && settle
editor="$latest"
start_writer 0.004 10
used="$(cpu_share "$editor" 4)"
stop_writer
[ "$used" -lt 50 ]
expect "cost: idle on a file appended 2,500 times a second, the editor does not spin ($used% of a core)" $?
python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
while os.path.exists(sys.argv[1]):
    for _ in range(10000):
        os.write(fd, b"x")' "$work/neighbour.txt" &
writer=$!
poll grown "$work/neighbour.txt" 0
used="$(cpu_share "$editor" 4)"
stop_writer
[ "$used" -lt 50 ]
expect "cost: beside a neighbour written as fast as it goes, the editor does not spin ($used% of a core)" $?
quit_editor cost
expect "cost: the run ends normally" $?

# ---- shown: the message of a change shows once per change, not once per
# append, and the mode stays in sight while lines keep coming.
fresh_log
start shown app.log
wait_bottom '-- READ_MODE --' && settle
mark_output
start_writer 0.005
sleep 2
said="$(written | grep -o 'File was modified!' | wc -l)"
[ "$said" -ge 1 ] && [ "$said" -le 2 ]
expect "shown: 2 s of lines appended every 5 ms say 'File was modified!' once or twice ($said)" $?
keys i
mode_in_sight() { wait_final bottom_shows '-- WRITE_MODE --' && sleep 0.5 && bottom_shows '-- WRITE_MODE --'; }
mode_in_sight
expect "shown: the mode stays in sight while lines are appended" $?
stop_writer
keys Escape && wait_final read_mode
quit_editor shown
expect "shown: the run ends normally" $?

# ---- link: the file changed through a hard link in another folder.
mkdir -p "$work/d1" "$work/d2"
printf 'first line\n' >"$work/d1/x.txt"
ln "$work/d1/x.txt" "$work/d2/x.link"
start link d1/x.txt
wait_bottom '-- READ_MODE --' && settle
mark_output
echo 'more through the link' >>"$work/d2/x.link"
wait_said 'File was modified!' && wait_screen 2,3p $'first line\nmore through the link' "1 0"
expect "link: without a key the window shows what was written through the link, and says so" $?
keys Down
wait_screen 3p 'more through the link' "2 0"
expect "link: the next key acts" $?
quit_editor link
expect "link: the run ends normally" $?

finish
