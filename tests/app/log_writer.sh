# The logger and the slow typist of the end-to-end scripts on logs; source
# it after tmux_harness.sh, and call stop_writer in the script's EXIT trap.
# Functions: fresh_log, start_writer PERIOD, stop_writer, read_mode,
# write_mode, typed_slowly TEXT, holds_log_with FILE TEXT LOG.

# fresh_log: $work/app.log anew, 1,000 lines "line N some words here".
fresh_log() { for i in $(seq 1 1000); do echo "line $i some words here"; done >"$work/app.log"; }
# read_mode, write_mode: the bottom bar shows the mode.
read_mode() { bottom_shows '-- READ_MODE --'; }
write_mode() { bottom_shows '-- WRITE_MODE --'; }

# The writer: a line into FILE every PERIOD seconds, the file opened by
# name for each line (as a logger does after a rotation). It ends with the
# test's work folder.
cat >"$work/writer.py" <<'PYTHON'
import os, sys, time
path, period = sys.argv[1], float(sys.argv[2])
folder, i = os.path.dirname(path), 0
while os.path.isdir(folder):
    with open(path, "a") as f:
        f.write("W%08d xxxxxxxxxxxxxxxxxxxx\n" % i)
    i += 1
    time.sleep(period)
PYTHON
writer=""
# start_writer PERIOD: the writer on $work/app.log, once it has written.
start_writer() {
    local size
    size="$(stat -c %s "$work/app.log")"
    python3 "$work/writer.py" "$work/app.log" "$1" &
    writer=$!
    poll grown "$work/app.log" "$size"
}
grown() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt "$2" ]; }
stop_writer() { [ -n "$writer" ] && kill "$writer" 2>/dev/null && wait "$writer" 2>/dev/null; writer=""; }

# typed_slowly TEXT: TEXT typed one key at a time, 0.1 s apart.
typed_slowly() {
    local i
    for ((i = 0; i < ${#1}; i++)); do
        keys -l "${1:i:1}"
        sleep 0.1
    done
}
# holds_log_with FILE TEXT LOG: FILE holds TEXT once, and without it FILE
# is a prefix of LOG (the log only grows). When not, where FILE and LOG
# differ is printed.
holds_log_with() {
    if ! holds_once_in_log "$@"; then
        echo "   (where $(basename "$1") and $(basename "$3") differ:)"
        diff "$1" "$3" | head -n 12 | sed 's/^/   /'
        return 1
    fi
}
holds_once_in_log() {
    local at
    [ "$(grep -o -F -- "$2" "$1" | wc -l)" = 1 ] || return 1
    at="$(grep -bo -m1 -F -- "$2" "$1" | cut -d: -f1)" && [ -n "$at" ] &&
        cmp -s <({ head -c "$at" "$1"; tail -c +"$((at + ${#2} + 1))" "$1"; }) \
            <(head -c "$(($(stat -c %s "$1") - ${#2}))" "$3")
}
