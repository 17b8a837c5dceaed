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
# rows are repeated for it. Needs tmux and grep; the file is made in $TMPDIR.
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
ticks="$(getconf CLK_TCK)"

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

# Microseconds since the epoch, without starting a process.
now() { local t="$EPOCHREALTIME"; echo "${t/./}"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1000000 }'; }
screen() { tmux -L "$socket" capture-pane -p 2>/dev/null; }

# wait_screen TEXT SECONDS: polls the screen every 10 ms; false on timeout.
wait_screen() {
    local deadline=$(($(now) + $2 * 1000000))
    while ! screen | grep -qF -- "$1"; do
        [ "$(now)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}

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

# CPU seconds of the editor's main (key-loop) thread so far.
keyloop_cpu() {
    awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$editor_pid/task/$editor_pid/stat"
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
    local cpu0 t0 t1 t2 cpu1
    cpu0="$(keyloop_cpu)"
    t0="$(now)"
    tmux -L "$socket" send-keys Enter
    if ! wait_screen '-- SEARCH' 3600; then
        echo "timeout timeout -"
        return
    fi
    t1="$(now)"
    wait_screen '-- SEARCH MODE --' 3600 || true
    t2="$(now)"
    cpu1="$(keyloop_cpu)"
    echo "$(elapsed "$t0" "$t1") $(elapsed "$t0" "$t2") $(awk -v a="$cpu0" -v b="$cpu1" -v w="$(elapsed "$t0" "$t2")" \
        'BEGIN { if (w > 0) printf "%.1f", 100 * (b - a) / w; else print "-" }')"
    tmux -L "$socket" kill-server 2>/dev/null || true
}

grep_first() { # grep_first PATTERN: seconds of grep -m1
    local t0
    t0="$(now)"
    grep -m1 -E -- "$1" "$log" >/dev/null
    elapsed "$t0" "$(now)"
}

# editor_dollar BINARY: seconds from '$' until the progress area shows the
# line's last byte ("timeout" after 300 s).
editor_dollar() {
    start_editor "$1" "$long"
    local t0
    t0="$(now)"
    tmux -L "$socket" send-keys '$'
    if wait_screen "$(($(stat -c %s "$long") - 1)) B" 300; then
        elapsed "$t0" "$(now)"
    else
        echo timeout
    fi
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
    local t0 deadline
    t0="$(now)"
    deadline=$((t0 + 120 * 1000000))
    tmux -L "$socket" send-keys Enter
    while ! screen | grep -qE -- '-- SEARCH MODE --|Nothing was found|too costly|Invalid regex'; do
        if [ "$(now)" -ge "$deadline" ]; then
            echo timeout
            tmux -L "$socket" kill-server 2>/dev/null || true
            return
        fi
        sleep 0.01
    done
    local shown
    shown="$(screen | grep -oE 'Nothing was found|too costly' | head -1)"
    echo "$(elapsed "$t0" "$(now)")${shown:+ ($shown)}"
    tmux -L "$socket" kill-server 2>/dev/null || true
}

grep_all() { # grep_all FILE PATTERN: seconds of grep -m1 -E (the whole file when nothing matches)
    local t0
    t0="$(now)"
    grep -m1 -E -- "$2" "$1" >/dev/null || true
    elapsed "$t0" "$(now)"
}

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
