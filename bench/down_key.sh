#!/usr/bin/env bash
# CPU of one Down key on a static log of SIZE_MIB (10 by default; lines of
# about 50 bytes), the editor in tmux, pinned to one processor, with `less`
# on the same file beside it on the same processor, for scale. Keys come
# 0.1 s apart, each handled long before the next; the CPU time of all the
# program's threads (from /proc, in nanoseconds) over a stretch of keys,
# divided by their number, is printed for the editor's keys that move the
# cursor down the frame (from the top, ROUNDS times) and for those that
# scroll it a line (KEYS of them). While the editor scrolls, `less`
# scrolls too, a key to each in turn, each program's CPU read around its
# own keys: the two figures are taken under the same load of the machine,
# and their ratio is printed. The editor's rows are measured again over the
# same log with EDITS unsaved edits spread over it (10,000 by default;
# bench/random_edits.py, half insertions and half deletions), stashed by
# ostrel-bench and loaded with --sessionId, `less` beside it again.
# Goal: a scrolling key at most twice less's CPU without edits, three times
# with them.
#
#   bench/down_key.sh [BUILD_DIR] [SIZE_MIB] [KEYS] [ROUNDS] [EDITS]
#
# KEYS is 200 and ROUNDS 5 by default; EDITS 0 leaves out the edited rows.
# EDITOR_CPU chooses the processor (else the first one this script may run
# on). Keys go through one tmux control-mode client for each program
# (bench/poller.py). Needs tmux, python3 and less.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
size_mib="${2:-10}"
count="${3:-200}"
rounds="${4:-5}"
edits="${5:-10000}"
binary="$build/ostrel"
tool="$build/bench/ostrel-bench"
[ -x "$binary" ] || { echo "missing $binary (build first)" >&2; exit 1; }
[ "$edits" -eq 0 ] || [ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
command -v less >/dev/null || { echo "less is needed" >&2; exit 1; }
cpu="${EDITOR_CPU:-$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')}"

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-down-key-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-down-key-bench-$$"
less_socket=""
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; [ -z "$less_socket" ] || tmux -L "$less_socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

. "$root/bench/tmux_screen.sh"

python3 - "$work/app.log" "$size_mib" <<'EOF'
import sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
with open(path, "w") as f:
    written, i = 0, 0
    while written < size:
        line = "%08d 2024-05-01 12:00:00 INFO some words here\n" % i
        f.write(line)
        written += len(line)
        i += 1
EOF

starts=0
# run_in_tmux NAME PROGRAM ARGS...: the program in a fresh tmux server,
# pinned; sets $program_pid once its first screen shows (the text $first,
# the start of the log's second line by default).
first='00000001 '
run_in_tmux() {
    local name="$1"
    shift
    starts=$((starts + 1))
    socket="ostrel-down-key-bench-$$-$starts"
    tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
        "env HOME=$HOME LANG=C.UTF-8 TERM=tmux-256color taskset -c $cpu $*; sleep 600"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    poll_until 60 shows "$first" || fail_with_screen "$name did not start"
    program_pid="$(pgrep -n -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -x "$name")"
}

# keys_cost PID LESS_SOCKET LESS_PID: the moving rounds, then the scrolling
# keys, a key to `less` after each of the editor's; prints the
# milliseconds of the editor's moving key, of its scrolling key and of
# less's key.
keys_cost() {
    python3 - "$root/bench" "$socket" "$1" "$2" "$3" "$count" "$rounds" <<'EOF'
import sys, time
sys.path.insert(0, sys.argv[1])
import poller

socket, pid, less_socket, less_pid = sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
count, rounds = int(sys.argv[6]), int(sys.argv[7])
editor = poller.ControlClient(socket)
beside = poller.ControlClient(less_socket)
rows = len(editor.screen().split("\n")) - 3

def pause(seconds):
    # Waits, reading what tmux reports meanwhile: unread, its reports of
    # the panes' output fill the pipes, and tmux stops taking keys.
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        editor.wait(min(left, 0.01))
        beside.wait(0)

def key(client, program):
    # The CPU of one Down key, long handled before this returns.
    before = poller.all_threads_cpu_ns(program)
    client.send("send-keys Down")
    pause(0.1)
    return poller.all_threads_cpu_ns(program) - before

pause(1)
moving = 0
for _ in range(rounds):
    editor.send("send-keys g")
    pause(0.5)
    moving += sum(key(editor, pid) for _ in range(rows - 1))
for _ in range(rows):
    key(editor, pid)
scrolling = 0
reference = 0
for _ in range(count):
    scrolling += key(editor, pid)
    reference += key(beside, less_pid)
print(f"{moving / (rounds * (rows - 1)) / 1e6:.3f} {scrolling / count / 1e6:.3f} {reference / count / 1e6:.3f}")
editor.close()
beside.close()
EOF
}

# ratio A B: A / B to one decimal.
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.1f}')" "$1" "$2"; }

echo "editor_cpu: $cpu, ${size_mib} MiB log, keys 0.1 s apart"
run_in_tmux less less "$work/app.log"
less_socket="$socket"
less_pid="$program_pid"
run_in_tmux ostrel "$binary" "$work/app.log"
read -r moving scrolling reference <<<"$(keys_cost "$program_pid" "$less_socket" "$less_pid")"
tmux -L "$socket" kill-server 2>/dev/null || true
echo "down_key_moving_cpu_ms: $moving"
echo "down_key_scrolling_cpu_ms: $scrolling"
echo "less_down_key_cpu_ms: $reference"
echo "down_key_scrolling_to_less: $(ratio "$scrolling" "$reference")"
if [ "$edits" -gt 0 ]; then
    store="$work/store/"
    mkdir -p "$store"
    python3 "$root/bench/random_edits.py" "$(stat -c %s "$work/app.log")" "$edits" "$work/edits"
    "$tool" apply "--storage=$store" --stash "$work/app.log" "$work/edits" "$work/merged" >"$work/apply.out"
    session="$(awk -F': ' '/^window:/ { print $2 }' "$work/apply.out")"
    [ -n "$session" ] && [ -d "$store$session" ] || { echo "ostrel-bench stashed nothing" >&2; exit 1; }
    # The first screen shows the start of the merged document.
    first="$(head -c 24 "$work/merged" | head -n 1)"
    run_in_tmux ostrel "$binary" "$work/app.log" "--storage=$store" "--sessionId=$session"
    read -r moving scrolling reference <<<"$(keys_cost "$program_pid" "$less_socket" "$less_pid")"
    tmux -L "$socket" kill-server 2>/dev/null || true
    echo "down_key_edited_moving_cpu_ms: $moving"
    echo "down_key_edited_scrolling_cpu_ms: $scrolling"
    echo "less_down_key_beside_edited_cpu_ms: $reference"
    echo "down_key_edited_scrolling_to_less: $(ratio "$scrolling" "$reference")"
fi
