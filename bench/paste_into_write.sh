#!/usr/bin/env bash
# Times a paste: the editor runs in tmux on a small file ("hello" and a
# newline), 'i' puts it in write mode (or '/' opens the search line), then
# tmux pastes a buffer of letters, blanks and line feeds, marked as a paste
# (paste-buffer -p: the editor asks the terminal to mark pastes), and the
# timing runs until the editor waits for keys again with the paste's last
# line on screen. Three cases: write mode with the cache on (the default),
# write mode with the cache off (a settings file: the inserted runs live in
# the change store on disk), and the search line, which takes the paste
# without its line breaks. Prints the median of the runs for each case and
# size, the editor's peak RSS and how far it grew during the paste, and
# checks once per size of write mode that ':w' into another file holds the
# paste byte for byte.
# Goals: in write mode 1 MiB in at most 1 s and 10 MiB in at most 10 s with
# the editor on one core, the RSS growing by no more than the paste's size
# plus the cache limit (1 MiB by default); with the cache off at most twice
# the time with it on; 1 MB into the search line in at most 0.5 s.
#
#   bench/paste_into_write.sh [BUILD_DIR] [SIZES_MIB] [RUNS] [LINE_SIZES_MIB]
#
# SIZES_MIB is a list ("1 10" by default) for write mode, LINE_SIZES_MIB one
# for the search line ("1" by default), RUNS 5 by default. The editor is
# pinned to one processor: EDITOR_CPU, else the first one this script may
# run on. The paste is timed by bench/poller.py, which starts no process
# while it waits. Needs tmux and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
sizes="${2:-1 10}"
runs="${3:-5}"
line_sizes="${4:-1}"
binary="$build/ostrel"
[ -x "$binary" ] || { echo "missing $binary (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
cpu="${EDITOR_CPU:-$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')}"

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-paste-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-paste-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# Settings from a private HOME, so the defaults apply (cache on, 1 MiB);
# with a settings file there (cache_off) the cache is off.
export HOME="$work/home"
# The change store too: SIGTERM, which ends each run, stashes the edits.
mkdir -p "$work/store"
mkdir -p "$HOME/.ostrel"
settings="$HOME/.ostrel/ostrelConfig.json"

poller="$root/bench/poller.py"
. "$root/bench/tmux_screen.sh"
# The search line is open: the bottom row begins with its prompt.
line_open() { [[ "$(screen | tail -n 1)" == /* ]]; }
# The editor's main thread blocks waiting for the terminal (a read of it,
# or ppoll, number 271, of its descriptors without a time-out).
reading_keys() {
    local call
    read -r call <"/proc/$editor_pid/syscall" || return 1
    [[ "$call" == "0 0x0 "* || "$call" =~ ^271\ 0x[0-9a-f]+\ 0x[0-9a-f]+\ 0x0\  ]]
}
idle() { reading_keys && sleep 0.02 && reading_keys && sleep 0.02 && reading_keys; }

starts=0
start_editor() { # start_editor FILE
    tmux -L "$socket" kill-server 2>/dev/null || true
    # A server of its own each time: a session asked of a server that is
    # still going away fails.
    starts=$((starts + 1))
    socket="ostrel-paste-bench-$$-$starts"
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 30 \
        "env HOME=$HOME LANG=C.UTF-8 TERM=tmux-256color taskset -c $cpu $binary $1 --storage=$work/store; sleep 600"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    poll_until 60 shows '-- READ_MODE --' || fail_with_screen "the editor did not start"
    editor_pid="$(pgrep -n -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -x ostrel)"
    poll_until 60 idle || fail_with_screen "the editor never went idle"
}
stop_editor() {
    kill -TERM "$editor_pid"
    poll_until 30 test ! -d "/proc/$editor_pid" || fail_with_screen "the editor did not quit"
}

# make_paste MIB FILE: letters, blanks and line feeds, ending in a line
# of its own that no other line equals (no newline after it).
make_paste() {
    python3 - "$1" "$2" <<'EOF'
import random, sys
size = int(float(sys.argv[1]) * 1024 * 1024)
words = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
         "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "magna"]
rng = random.Random(38)
marker = "pasted through the end"
parts, total = [], 0
while total < size - len(marker):
    line = " ".join(rng.choice(words) for _ in range(rng.randint(3, 14))) + "\n"
    parts.append(line)
    total += len(line)
text = "".join(parts)[: size - len(marker)] + marker
open(sys.argv[2], "w").write(text)
EOF
}

# timed_paste PASTE CASE: one run of the case (write, cache_off or
# search_line); sets seconds, peak (the peak RSS in KiB) and growth (how
# far it rose above the RSS before the paste).
timed_paste() {
    printf 'hello\n' >"$work/doc.txt"
    rm -f "$settings"
    [ "$2" != cache_off ] || printf '{}\n' >"$settings"
    start_editor "$work/doc.txt"
    if [ "$2" = search_line ]; then
        keys /
        poll_until 10 line_open || fail_with_screen "no search line"
    else
        keys i
        poll_until 10 shows '-- WRITE_MODE --' || fail_with_screen "no write mode"
    fi
    poll_until 10 idle || fail_with_screen "the editor never went idle"
    tmux -L "$socket" load-buffer "$1"
    local before
    before="$(awk '/^VmRSS:/ { print $2 }' "/proc/$editor_pid/status")"
    seconds="$(python3 "$poller" --socket "$socket" --pid "$editor_pid" --send 'paste-buffer -p' \
        --mark 'pasted through the end' --idle)"
    [ "$seconds" != timeout ] || fail_with_screen "the paste did not end"
    peak="$(awk '/^VmHWM:/ { print $2 }' "/proc/$editor_pid/status")"
    growth=$((peak - before))
}

# check_saved PASTE: sets saved to yes when the paste typed at the start of "hello", saved with
# ':w' into another file, equals the paste followed by the old text.
check_saved() {
    local out="$work/saved.txt"
    rm -f "$out"
    keys Escape
    poll_until 10 shows '-- READ_MODE --' || fail_with_screen "no read mode"
    keys :
    poll_until 10 shows ':' && keys -l "w $out"
    poll_until 10 shows ":w $out" || fail_with_screen "':w' not typed"
    keys Enter
    poll_until 120 test -s "$out" && poll_until 60 idle || fail_with_screen "the save did not end"
    saved=NO
    if cmp -s "$out" <(cat "$1"; printf 'hello\n'); then
        saved=yes
    fi
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# bench CASE SIZES: the runs of the case for each size.
bench() {
    local case="$1" mib paste run times most grew name
    for mib in $2; do
        paste="$work/paste_$mib"
        [ -f "$paste" ] || make_paste "$mib" "$paste"
        times=(); most=0; grew=0; saved=""
        for run in $(seq 1 "$runs"); do
            echo "$case, $mib MiB, run $run of $runs ..." >&2
            timed_paste "$paste" "$case"
            times+=("$seconds"); most=$((peak > most ? peak : most)); grew=$((growth > grew ? growth : grew))
            if [ "$run" -eq 1 ] && [ "$case" != search_line ]; then
                check_saved "$paste"
                [ "$saved" = yes ] || status=1
            fi
            stop_editor
        done
        name="paste_${mib}_mib"
        [ "$case" = write ] || name="${name}_$case"
        echo "${name}_seconds: $(median "${times[@]}") (${times[*]})"
        [ -z "$saved" ] || echo "${name}_saved_byte_exact: $saved"
        echo "${name}_peak_rss_kib: $most (grew by at most $grew)"
    done
}

status=0
echo "editor_cpu: $cpu"
echo "runs: $runs"
bench write "$sizes"
bench cache_off "$sizes"
bench search_line "$line_sizes"
exit "$status"
