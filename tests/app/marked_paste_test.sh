#!/usr/bin/env bash
# End-to-end checks of pastes the terminal marks (tmux paste-buffer -p, which
# marks a paste once the editor has asked for it): in write mode everything
# pasted is text, Esc and control bytes included, and nothing of it runs a
# command; in read mode a paste runs nothing and is dropped with a message;
# the ':' line takes a paste without its line breaks; a resize during a
# paste loses nothing; ctrl+c during a paste ends it with none of it kept;
# and a ctrl+z byte in a paste neither stops the editor nor leaves the rest
# of the paste to the shell behind it, while ctrl+z typed by hand, or a
# stop another program sends, still suspends the editor and 'fg' brings it
# back.
# Usage: bash marked_paste_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: marked_paste_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
# The sanitizer build takes its time over megabytes.
patience=90

# paste FILE: tmux pastes the file's bytes, marked (each line feed goes as a
# carriage return, which the editor takes as a line feed).
paste() {
    tmux -L "$socket" load-buffer "$1" && tmux -L "$socket" paste-buffer -p
}
# paste_held FILE SPLIT: pastes the file as the terminal marks a paste, but
# only its start marker and first SPLIT bytes, so that the paste cannot end
# before paste_rest sends the rest and the end marker. Both go as they are
# (paste-buffer without -p), the line feeds as carriage returns. The rest is
# loaded first, so that it goes at once when sent.
paste_held() {
    { printf '\033[200~'; head -c "$2" "$1"; } >"$work/held.head"
    { tail -c +"$(($2 + 1))" "$1"; printf '\033[201~'; } >"$work/held.tail"
    tmux -L "$socket" load-buffer -b rest "$work/held.tail" &&
        tmux -L "$socket" load-buffer -b head "$work/held.head" && tmux -L "$socket" paste-buffer -d -b head
}
paste_rest() { tmux -L "$socket" paste-buffer -d -b rest; }
# last_marking NAME: the last paste marking the run NAME wrote to the
# terminal turned it on (h) or off (l).
last_marking() { grep -ao $'\e\\[?2004[hl]' "$work/$1.output" | tail -n 1 | cut -c 8; }

printf 'line one\nline two\nline three\n' >"$work/doc.txt"

# Write mode: the issue's three pastes in one, with the bytes the terminal
# driver acts on (ctrl+z, ctrl+backslash, ctrl+s, ctrl+q) and a backspace.
# Unmarked, its Esc bytes would end write mode and the rest would run:
# 'ggdG' empties the document, ctrl+x 'y' quits, '5dd' deletes lines.
printf 'pasted\033ggdG some pasted text\033\030yyx\0335dd\032\034\023\021\177end' >"$work/commands"
{ cat "$work/commands"; cat "$work/doc.txt"; } >"$work/commands.expected"
start marked doc.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
settle
paste "$work/commands"
# Control bytes show as their two hex digits.
typed_as_text() {
    rows_are 2,4p "pasted1BggdG some pasted text1B18yyx1B5dd1A1C13117Fendline one
line two
line three" && shows '-- WRITE_MODE --' && [ "$(cursor)" = "1 54" ]
}
wait_final typed_as_text
expect "a marked paste in write mode is text, Esc and control bytes included; still in write mode" $?
[ ! -e "$work/marked.status" ]
expect "the paste's ctrl+x 'y' did not quit" $?
keys Escape
wait_for '-- READ_MODE --'
save_to "$work/commands.out" && cmp "$work/commands.out" "$work/commands.expected"
expect "':w' into another file holds the paste byte for byte before the old text" $?

# Read mode: the paste runs nothing, and keys typed after it work.
wait_gone 'Saved successful'
settle
printf 'ggdGx' >"$work/read_mode"
paste "$work/read_mode"
wait_said 'Paste dropped: paste in write mode...'
expect "a paste in read mode is dropped with a message" $?
settle
save_to "$work/after_read_mode.out" && cmp "$work/after_read_mode.out" "$work/commands.expected"
expect "the paste in read mode changed nothing" $?

# The ':' line: the paste comes in without its line break and runs nothing.
wait_gone 'Saved successful'
settle
keys :
wait_line_open ':'
printf 'w %s/li\nne.out' "$work" >"$work/line"
paste "$work/line"
wait_final bottom_starts ":w $work/line.out"
expect "the ':' line takes the paste without its line break" $?
[ ! -e "$work/line.out" ]
expect "the paste ran no command" $?
keys Enter
wait_said 'Saved successful' && cmp "$work/line.out" "$work/commands.expected"
expect "Enter runs the pasted command" $?
quit_editor marked
expect "the run ends normally" $?
[ "$(last_marking marked)" = l ]
expect "the terminal marks no paste once the editor has ended" $?

# A resize while a paste comes in: nothing of it is lost, and the screen
# is drawn for the new size once it is in. The resize comes once the editor
# has read the first quarter of a megabyte of the paste. Checked with a
# marked paste of text with Esc and ctrl+z bytes, and with an unmarked paste
# of plain text (from a terminal that marks no pastes), which the redraw of
# the resize inside the burst must not cut either.
python3 - "$work" <<'EOF'
import random, sys
for name, words in (("big", ["lorem", "ipsum", "dolor", "sit", "\x1b", "\x1a", "dd"]),
                    ("plain", ["lorem", "ipsum", "dolor", "sit", "amet", "elit", "dd"])):
    rng = random.Random(45)
    lines, total, number = [], 0, 0
    while total < 3 * 1024 * 1024:
        line = "%07d " % number + " ".join(rng.choice(words) for _ in range(rng.randint(1, 12))) + "\n"
        lines.append(line)
        total += len(line)
        number += 1
    open(sys.argv[1] + "/" + name, "w").write("".join(lines) + "the end of the big paste")
EOF
read_bytes() { awk '/^rchar:/ { print $2 }' "/proc/$latest/io"; }
read_some() { [ $(($(read_bytes) - before)) -gt 262144 ]; }
# The cursor behind the paste's last line, the old text after it, and the
# bottom bar as wide as the new size, with the cursor's offset.
drawn_for_new_size() {
    local y
    y="$(cursor | cut -d' ' -f1)"
    [ "$(cursor_col)" = 24 ] && rows_are "$((y + 1)),$((y + 3))p" "the end of the big pasteline one
line two
line three" && [ "$(bottom)" = "$(printf '%-70s%s' '-- WRITE_MODE --' "100%, $offset B")" ]
}
# resize_during_paste NAME MARKED: the paste NAME into write mode with a
# resize while it comes in; a marked paste is held at its middle until the
# resize is done.
resize_during_paste() {
    local name="$1" marked="$2"
    { cat "$work/$name"; cat "$work/doc.txt"; } >"$work/$name.expected"
    offset="$(stat -c %s "$work/$name")"
    start "$name" doc.txt
    wait_for '-- READ_MODE --'
    keys i
    wait_for '-- WRITE_MODE --'
    settle
    before="$(read_bytes)"
    local paster=""
    if $marked; then
        paste_held "$work/$name" $((offset / 2))
    else
        tmux -L "$socket" load-buffer "$work/$name"
        tmux -L "$socket" paste-buffer &
        paster=$!
    fi
    poll read_some
    tmux -L "$socket" resize-window -x 90 -y 28
    if $marked; then
        paste_rest
    else
        wait "$paster"
    fi
    wait_final drawn_for_new_size
    expect "$name: after a resize during the paste its end shows, drawn for the new size" $?
    keys Escape
    wait_for '-- READ_MODE --'
    save_to "$work/$name.out" && cmp "$work/$name.out" "$work/$name.expected"
    expect "$name: ':w' holds the whole paste byte for byte" $?
    quit_editor "$name"
    expect "$name: the run with the resize ends normally" $?
}
resize_during_paste big true
resize_during_paste plain false

# ctrl+c while a paste comes in, with the cache off (a settings file): the
# paste ends at once, with none of it in the document, and the rest of it,
# still on its way, runs nothing. SIGINT is sent to the editor itself: a
# ctrl+c typed in the pane would reach it only after the whole paste.
python3 - "$work/long" <<'EOF'
import sys
line = "lorem ipsum dolor sit amet \x1b dd consectetur adipiscing elit\n"
open(sys.argv[1], "w").write(line * (8 * 1024 * 1024 // len(line)) + "the end of the long paste")
EOF
mkdir -p "$work/home/.ostrel"
printf '{}\n' >"$work/home/.ostrel/ostrelConfig.json"
start interrupted doc.txt
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
settle
before="$(read_bytes)"
# The paste's end is held back: it cannot end before the ctrl+c. The rest
# follows at once, sent by the tmux server right after the signal (after
# ctrl+c a paste is dropped up to its end, or until it brings nothing for a
# second, and what comes after that is typed keys).
paste_held "$work/long" $((4 * 1024 * 1024))
read_a_megabyte() { [ $(($(read_bytes) - before)) -gt 1048576 ]; }
poll read_a_megabyte
tmux -L "$socket" run-shell "kill -INT $latest" \; paste-buffer -d -b rest
unchanged() { rows_are 2,4p "line one
line two
line three" && [ "$(cursor)" = "1 0" ]; }
wait_said 'Interrupted' && wait_final unchanged
expect "ctrl+c ends the paste: the screen shows the document as before" $?
keys Escape
wait_for '-- READ_MODE --'
save_to "$work/interrupted.out" && cmp "$work/interrupted.out" "$work/doc.txt"
expect "none of the paste is in the document" $?
quit_editor interrupted
expect "the run ends normally after the paste was cut short" $?
rm -f "$work/home/.ostrel/ostrelConfig.json"

# ctrl+z in a paste, with the editor run from an interactive shell as a
# user runs it. Unmarked, the byte would stop the editor and the shell would
# run the rest of the paste: the echo would create pwned.txt.
# start_shell: an interactive shell in a fresh pane; the editor it runs is
# the latest run's.
start_shell() {
    stop_tmux
    run=shell
    latest=""
    socket="ostrel-harness-$$-shell"
    local command
    command="$(printf 'cd %q && echo $$ >shell.pid && exec env -i HOME=%q PATH=%q TERM=tmux-256color LANG=C.UTF-8 PS1=%q bash --norc --noprofile -i' \
        "$work" "$work/home" "$PATH" 'shell$ ')"
    tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 "$command"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    : >"$work/shell.output"
    output_mark=0
    tmux -L "$socket" pipe-pane -o "cat >>$(printf '%q' "$work/shell.output")"
}
printf 'hello\n' >"$work/tz.txt"
printf 'AAAA\032\necho PASTE_REACHED_SHELL > %s/pwned.txt\nBBBB\n' "$work" >"$work/z.txt"
{ cat "$work/z.txt"; cat "$work/tz.txt"; } >"$work/z.expected"
start_shell
wait_for 'shell$'
keys -l "$binary tz.txt"
keys Enter
wait_for '-- READ_MODE --'
keys i
wait_for '-- WRITE_MODE --'
settle
paste "$work/z.txt"
z_typed() {
    rows_are 2,5p "AAAA1A
echo PASTE_REACHED_SHELL > $work/pwned.txt
BBBB
hello" && shows '-- WRITE_MODE --' && [ "$(cursor)" = "4 0" ]
}
wait_final z_typed
expect "the paste with a ctrl+z byte is text in write mode" $?
[ ! -e "$work/pwned.txt" ] && hides 'Stopped'
expect "the editor did not stop and the shell ran nothing of the paste" $?
keys C-z
wait_for 'Stopped'
expect "ctrl+z typed by hand suspends the editor" $?
# first_since_mark PATTERN: what the run's output since mark_output holds
# first of the pattern's matches.
first_since_mark() { tail -c +"$((output_mark + 1))" "$work/$run.output" | grep -aoE "$1" | head -n 1; }
[ "$(first_since_mark $'\e\\[\\?2004l|Stopped')" = $'\e[?2004l' ]
expect "the terminal marks no paste for the shell once the editor stopped" $?
keys -l fg
keys Enter
wait_final z_typed
expect "'fg' brings the editor back with its screen" $?
[ "$(last_marking shell)" = h ]
expect "the terminal marks pastes again once the editor goes on" $?
# A stop that another program sends while the editor waits for a key stops
# it as ctrl+z does, and 'fg' brings it back once more.
settle
editor="$(editor_pid shell)"
kill -TSTP "$editor"
stopped_again() { [ "$(screen | grep -c Stopped)" = 2 ] && grep -q '^State:.T' "/proc/$editor/status"; }
poll stopped_again
expect "a stop sent by another program suspends the editor waiting for a key" $?
keys -l fg
keys Enter
wait_final z_typed
expect "'fg' brings the editor back again" $?
keys Escape
wait_for '-- READ_MODE --'
save_to "$work/z.out" && cmp "$work/z.out" "$work/z.expected"
expect "':w' holds the paste byte for byte, and no ctrl+z typed by hand" $?
wait_gone 'Saved successful'
settle
keys C-x
wait_for 'Quit: y/n' && keys y && wait_for 'shell$'
keys -l 'echo "status=$?"'
keys Enter
wait_for 'status=0'
expect "the editor ends normally back in the shell" $?
[ ! -e "$work/pwned.txt" ]
expect "no pasted byte reached the shell" $?

finish
