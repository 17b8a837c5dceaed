#!/usr/bin/env bash
# CPU of one Down key on a static log of SIZE_MIB (10 by default; lines of
# about 50 bytes), the editor in tmux, pinned to one processor, and `less`
# on the same file the same way, for scale. Keys come 0.1 s apart, each
# handled long before the next; the CPU time of all the program's threads
# (from /proc, in nanoseconds) over a stretch of keys, divided by their
# number, is printed for the editor's keys that move the cursor down the
# frame (from the top, ROUNDS times), for those that scroll it a line
# (KEYS of them), and for `less` scrolling a line (KEYS). The editor's two
# rows are measured again over the same log with EDITS unsaved edits spread
# over it (10,000 by default; bench/random_edits.py, half insertions and
# half deletions), stashed by ostrel-bench and loaded with --sessionId.
# Goal: a scrolling key at most twice less's CPU without edits, three times
# with them.
#
#   bench/down_key.sh [BUILD_DIR] [SIZE_MIB] [KEYS] [ROUNDS] [EDITS]
#
# KEYS is 200 and ROUNDS 5 by default; EDITS 0 leaves out the edited rows. EDITOR_CPU chooses the processor
# (else the first one this script may run on). Keys go through one tmux
# control-mode client (bench/poller.py). Needs tmux and python3; the
# `less` row needs less.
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
cpu="${EDITOR_CPU:-$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')}"

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-down-key-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-down-key-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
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

# keys_cost PID MODE: MODE "editor" (the moving rounds, then the scrolling
# keys) or "less" (the scrolling keys); prints the milliseconds a key.
keys_cost() {
    python3 - "$root/bench" "$socket" "$1" "$2" "$count" "$rounds" <<'EOF'
import sys, time
sys.path.insert(0, sys.argv[1])
import poller

socket, pid, mode, count, rounds = sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
client = poller.ControlClient(socket)
rows = len(client.screen().split("\n")) - 3

def cpu_ns():
    return poller.all_threads_cpu_ns(pid)

def pause(seconds):
    # Waits, reading what tmux reports meanwhile: unread, its reports of
    # the pane's output fill the pipe, and tmux stops taking keys.
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        client.wait(left)

def downs(n):
    # The CPU of n Down keys, 0.1 s apart, each long handled before the next.
    before = cpu_ns()
    for _ in range(n):
        client.send("send-keys Down")
        pause(0.1)
    pause(0.3)
    return cpu_ns() - before

pause(1)
if mode == "editor":
    moving = 0
    for _ in range(rounds):
        client.send("send-keys g")
        pause(0.5)
        moving += downs(rows - 1)
    print(f"{moving / (rounds * (rows - 1)) / 1e6:.3f}", end=" ")
    downs(rows)
print(f"{downs(count) / count / 1e6:.3f}")
client.close()
EOF
}

echo "editor_cpu: $cpu, ${size_mib} MiB log, keys 0.1 s apart"
run_in_tmux ostrel "$binary" "$work/app.log"
read -r moving scrolling <<<"$(keys_cost "$program_pid" editor)"
tmux -L "$socket" kill-server 2>/dev/null || true
echo "down_key_moving_cpu_ms: $moving"
echo "down_key_scrolling_cpu_ms: $scrolling"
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
    read -r moving scrolling <<<"$(keys_cost "$program_pid" editor)"
    tmux -L "$socket" kill-server 2>/dev/null || true
    echo "down_key_edited_moving_cpu_ms: $moving"
    echo "down_key_edited_scrolling_cpu_ms: $scrolling"
    first='00000001 '
fi
if command -v less >/dev/null; then
    run_in_tmux less less "$work/app.log"
    read -r reference <<<"$(keys_cost "$program_pid" less)"
    tmux -L "$socket" kill-server 2>/dev/null || true
    echo "less_down_key_cpu_ms: $reference"
fi
