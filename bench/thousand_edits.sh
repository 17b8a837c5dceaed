#!/usr/bin/env bash
# CPU of one edit as the edits pile up: the editor in tmux, pinned to one
# processor, on a sparse file of SIZE_GIB (20 by default) jumps to EDITS
# offsets spread over it (':jump OFFSET', 1,000 by default) and removes the
# byte there ('x') each time, so that every edit is a deletion of its own.
# The CPU time of all the program's threads (from /proc, in nanoseconds)
# from the ':' to the end of the 'x', averaged over the first and over the
# last GROUP edits (100 by default), is printed for both, and their ratio.
# Goal: the thousandth edit costs at most 1.5 times the first.
#
#   bench/thousand_edits.sh [BUILD_DIR] [EDITS] [GROUP] [SIZE_GIB]
#
# EDITOR_CPU chooses the processor (else the first one this script may run
# on). Keys go through one tmux control-mode client (bench/poller.py).
# Needs tmux and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
edits="${2:-1000}"
group="${3:-100}"
size_gib="${4:-20}"
binary="$build/ostrel"
[ -x "$binary" ] || { echo "missing $binary (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
[ "$group" -le "$edits" ] || { echo "GROUP must not exceed EDITS" >&2; exit 1; }
cpu="${EDITOR_CPU:-$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')}"

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-edits-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-edits-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

. "$root/bench/tmux_screen.sh"

file="$work/sparse.bin"
truncate -s "${size_gib}G" "$file"

tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
    "env HOME=$HOME LANG=C.UTF-8 TERM=tmux-256color taskset -c $cpu $binary $file; sleep 600"
tmux -L "$socket" set-option -g escape-time 0 >/dev/null
poll_until 60 shows 'READ_MODE' || fail_with_screen "the editor did not start"
pid="$(pgrep -n -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -x ostrel)"

echo "editor_cpu: $cpu, ${size_gib} GiB sparse file, $edits edits"
python3 - "$root/bench" "$socket" "$pid" "$edits" "$group" "$((size_gib * 1024 * 1024 * 1024))" <<'EOF'
import sys, time
sys.path.insert(0, sys.argv[1])
import poller

socket, pid, edits, group, size = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
client = poller.ControlClient(socket)

def cpu_ns():
    return poller.all_threads_cpu_ns(pid)

def until(check, what, seconds=30):
    # Waits for the check, reading what tmux reports meanwhile: unread,
    # its reports of the pane's output fill the pipe, and tmux stops
    # taking keys.
    end = time.monotonic() + seconds
    while not check():
        if time.monotonic() > end:
            sys.exit(f"timed out waiting for {what}; the screen:\n{client.screen()}")
        client.wait(0.01)

def bottom(text):
    return lambda: client.screen().rstrip("\n").split("\n")[-1].find(text) >= 0

def waiting():
    return poller.idle(pid)

costs = []
step = size // edits
for i in range(edits):
    offset = i * step + step // 2
    until(waiting, "the editor to wait for keys")
    before = cpu_ns()
    client.send("send-keys :")
    until(bottom(":"), "the ':' line")
    # Typed in one burst, the text is a paste: it is sent on its own, and
    # Enter once it shows.
    client.send(f"send-keys -l 'jump {offset}'")
    until(bottom(f"jump {offset}"), "the command")
    client.send("send-keys Enter")
    until(bottom(f" {offset} B"), f"the jump to {offset}")
    # Answered once tmux has handed the key to the terminal.
    client.command("send-keys x")
    until(waiting, "the removal")
    costs.append(cpu_ns() - before)
client.close()
first = sum(costs[:group]) / group / 1e6
last = sum(costs[-group:]) / group / 1e6
print(f"first_edits_cpu_ms: {first:.3f}")
print(f"last_edits_cpu_ms: {last:.3f}")
print(f"last_to_first: {last / first:.2f}")
EOF
