#!/usr/bin/env bash
# Another program keeps writing the open file (the Esc delay as a user has
# it). A change that only appended moves no text the screen shows: the key
# that finds it acts once the window shows it. Esc acts on no text: it is
# never dropped, whatever the change.
#
#   esc       write mode, "hello" typed, then lines appended every 5 ms:
#             Esc leaves write mode, ":w FILE" typed key by key saves
#             "hello" before the first line, the rest a prefix of the file.
#   held      the editor held while the file changes and a key comes:
#             Esc leaves write mode after lines appended and after the
#             first bytes rewritten in place; Down moves the cursor after
#             lines appended, and is dropped after the text rewritten.
#   down      lines appended every 5 ms: 25 Down keys, 0.1 s apart, all
#             move the cursor.
#   typing    lines appended every 5 ms: text typed 0.05 s a key in write
#             mode lands whole (":w FILE", then compared).
#   browse    the hits of "/word" stepped through with n and N: without a
#             key the window shows a line appended; n and N step to the hit
#             after (before) the cursor in the file as it is now, also with
#             a line appended every 0.5 s.
#
# Usage: bash growing_file_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: growing_file_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
mkdir -p "$work/out"

# The writer of the other program: appends a line to FILE every PERIOD
# seconds.
cat >"$work/writer.py" <<'EOF'
import sys, time
path, period = sys.argv[1], float(sys.argv[2])
i = 0
f = open(path, "a")
while True:
    f.write("appended %d some words here\n" % i); f.flush(); i += 1; time.sleep(period)
EOF
writer=""
# start_writer PERIOD: the writer on app.log; stop_writer ends it.
start_writer() { python3 "$work/writer.py" "$work/app.log" "$1" & writer=$!; }
stop_writer() { [ -n "$writer" ] && kill "$writer" 2>/dev/null && wait "$writer" 2>/dev/null; writer=""; }
trap 'stop_writer; end_servers' EXIT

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
mark_output
fresh_log
wait_said 'File was modified!' && wait_screen 2,3p $'line 1 some words here\nline 2 some words here' "1 0"
expect "held: without a key the window shows the file written anew" $?
held 3 sh -c "$append_line && tmux -L \"\$2\" send-keys Down" _ "$work/app.log" "$socket" &&
    wait_screen 3p 'line 2 some words here' "2 0"
expect "held (append): Down that finds lines appended moves the cursor" $?
held 3 sh -c "$rewrite_start && tmux -L \"\$2\" send-keys Down" _ "$work/app.log" "$socket" &&
    wait_said 'File was modified!' && wait_screen 2,3p $'REWRITTENme words here\nline 2 some words here' "2 0"
expect "held (rewrite): Down that finds the text rewritten is dropped, the window shows the new text" $?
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
ok=0
for _ in 1 2 3 4 5; do sleep 0.7; settle && keys n && wait_final on_hit "$((516 + ok))" && ok=$((ok + 1)); done
[ "$ok" = 5 ]
expect "browse: with a line appended every 0.5 s, each n steps on ($ok of 5)" $?
stop_writer
settle && keys Escape && wait_final read_mode
expect "browse: Esc ends browsing" $?
quit_editor browse
expect "browse: the run ends normally" $?

finish
