#!/usr/bin/env bash
# Times the editor's search on a pseudo-terminal (tmux) side by side with
# grep -m1 on a generated log with one needle line 43% in, for a literal, a
# repetition, a class and a pattern without a required literal; reports the
# time to the first hit shown, the time to the end of the search and the CPU
# the editor's key-loop thread used meanwhile; then times '$' on a line of
# 16 MiB without line feeds. Then patterns without a required literal on a
# log of LITERAL_FREE_MIB (200) MiB against grep -E: one with no hit (time
# to "Nothing was found...") and one with a hit 97% in; and three patterns
# on a line of 100,000 "ab" pairs followed by a line with an "x" (time to
# the hit, or to "Nothing was found...").
#
#   bench/search_vs_grep.sh [BUILD_DIR] [SIZE_MIB] [BASELINE_BINARY] [LITERAL_FREE_MIB]
#
# With BASELINE_BINARY (an ostrel built from another revision) the editor
# rows are repeated for it. Every side is timed by bench/poller.py, which
# starts no process while it waits. Needs tmux, grep and python3; the file is
# made in $TMPDIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
size_mib="${2:-2048}"
baseline="${3:-}"
free_mib="${4:-200}"
binary="$build/ostrel"
[ -x "$binary" ] || { echo "missing $binary (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-search-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-search-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home"
poller="$root/bench/poller.py"

log="$work/big.log"
echo "generating ${size_mib} MiB ..." >&2
line='2024-05-01T12:00:00.000Z INFO  [worker-17] request handled in 12 ms, status=200, bytes=5120, zażółć'
head_bytes=$((size_mib * 1024 * 1024 * 43 / 100))
tail_bytes=$((size_mib * 1024 * 1024 - head_bytes))
{
    { yes "$line" || true; } | head -c "$head_bytes"
    printf '\n2024-05-01T12:00:01.000Z WARN  [worker-3] found the needle, id=123456789z\n'
    { yes "$line" || true; } | head -c "$tail_bytes"
} >"$log"
cat "$log" >/dev/null

long="$work/long.txt"
head -c $((16 * 1024 * 1024)) /dev/zero | tr '\0' 'x' >"$long"

screen() { tmux -L "$socket" capture-pane -p 2>/dev/null; }
# poll ARGS...: bench/poller.py on the editor's tmux server.
poll() { python3 "$poller" --socket "$socket" "$@"; }
# timed COMMAND...: seconds the command took, timed by the same poller.
timed() { python3 "$poller" --command -- "$@"; }

# wait_screen TEXT SECONDS: false when the screen did not show TEXT in time.
wait_screen() { local t; t="$(poll --mark="$1" --timeout "$2")" && [ "$t" != timeout ]; }

starts=0
start_editor() { # start_editor BINARY FILE
    tmux -L "$socket" kill-server 2>/dev/null || true
    # A server of its own each time: a session asked of a server that is
    # still going away fails ("server exited unexpectedly").
    starts=$((starts + 1))
    socket="ostrel-search-bench-$$-$starts"
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 30 \
        "env HOME=$work/home LANG=C.UTF-8 TERM=tmux-256color $1 $2; sleep 600"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    wait_screen '-- READ_MODE --' 60
    editor_pid="$(pgrep -n -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -f -- "$1 $2")"
}

# type_search BINARY FILE PATTERN: the editor on FILE with PATTERN typed on
# the '/' line, Enter not yet sent.
type_search() {
    start_editor "$1" "$2"
    tmux -L "$socket" send-keys /
    wait_screen '/' 10
    tmux -L "$socket" send-keys -l "$3"
    wait_screen "/$3" 10
}

# editor_search BINARY PATTERN: "first_hit_s search_end_s keyloop_cpu_percent"
editor_search() {
    type_search "$1" "$log" "$2"
    local first end cpu
    read -r first end cpu < <(poll --pid "$editor_pid" --cpu --send 'send-keys Enter' \
        --mark='-- SEARCH' --mark='-- SEARCH MODE --' --timeout 3600)
    if [ "$first" = timeout ]; then
        echo "timeout timeout -"
    else
        echo "$first $end $(awk -v c="$cpu" -v w="$end" \
            'BEGIN { if (w > 0 && w != "timeout") printf "%.1f", 100 * c / w; else print "-" }')"
    fi
    tmux -L "$socket" kill-server 2>/dev/null || true
}

grep_first() { timed grep -m1 -E -- "$1" "$log"; } # seconds of grep -m1 PATTERN

# editor_dollar BINARY: seconds from '$' until the progress area shows the
# line's last byte ("timeout" after 300 s).
editor_dollar() {
    start_editor "$1" "$long"
    poll --send "send-keys '\$'" --mark "$(($(stat -c %s "$long") - 1)) B" --timeout 300
    tmux -L "$socket" kill-server 2>/dev/null || true
}

echo "file_bytes: $(stat -c %s "$log")"
printf '%-12s %10s %12s %12s %12s %8s\n' pattern grep_m1_s first_hit_s ratio search_end_s keyloop%
for pattern in 'needle' 'ne+dle' '[n]eedle' '[0-9]{9}z'; do
    for bin in "$binary" ${baseline:+"$baseline"}; do
        g="$(grep_first "$pattern")"
        read -r first end cpu < <(editor_search "$bin" "$pattern")
        ratio="$(awk -v a="$first" -v b="$g" 'BEGIN { if (b > 0 && a != "timeout") printf "%.2f", a / b; else print "-" }')"
        label="$pattern"
        [ "$bin" = "$binary" ] || label="$pattern (baseline)"
        printf '%-12s %10s %12s %12s %12s %8s\n' "$label" "$g" "$first" "$ratio" "$end" "$cpu"
    done
done
for bin in "$binary" ${baseline:+"$baseline"}; do
    label='$ 16 MiB'
    [ "$bin" = "$binary" ] || label='$ 16 MiB (baseline)'
    echo "$label line: $(editor_dollar "$bin") s"
done

# editor_until BINARY FILE PATTERN: seconds from Enter until the search
# ends with a hit or with a message ("timeout" after 120 s).
editor_until() {
    type_search "$1" "$2" "$3"
    local seconds shown
    seconds="$(poll --send 'send-keys Enter' --regex \
        --mark='-- SEARCH MODE --|Nothing was found|too costly|Invalid regex' --timeout 120)"
    [ "$seconds" = timeout ] || shown="$(screen | grep -oE 'Nothing was found|too costly' | head -1)"
    echo "$seconds${shown:+ ($shown)}"
    tmux -L "$socket" kill-server 2>/dev/null || true
}

# grep_all FILE PATTERN: seconds of grep -m1 -E (the whole file when nothing matches)
grep_all() { timed grep -m1 -E -- "$2" "$1"; }

free="$work/free.log"
echo "generating ${free_mib} MiB without required literals ..." >&2
free_head=$((free_mib * 1024 * 1024 * 97 / 100))
{
    { yes "$line" || true; } | head -c "$free_head"
    printf '\n2024-05-01T12:00:01.000Z WARN  [worker-3] token QWERTY-9f3a xy97 refused\n'
    { yes "$line" || true; } | head -c $((free_mib * 1024 * 1024 - free_head))
} >"$free"
cat "$free" >/dev/null
pairs="$work/pairs.txt"
{ printf 'ab%.0s' $(seq 100000); printf '\nx marks the spot\n'; } >"$pairs"

printf '%-34s %10s %22s %8s\n' pattern grep_E_s editor_s ratio
row() { # row FILE PATTERN LABEL
    for bin in "$binary" ${baseline:+"$baseline"}; do
        local g e label
        g="$(grep_all "$1" "$2")"
        e="$(editor_until "$bin" "$1" "$2")"
        label="$3"
        [ "$bin" = "$binary" ] || label="$3 (baseline)"
        printf '%-34s %10s %22s %8s\n' "$label" "$g" "$e" \
            "$(awk -v a="${e%% *}" -v b="$g" 'BEGIN { if (b > 0 && a != "timeout") printf "%.2f", a / b; else print "-" }')"
    done
}
row "$free" '[0-9]{9}' "[0-9]{9} (no hit, ${free_mib} MiB)"
row "$free" '[A-Z]{6}-[0-9a-f]{4} [a-z]{2}97' 'hit at 97 %'
row "$pairs" '[ab]+x' '[ab]+x (100,000 pairs)'
row "$pairs" '(a|b)+$' '(a|b)+$ (100,000 pairs)'
row "$pairs" '(ab|ba)*$' '(ab|ba)*$ (100,000 pairs)'
