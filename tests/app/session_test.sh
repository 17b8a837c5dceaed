#!/usr/bin/env bash
# A realistic editing session over a generated log of several megabytes:
# open it, move around, search, type, delete, undo, save with ":w", quit,
# and compare the saved file byte for byte with a model that applies the
# same edits to a copy of the log with Python. A step whose key the editor
# does not handle (nothing on the screen changes) fails and is left out of
# the model.
# Usage: bash session_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: session_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
command -v python3 >/dev/null 2>&1 || skip_script "python3 is not installed"

lines=70000
python3 - "$work/app.log" "$lines" <<'EOF'
import sys
path, n = sys.argv[1], int(sys.argv[2])
levels = ["INFO", "DEBUG", "WARN", "ERROR"]
with open(path, "w") as f:
    for i in range(1, n + 1):
        t = i * 613
        f.write("2024-03-%02dT%02d:%02d:%02d.%03d %-5s worker-%d id=%06d path=/api/items/%05d status=%d took=%dms\n" % (
            1 + i // 40000, (t // 3600000) % 24, (t // 60000) % 60, (t // 1000) % 60, t % 1000,
            levels[(i * 7) % 4], i % 8, i, (i * 7919) % 100000, (200, 404, 500)[i % 3], (i * 37) % 900))
EOF
cp "$work/app.log" "$work/model.log"
cp "$work/app.log" "$work/original.log"

# model OP ARGS: applies one edit to model.log. Lines are counted from 1,
# columns from 0; PATTERN is found as its first occurrence.
model() {
    python3 - "$work/model.log" "$@" <<'EOF'
import sys
path, op, args = sys.argv[1], sys.argv[2], sys.argv[3:]
data = open(path, "rb").read()
def line_start(n):
    pos = 0
    for _ in range(n - 1):
        pos = data.index(b"\n", pos) + 1
    return pos
if op == "insert_at":          # LINE COL TEXT
    at = line_start(int(args[0])) + int(args[1])
    data = data[:at] + args[2].encode() + data[at:]
elif op == "delete_at_find":   # PATTERN COUNT
    at = data.index(args[0].encode())
    data = data[:at] + data[at + int(args[1]):]
elif op == "append_line_of":   # PATTERN TEXT
    at = data.index(b"\n", data.index(args[0].encode()))
    data = data[:at] + args[1].encode() + data[at:]
elif op == "delete_line_of":   # PATTERN
    at = data.index(args[0].encode())
    start = data.rfind(b"\n", 0, at) + 1
    end = data.index(b"\n", at) + 1
    data = data[:start] + data[end:]
else:
    sys.exit("unknown op " + op)
open(path, "wb").write(data)
EOF
}

# line_of N: line N of the model.
line_of() { sed -n "${1}p" "$work/model.log"; }

# changed_after KEYS...: sends the keys; true when the screen or the cursor
# changed.
changed_after() {
    local before_screen before_cursor
    before_screen="$(screen)"
    before_cursor="$(cursor)"
    keys "$@"
    poll changed_from "$before_screen" "$before_cursor"
}
changed_from() { [ "$(screen)" != "$1" ] || [ "$(cursor)" != "$2" ]; }

# cursor_line: the text of the screen row under the cursor.
cursor_line() { row $(($(cursor | cut -d' ' -f1) + 1)); }
cursor_line_has() { grep -qF -- "$1" <<<"$(cursor_line)"; }
cursor_line_is() { [ "$(cursor_line)" = "$1" ]; }

width=120 height=30 start session app.log
wait_for '-- READ_MODE --'
checked=$?
expect "a log of $(($(stat -c %s "$work/app.log") / 1048576)) MiB opens in read mode" "$checked"
[ "$(row 2)" = "$(line_of 1)" ] && [ "$(row 3)" = "$(line_of 2)" ] && [ "$(cursor)" = "1 0" ]
expect "the first lines are shown, the cursor on the first character" $?

# ---- Movement: file end and start.
if changed_after G; then
    wait_for "id=$(printf %06d "$lines")"
    expect "G shows the last line of the log" $?
    keys g
    wait_screen 2p "$(line_of 1)" "1 0"
    expect "g returns to the first line" $?
else
    fail "G shows the end of the log"
fi

# ---- Arrows, then typing at the cursor.
keys Down Down Down Right Right Right Right
if wait_cursor "4 4"; then
    pass "arrows move the cursor to line 4, column 4"
else
    fail "arrows move the cursor to line 4, column 4 (cursor at $(cursor))"
fi
pos="$(cursor)"
edit_line=$((${pos% *}))
edit_col=${pos#* }
if changed_after i && wait_for '-- WRITE_MODE --'; then
    keys -l 'XY'
    keys Escape
    wait_for '-- READ_MODE --'
    model insert_at "$edit_line" "$edit_col" XY
    wait_final rows_are "$((edit_line + 1))p" "$(line_of "$edit_line")"
    expect "'i' types XY at the cursor" $?
else
    fail "'i' starts write mode"
    keys Escape
fi

# ---- Search far into the file, browse, leave the hit with Esc.
target=035000
keys /
if wait_line_open /; then
    keys -l "id=$target"
    wait_bottom "/id=$target" && keys Enter
    if wait_for '-- SEARCH MODE --'; then
        keys Escape
        wait_for '-- READ_MODE --'
        line="$(cursor_line)"
        [ "${line:$(cursor_col):9}" = "id=$target" ]
        expect "the search puts the cursor on id=$target" $?
        searched=1
    else
        fail "the search line finds id=$target"
        keys Escape
        searched=0
    fi
else
    fail "'/' opens the search line"
    searched=0
fi

if [ "$searched" = 1 ]; then
    # ---- Delete a character, append at the line end.
    if changed_after x; then
        model delete_at_find "id=$target" 1
        wait_final cursor_line_is "$(grep -m1 -F "d=$target path" "$work/model.log")"
        expect "'x' removes the character under the cursor" $?
    else
        fail "'x' removes the character under the cursor"
    fi
    if changed_after A && wait_for '-- WRITE_MODE --'; then
        keys -l ' APPENDED'
        keys Escape
        wait_for '-- READ_MODE --'
        model append_line_of "=$target path" ' APPENDED'
        wait_for "ms APPENDED"
        expect "'A' appends at the line end" $?
    else
        fail "'A' starts write mode"
        keys Escape
    fi

    # ---- Delete the next line, undo it, redo it.
    keys Down
    next_id=$(printf %06d $((10#$target + 1)))
    if poll cursor_line_has "id=$next_id" && changed_after d d; then
        model delete_line_of "id=$next_id"
        wait_gone "id=$next_id"
        expect "'dd' removes the line" $?
        if changed_after u; then
            wait_for "id=$next_id"
            expect "'u' brings the line back" $?
            keys C-r
            wait_gone "id=$next_id"
            expect "ctrl+r removes it again" $?
        else
            fail "'u' brings the line back"
        fi
    else
        fail "the down arrow and 'dd' remove the next line"
    fi
fi

# ---- Back to the top by line number, open a line below it.
if run_command 1 && wait_cursor "1 0"; then
    if changed_after o && wait_for '-- WRITE_MODE --'; then
        keys -l 'NEW LINE'
        keys Escape
        wait_for '-- READ_MODE --'
        model insert_at 2 0 $'NEW LINE\n'
        wait_final rows_are 2,3p "$(line_of 1)"$'\n'"NEW LINE"
        expect "'o' opens a line below the first" $?
    else
        fail "'o' starts write mode"
        keys Escape
    fi
else
    fail "':1' moves the cursor to the first line"
    keys Escape
    wait_for '-- READ_MODE --'
fi

# ---- Save, quit, compare.
if run_command w && wait_said 'Saved successful'; then
    pass "':w' reports the save"
    saved=1
else
    fail "':w' reports the save ($(row 30 | tr -s ' '))"
    saved=0
    keys Escape
fi
wait_for '-- READ_MODE --'
quit_editor session
expect "the session quits with status 0" $?
if [ "$saved" = 1 ]; then
    cmp "$work/app.log" "$work/model.log"
    expect "the saved log equals the model byte for byte" $?
else
    cmp "$work/app.log" "$work/original.log"
    expect "without a save the log is unchanged" $?
fi

finish
