#!/usr/bin/env bash
# CPU of an idle editor whose file's folder is busy: the editor runs in tmux
# on a small file while another program makes and removes other files of
# that folder (each file made and removed is two events of the folder), or
# renames another file back and forth there, as fast as it can or at a rate
# given. For each case it prints the events the neighbour made per second
# and the editor's CPU time over 5 s (from /proc, user and system) as a
# share of one core. Goal: at most 0.1 of a core at 20,000 events a second.
#
#   bench/busy_folder.sh [BUILD_DIR] [RATES]
#
# RATES is a list of events a second ("20000 0" by default; 0 is as fast
# as the neighbour goes). The editor and the neighbour are pinned to one
# processor each: EDITOR_CPU (else the first one this script may run on)
# and NEIGHBOUR_CPU (else the next one). Needs tmux and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rates="${2:-20000 0}"
binary="$build/ostrel"
[ -x "$binary" ] || { echo "missing $binary (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
allowed="$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')"
cpu="${EDITOR_CPU:-$(echo "$allowed" | cut -d' ' -f1)}"
neighbour_cpu="${NEIGHBOUR_CPU:-$(echo "$allowed" | tr ' ' '\n' | grep -vx "$cpu" | head -n 1)}"
neighbour_cpu="${neighbour_cpu:-$cpu}"

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-busy-folder-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-busy-folder-bench-$$"
neighbour=""
stop_neighbour() { [ -z "$neighbour" ] || { kill "$neighbour" 2>/dev/null; wait "$neighbour" 2>/dev/null || true; neighbour=""; }; }
trap 'stop_neighbour; tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/folder"

. "$root/bench/tmux_screen.sh"

for i in $(seq 1 1000); do echo "line $i some words here"; done >"$work/folder/app.log"
tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
    "env HOME=$HOME LANG=C.UTF-8 TERM=tmux-256color taskset -c $cpu $binary $work/folder/app.log; sleep 600"
tmux -L "$socket" set-option -g escape-time 0 >/dev/null
poll_until 60 shows '-- READ_MODE --' || fail_with_screen "the editor did not start"
editor_pid="$(pgrep -n -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -x ostrel)"

# The neighbour: KIND (made or renamed) events at RATE a second (0: as fast
# as it goes) in the folder; it writes its count of events to COUNT_FILE
# every tenth of a second.
cat >"$work/neighbour.py" <<'EOF'
import os, sys, time
folder, kind, rate, count_file = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
a, b = os.path.join(folder, "other-a"), os.path.join(folder, "other-b")
open(a, "w").close()
events, start, reported = 0, time.monotonic(), 0.0
while True:
    for _ in range(50):
        if kind == "made":
            os.close(os.open(b, os.O_WRONLY | os.O_CREAT, 0o600))
            os.unlink(b)
        else:
            os.rename(a, b)
            os.rename(b, a)
        events += 2
    now = time.monotonic()
    if rate > 0:
        ahead = events / rate - (now - start)
        if ahead > 0:
            time.sleep(ahead)
    if now - reported >= 0.1:
        with open(count_file + ".tmp", "w") as f:
            f.write("%d %.6f\n" % (events, now))
        os.replace(count_file + ".tmp", count_file)
        reported = now
EOF

ticks() { awk '{ print $14 + $15 }' "/proc/$editor_pid/stat"; }
hz="$(getconf CLK_TCK)"
seconds=5
echo "editor_cpu: $cpu, neighbour_cpu: $neighbour_cpu"
for kind in made renamed; do
    for rate in $rates; do
        python3 "$work/neighbour.py" "$work/folder" "$kind" "$rate" "$work/count" &
        neighbour=$!
        taskset -pc "$neighbour_cpu" "$neighbour" >/dev/null
        poll_until 10 test -s "$work/count" || { echo "the neighbour did not start" >&2; exit 1; }
        sleep 1
        read -r events_before at_before <"$work/count"
        before="$(ticks)"
        sleep "$seconds"
        after="$(ticks)"
        read -r events_after at_after <"$work/count"
        stop_neighbour
        rm -f "$work/count"
        per_second="$(awk -v e="$((events_after - events_before))" -v a="$at_before" -v b="$at_after" 'BEGIN { printf "%d", e / (b - a) }')"
        share="$(awk -v t="$((after - before))" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", t / hz / s }')"
        label="$([ "$rate" = 0 ] && echo "fastest" || echo "$rate")"
        echo "files_${kind}_at_${label}_per_s: ${per_second} events/s, editor_cpu_cores: $share"
    done
done
shows '-- READ_MODE --' || fail_with_screen "the editor is not in read mode"
