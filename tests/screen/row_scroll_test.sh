#!/usr/bin/env bash
# End-to-end check of the text scrolled a row at a time: after the arrows
# scrolled it row by row, down and then up, over lines with TABs, wide
# characters (one that does not fit the last column starts the next row),
# lines wrapped over two rows and a coloured word, the terminal shows cell
# for cell, characters and colours, what it shows once the editor draws the
# whole screen anew (after the terminal's height changed and came back).
# Usage: bash row_scroll_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: row_scroll_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

python3 - "$work/mixed.txt" <<'EOF'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(300):
        line = "%03d" % i
        if i % 3 == 0:
            line += "\tTAB"
        if i % 4 == 1:
            line += " \u4e2d\u6587 wide"
        if i % 7 == 0:
            line += " " + "x" * 130
        if i % 11 == 5:
            line += " " + "y" * (95 - len(line)) + "\u4e2d\u6587 wide"
        f.write(line + "\n")
EOF

start rows mixed.txt
wait_for '-- READ_MODE --'
expect "the editor starts" $?
run_command 'color red wide'
wait_final bottom_shows '-- READ_MODE --'
expect ":color red wide is taken" $?

# main_rows: the rows of the text as seen, cell by cell: the character and
# its colours and attributes. A blank shows no foreground colour: the
# terminal may keep one on a cleared cell or not, which nothing shows.
main_rows() { screen -e | sed -n '2,28p' | python3 -c "$cells"; }
cells='
import re, sys
state = {}
for line in sys.stdin.read().split("\n"):
    out, at = [], 0
    for match in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line):
        if match.group(2) is None:
            codes = [c for c in match.group(1).split(";")] or ["0"]
            i = 0
            while i < len(codes):
                c = int(codes[i] or 0)
                if c == 0:
                    state = {}
                elif c in (38, 48):
                    n = 3 if codes[i + 1] == "5" else 5
                    state["fg" if c == 38 else "bg"] = ";".join(codes[i:i + n])
                    i += n - 1
                elif 30 <= c <= 37 or 90 <= c <= 97:
                    state["fg"] = c
                elif 40 <= c <= 47 or 100 <= c <= 107:
                    state["bg"] = c
                elif c == 39:
                    state.pop("fg", None)
                elif c == 49:
                    state.pop("bg", None)
                elif 20 <= c <= 29:
                    state.pop(c - 20 if c != 22 else 1, None)
                    state.pop(2 if c == 22 else None, None)
                else:
                    state[c] = True
                i += 1
            continue
        shown = dict(state)
        if match.group(2) == " " and 4 not in shown and 7 not in shown:
            shown.pop("fg", None)
        out.append(match.group(2) + repr(sorted(shown.items(), key=str)))
    print("".join(out))
'
# drawn_anew_as TEXT: the screen is drawn anew and its text rows read TEXT.
height_changed() { [ "$(screen | wc -l)" = 31 ]; }
drawn_anew_as() {
    tmux -L "$socket" resize-window -y 31
    poll height_changed || return 1
    tmux -L "$socket" resize-window -y 30
    wait_final rows_read_as "$1"
}
rows_read_as() { [ "$(main_rows)" = "$1" ]; }
# scrolled_rows_as_drawn_anew KEY COUNT: sends the key COUNT times, then
# compares the text rows with those of the screen drawn anew.
scrolled_rows_as_drawn_anew() {
    local scrolled
    for ((i = 0; i < $2; i++)); do keys "$1"; done
    settle && wait_drained || return 1
    scrolled="$(main_rows)"
    # What is compared holds the scrolled text and the coloured word.
    grep -qF "w[('fg', 31)]i[('fg', 31)]d[('fg', 31)]e[('fg', 31)]" <<<"$scrolled" ||
        { echo "   no coloured word in the rows"; return 1; }
    [ "$(head -1 <<<"$scrolled")" != "$first_rows_top" ] || { echo "   the text did not scroll"; return 1; }
    drawn_anew_as "$scrolled" && return 0
    echo "   rows scrolled and drawn anew that differ:"
    diff <(cat <<<"$scrolled") <(main_rows) | sed 's/^/   | /'
    return 1
}
first_rows_top="$(main_rows | sed -n 1p)"

# Down from the top moves the cursor to the last row, then scrolls.
scrolled_rows_as_drawn_anew Down 60
expect "60 rows scrolled down show what a full redraw shows" $?
scrolled_rows_as_drawn_anew Down 45
expect "45 more rows scrolled down show what a full redraw shows" $?
# Up moves the cursor to the first row, then scrolls; the cursor goes back
# down into the frame, so that the new height keeps the text where it is.
for ((i = 0; i < 70; i++)); do keys Up; done
scrolled_rows_as_drawn_anew Down 13
expect "rows scrolled up show what a full redraw shows" $?

quit_editor rows
expect "the editor quits cleanly" $?
finish
