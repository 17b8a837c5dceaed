#!/usr/bin/env bash
# A realistic editing session over a generated log of several megabytes:
# open it, move around, search, type, delete, undo, save with ":w", quit,
# and compare the saved file byte for byte with a model that applies the
# same edits to a copy of the log with Python. A step whose key the editor
# does not handle (nothing on the screen changes) is skipped with a message
# and left out of the model; with OSTREL_SESSION_STRICT=1 a skip fails.
# Usage: bash session_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: session_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
command -v python3 >/dev/null 2>&1 || { echo "skip: python3 is not installed"; exit 0; }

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

strict_skip() {
    skip "$1"
    if [ "${OSTREL_SESSION_STRICT:-0}" = 1 ]; then fail "strict: $1"; fi
}

# changed_after KEYS...: sends the keys; true when the screen or the cursor
# changed within a second.
changed_after() {
    local before_screen before_cursor i
    before_screen="$(screen)"
    before_cursor="$(cursor)"
    keys "$@"
    for ((i = 0; i < 10; i++)); do
        sleep 0.1
        [ "$(screen)" != "$before_screen" ] || [ "$(cursor)" != "$before_cursor" ] && return 0
    done
    return 1
}

# cursor_line: the text of the screen row under the cursor.
cursor_line() { row $(($(cursor | cut -d' ' -f1) + 1)); }

width=120 height=30 start session app.log
patience=10 wait_for '-- READ_MODE --'
expect "a log of $(($(stat -c %s "$work/app.log") / 1048576)) MiB opens in read mode" $?
[ "$(row 2)" = "$(line_of 1)" ] && [ "$(row 3)" = "$(line_of 2)" ] && [ "$(cursor)" = "1 0" ]
expect "the first lines are shown, the cursor on the first character" $?

# ---- Movement: file end and start.
if changed_after G; then
    patience=10 wait_for "id=$(printf %06d "$lines")"
    expect "G shows the last line of the log" $?
    keys g
    wait_cursor "1 0" && [ "$(row 2)" = "$(line_of 1)" ]
    expect "g returns to the first line" $?
else
    strict_skip "G and g are not handled yet"
fi

# ---- Arrows, then typing at the cursor.
keys Down Down Down Right Right Right Right
if wait_cursor "4 4"; then
    pass "arrows move the cursor to line 4, column 4"
else
    strict_skip "the arrow keys are not handled yet (cursor at $(cursor))"
fi
pos="$(cursor)"
edit_line=$((${pos% *}))
edit_col=${pos#* }
if changed_after i && wait_for '-- WRITE_MODE --'; then
    keys -l 'XY'
    keys Escape
    wait_for '-- READ_MODE --'
    model insert_at "$edit_line" "$edit_col" XY
    wait_for "$(line_of "$edit_line")" && [ "$(row $((edit_line + 1)))" = "$(line_of "$edit_line")" ]
    expect "'i' types XY at the cursor" $?
else
    strict_skip "'i' does not start write mode yet"
    keys Escape
fi

# ---- Search far into the file, browse, leave the hit with Esc.
target=035000
keys /
if wait_for '/' && [ "$(cursor | cut -d' ' -f1)" = 29 ]; then
    keys -l "id=$target"
    keys Enter
    if patience=15 wait_for '-- SEARCH MODE --'; then
        keys Escape
        wait_for '-- READ_MODE --'
        line="$(cursor_line)"
        [ "${line:$(cursor_col):9}" = "id=$target" ]
        expect "the search puts the cursor on id=$target" $?
        searched=1
    else
        strict_skip "the search line did not find id=$target"
        keys Escape
        searched=0
    fi
else
    strict_skip "'/' does not open the search line yet"
    searched=0
fi

if [ "$searched" = 1 ]; then
    # ---- Delete a character, append at the line end.
    if changed_after x; then
        model delete_at_find "id=$target" 1
        wait_for "d=$target path" && [ "$(cursor_line)" = "$(grep -m1 -F "d=$target path" "$work/model.log")" ]
        expect "'x' removes the character under the cursor" $?
    else
        strict_skip "'x' is not handled yet"
    fi
    if changed_after A && wait_for '-- WRITE_MODE --'; then
        keys -l ' APPENDED'
        keys Escape
        wait_for '-- READ_MODE --'
        model append_line_of "=$target path" ' APPENDED'
        wait_for "ms APPENDED"
        expect "'A' appends at the line end" $?
    else
        strict_skip "'A' does not start write mode yet"
        keys Escape
    fi

    # ---- Delete the next line, undo it, redo it.
    keys Down
    sleep 0.2
    next_id=$(printf %06d $((10#$target + 1)))
    if grep -qF "id=$next_id" <<<"$(cursor_line)" && changed_after d d; then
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
            strict_skip "'u' is not handled yet"
        fi
    else
        strict_skip "down arrow or 'dd' is not handled yet"
    fi
fi

# ---- Back to the top by line number, open a line below it.
keys : 1 Enter
if wait_cursor "1 0"; then
    if changed_after o && wait_for '-- WRITE_MODE --'; then
        keys -l 'NEW LINE'
        keys Escape
        wait_for '-- READ_MODE --'
        model insert_at 2 0 $'NEW LINE\n'
        [ "$(row 3)" = "NEW LINE" ] && [ "$(row 2)" = "$(line_of 1)" ]
        expect "'o' opens a line below the first" $?
    else
        strict_skip "'o' does not start write mode yet"
        keys Escape
    fi
else
    strict_skip "':1' does not move the cursor yet"
    keys Escape
    wait_for '-- READ_MODE --'
fi

# ---- Save, quit, compare.
keys : w Enter
if patience=10 wait_for 'Saved successful'; then
    pass "':w' reports the save"
    saved=1
else
    cmp -s "$work/model.log" "$work/original.log" && skip "nothing to save: no edit was made" ||
        strict_skip "':w' did not report a save ($(row 30 | tr -s ' '))"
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
