#!/usr/bin/env bash
# Keys and CPU on a file that another program keeps appending to: the
# editor runs in tmux on a log of 100,000 lines while a writer appends a
# line every PERIOD seconds (5 ms, 50 ms and 0.5 s by default). For each
# period it measures
#   - the CPU the idle editor uses (its CPU time from /proc over 5 s, as a
#     share of one core);
#   - Down keys dropped: KEYS Down keys sent 0.1 s apart, counted against
#     the line the cursor reaches;
#   - typed keys dropped: 50 characters typed in write mode 0.05 s a key,
#     then Esc and ':w' into another file, counted against the text saved.
# Then the idle editor's CPU while its file is appended 2,500 lines a second
# and while another file of its folder is written as fast as a program can.
# Goals: no key dropped at any period; idle at most a tenth of a core, and
# at most 2 % of a core beside the neighbour.
#
#   bench/growing_file.sh [BUILD_DIR] [PERIODS] [KEYS]
#
# PERIODS is a list of seconds ("0.005 0.05 0.5" by default), KEYS 100 by
# default. The editor is pinned to one processor: EDITOR_CPU, else the
# first one this script may run on. Keys go through one tmux control-mode
# client (bench/poller.py), so no process starts per key. A key that a
# build drops ('i', Esc, ':') is sent again until it acts (40 tries), so
# that the counts go on; the typing is not counted when one never acts.
# Needs tmux and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
periods="${2:-0.005 0.05 0.5}"
count="${3:-100}"
binary="$build/ostrel"
[ -x "$binary" ] || { echo "missing $binary (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
cpu="${EDITOR_CPU:-$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')}"

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-growing-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-growing-bench-$$"
writer=""
stop_writer() { [ -z "$writer" ] || { kill "$writer" 2>/dev/null; wait "$writer" 2>/dev/null || true; writer=""; }; }
trap 'stop_writer; tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# Settings from a private HOME, so the defaults apply.
export HOME="$work/home"
# The change store too: SIGTERM, which ends each run, stashes the edits.
mkdir -p "$work/store"
mkdir -p "$HOME"

. "$root/bench/tmux_screen.sh"
grown() { [ "$(stat -c %s "$1")" -gt "$2" ]; }

starts=0
start_editor() { # start_editor FILE
    tmux -L "$socket" kill-server 2>/dev/null || true
    # A server of its own each time: a session asked of a server that is
    # still going away fails.
    starts=$((starts + 1))
    socket="ostrel-growing-bench-$$-$starts"
    tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
        "env HOME=$HOME LANG=C.UTF-8 TERM=tmux-256color taskset -c $cpu $binary $1 --storage=$work/store; sleep 600"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    poll_until 60 shows '-- READ_MODE --' || fail_with_screen "the editor did not start"
    editor_pid="$(pgrep -n -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -x ostrel)"
}

# start_writer FILE PERIOD [LINES]: LINES lines (one unless given), each
# written on its own, appended to FILE every PERIOD seconds, once it has
# written the first.
start_writer() {
    local size
    size="$(stat -c %s "$1")"
    python3 - "$1" "$2" "${3:-1}" <<'EOF' &
import sys, time
f = open(sys.argv[1], "a")
period, lines, i, due = float(sys.argv[2]), int(sys.argv[3]), 0, time.monotonic()
while True:
    for _ in range(lines):
        f.write("appended %d some words here\n" % i); f.flush(); i += 1
    due += period
    time.sleep(max(0.0, due - time.monotonic()))
EOF
    writer=$!
    poll_until 60 grown "$1" "$size" || fail_with_screen "the writer did not start"
}

# measure SAVED: the idle CPU, the Down keys and the typed keys, with the
# keys sent through one control client; prints "CPU DOWNS_DROPPED
# TYPED_DROPPED".
measure() {
    python3 - "$root/bench" "$socket" "$editor_pid" "$count" "$1" <<'EOF'
import os, re, sys, time
sys.path.insert(0, sys.argv[1])
import poller

socket, pid, count, saved = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
client = poller.ControlClient(socket)

def until(check, seconds):
    deadline = time.monotonic() + seconds
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True

def settled():
    # Waiting for keys, or at most 3 s on: a build that keeps waking for
    # the file is measured all the same.
    until(lambda: poller.idle(pid), 3)

def bottom():
    return client.screen().split("\n")[-1]

def info():
    return client.screen().split("\n")[-2]

def cursor_line():
    y = int(client.command("display-message -p '#{cursor_y}'")[0])
    found = re.match(r"line (\d+) ", client.screen().split("\n")[y])
    return int(found.group(1)) if found else None

def ticks():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

def again(key, check, tries=40):
    # Sends the key until the check holds (a build may drop it).
    for _ in range(tries):
        client.send("send-keys " + key)
        if until(check, 0.5):
            return True
    return False

settled()
before, start = ticks(), time.monotonic()
time.sleep(5)
share = (ticks() - before) / poller.TICKS / (time.monotonic() - start)

settled()
first = cursor_line()
for _ in range(count):
    client.send("send-keys Down")
    time.sleep(0.1)
settled()
last = cursor_line()
downs = count - (last - first) if first is not None and last is not None else count

text = "the quick brown fox jumps over the lazy dog 012345"
again("g", lambda: cursor_line() == 1)
def stuck(key):
    # The key never acted: the typing cannot be counted.
    client.close()
    print(f"{share:.3f} {downs} {key.replace(' ', '')}-never-acted")
    sys.exit(0)

settled()
if not again("i", lambda: "BACK TO READ MODE" in info()):
    stuck("i")
settled()
for ch in text:
    client.send("send-keys -l '" + ch + "'")
    time.sleep(0.05)
settled()
if not again("Escape", lambda: "(i) WRITE MODE" in info()):
    stuck("Esc")
settled()
if not again(":", lambda: bottom().startswith(":")):
    stuck(":")
client.send("send-keys -l 'w " + saved + "'")
until(lambda: bottom().startswith(":w " + saved), 10)
client.send("send-keys Enter")
if not until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 60):
    sys.exit("nothing saved")
with open(saved) as f:
    first_line = f.readline().rstrip("\n")
kept = len(first_line) - len("line 1 some words here") if first_line.endswith("line 1 some words here") else 0
client.close()
print(f"{share:.3f} {downs} {len(text) - kept}")
EOF
}

# idle_share SECONDS: the share of a core the idle editor uses meanwhile
# (its CPU time from /proc).
idle_share() {
    local before after hz
    hz="$(getconf CLK_TCK)"
    before="$(awk '{ print $14 + $15 }' "/proc/$editor_pid/stat")"
    sleep "$1"
    after="$(awk '{ print $14 + $15 }' "/proc/$editor_pid/stat")"
    awk -v t="$((after - before))" -v hz="$hz" -v s="$1" 'BEGIN { printf "%.3f", t / hz / s }'
}

status=0
echo "editor_cpu: $cpu"
echo "keys: $count Down keys 0.1 s apart, 50 characters typed 0.05 s apart"
for period in $periods; do
    ms="$(awk -v p="$period" 'BEGIN { printf "%g", p * 1000 }')"
    echo "appends every $ms ms ..." >&2
    for i in $(seq 1 100000); do echo "line $i some words here"; done >"$work/app.log"
    rm -f "$work/saved.txt"
    start_editor "$work/app.log"
    start_writer "$work/app.log" "$period"
    read -r share downs typed < <(measure "$work/saved.txt") || fail_with_screen "the measure failed"
    stop_writer
    kill -TERM "$editor_pid"
    poll_until 30 test ! -d "/proc/$editor_pid" || fail_with_screen "the editor did not end"
    echo "appends_every_${ms}_ms_idle_cpu_cores: $share"
    echo "appends_every_${ms}_ms_down_keys_dropped: $downs of $count"
    case "$typed" in
    *-never-acted) echo "appends_every_${ms}_ms_typed_keys_dropped: not counted, ${typed%-never-acted} never acted in 40 tries" ;;
    *) echo "appends_every_${ms}_ms_typed_keys_dropped: $typed of 50" ;;
    esac
    if [ "$downs" != 0 ] || [ "$typed" != 0 ]; then
        status=1
    fi
done

# The idle editor beside heavier writers: its file appended 2,500 lines a
# second (ten every 4 ms), and another file of its folder written as fast
# as a program can.
echo "appends of 2,500 lines a second ..." >&2
for i in $(seq 1 100000); do echo "line $i some words here"; done >"$work/app.log"
start_editor "$work/app.log"
start_writer "$work/app.log" 0.004 10
echo "appends_2500_lines_a_second_idle_cpu_cores: $(idle_share 5)"
stop_writer
echo "a neighbour written as fast as it goes ..." >&2
python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
while os.path.exists(sys.argv[1]):
    for _ in range(10000):
        os.write(fd, b"x")' "$work/neighbour.txt" &
writer=$!
poll_until 60 grown "$work/neighbour.txt" 0 || fail_with_screen "the neighbour's writer did not start"
echo "neighbour_written_idle_cpu_cores: $(idle_share 5)"
stop_writer
kill -TERM "$editor_pid"
exit "$status"
