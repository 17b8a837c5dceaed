#!/usr/bin/env bash
# Times a search whose pattern hits at every position of a long line,
# '(?=a?)\w*' on a one-line JSON (objects like {"id":1,"name":"item1",
# "val":0.5,"tags":["x","y"],"ok":true}) searched from its first byte, on a
# pseudo-terminal (tmux), TRIALS runs each:
# - the time from Enter to the first hit shown, on a JSON of 2,168,649
#   bytes; the same on a file of one short line shows what the terminal and
#   tmux take by themselves;
# - the time from ctrl+c to the search's end ("Interrupted"), ctrl+c sent
#   0.8 to 2 s after Enter, on a JSON of 16 MiB searched in chunks of 8 MiB
#   (--relax=8MB), so that the search still runs then; a run whose search
#   ended first is left out (the count says how many stopped).
#
#   bench/search_every_position.sh [BUILD_DIR] [TRIALS] [BASELINE_BINARY]
#
# With BASELINE_BINARY (an ostrel built from another revision) every row is
# repeated for it. Needs tmux and python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
trials="${2:-10}"
baseline="${3:-}"
binary="$build/ostrel"
[ -x "$binary" ] || { echo "missing $binary (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-every-position.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-every-position-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home"

# one_line_json FILE BYTES: a JSON array of at most BYTES bytes on one line.
one_line_json() {
    python3 - "$1" "$2" <<'PYTHON'
import json, sys
size = int(sys.argv[2])
objects, first, text = [], 1, "[]"
while len(text) < size:
    objects += [{"id": n, "name": "item%d" % n, "val": 0.5, "tags": ["x", "y"], "ok": True}
                for n in range(first, first + 1000)]
    first += 1000
    text = json.dumps(objects, separators=(",", ":"))
cut = text.rfind("},", 0, size - 1)
open(sys.argv[1], "w").write(text[:cut + 1] + "]")
PYTHON
}
json="$work/j.json"
big="$work/big.json"
one_line_json "$json" 2168649
one_line_json "$big" $((16 << 20))
printf 'one line\n' >"$work/small.txt"
pattern='(?=a?)\w*'

now() { local t="$EPOCHREALTIME"; echo "${t/./}"; }
ms() { echo $((($2 - $1) / 1000)); }
bar() { tmux -L "$socket" capture-pane -p 2>/dev/null | tail -n 1; }
# wait_bar REGEX SECONDS: polls the bottom bar every 5 ms; false on timeout.
wait_bar() {
    local deadline=$(($(now) + $2 * 1000000))
    until bar | grep -qE -- "$1"; do
        [ "$(now)" -lt "$deadline" ] || return 1
        sleep 0.005
    done
}
# The editor's output (pipe-pane): what it wrote after mark_output is read
# from a file, not from a tmux client each time, which on a busy machine
# takes tens of milliseconds.
output="$work/output"
mark_output() { output_mark="$(stat -c %s "$output" 2>/dev/null || echo 0)"; }
wrote() {
    tail -c +"$((output_mark + 1))" "$output" 2>/dev/null |
        sed -E 's/\x1b\[[0-9;?>=]*[ -\/]*[@-~]//g; s/\x1b[()*+][0-9A-Za-z]//g; s/\x1b[=>78DEHMNOc]//g' |
        grep -qE -- "$1"
}
# wait_wrote REGEX SECONDS: polls the output every 2 ms; false on timeout.
wait_wrote() {
    local deadline=$(($(now) + $2 * 1000000))
    until wrote "$1"; do
        [ "$(now)" -lt "$deadline" ] || return 1
        sleep 0.002
    done
}

starts=0
# typed BINARY FILE [OPTION]: the editor on FILE with the pattern typed on
# the '/' line, Enter not yet sent.
typed() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    starts=$((starts + 1))
    socket="ostrel-every-position-$$-$starts"
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 30 \
        "env HOME=$work/home LANG=C.UTF-8 TERM=tmux-256color $1 $2 ${3:-}; sleep 600"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    wait_bar 'READ_MODE' 30
    tmux -L "$socket" send-keys /
    wait_bar '^/' 10
    tmux -L "$socket" send-keys -l "$pattern"
    wait_bar '^/.*w\*' 10
    : >"$output"
    tmux -L "$socket" pipe-pane -o "cat >>$output"
    mark_output
}

# first_hit BINARY FILE: milliseconds from Enter to a hit shown.
first_hit() {
    typed "$1" "$2"
    local t0
    t0="$(now)"
    tmux -L "$socket" send-keys Enter
    if wait_wrote '-- SEARCH' 120; then ms "$t0" "$(now)"; else echo timeout; fi
}

# stop BINARY SECONDS: milliseconds from ctrl+c, sent SECONDS after Enter,
# to the search's end, and how it ended.
stop() {
    typed "$1" "$big" --relax=8MB
    tmux -L "$socket" send-keys Enter
    sleep "$2"
    local t0 t1 how=interrupted
    mark_output
    t0="$(now)"
    tmux -L "$socket" send-keys C-c
    if ! wait_wrote 'Interrupted|-- SEARCH MODE --|too costly' 120; then
        echo "timeout none"
        return
    fi
    t1="$(now)"
    wrote Interrupted || how=ended
    echo "$(ms "$t0" "$t1") $how"
}

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print "-" }'; }
largest() { sort -n | tail -n 1; }
spread() { printf '%s\n' "$@" | median | tr -d '\n'; printf '/'; printf '%s\n' "$@" | largest; }

echo "json_bytes: $(stat -c %s "$json") big_json_bytes: $(stat -c %s "$big") trials: $trials"
printf '%-10s %20s %20s %28s\n' editor 'one line: first hit' 'json: first hit' 'big json: ctrl+c to end'
printf '%-10s %20s %20s %28s\n' '' 'median/max ms' 'median/max ms' 'median/max ms (stopped)'
for bin in "$binary" ${baseline:+"$baseline"}; do
    small=()
    firsts=()
    stops=()
    for trial in $(seq 1 "$trials"); do
        small+=("$(first_hit "$bin" "$work/small.txt")")
        firsts+=("$(first_hit "$bin" "$json")")
        read -r taken how < <(stop "$bin" "$(awk -v t="$trial" 'BEGIN { printf "%.1f", 0.8 + 0.3 * ((t - 1) % 5) }')")
        if [ "$how" = interrupted ]; then
            stops+=("$taken")
        fi
    done
    label=editor
    [ "$bin" = "$binary" ] || label=baseline
    stopped="-"
    [ ${#stops[@]} -eq 0 ] || stopped="$(spread "${stops[@]}")"
    printf '%-10s %20s %20s %28s\n' "$label" "$(spread "${small[@]}")" "$(spread "${firsts[@]}")" \
        "$stopped (${#stops[@]}/$trials)"
done
tmux -L "$socket" kill-server 2>/dev/null || true
