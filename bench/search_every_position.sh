#!/usr/bin/env bash
# Times a search whose pattern hits at every position of a long line,
# '(?=a?)\w*' on a one-line JSON (objects like {"id":1,"name":"item1",
# "val":0.5,"tags":["x","y"],"ok":true}) searched from its first byte, on a
# pseudo-terminal (tmux), TRIALS runs each:
# - the time from Enter to the first hit shown, on a JSON of 2,168,649
#   bytes; the same on a file of one short line shows what the terminal and
#   tmux take by themselves;
# - the time from ctrl+c to the search's end, ctrl+c sent 0.1 to 1.3 s
#   after Enter, on a JSON of 16 MiB searched in chunks of 8 MiB
#   (--relax=8MB), so that the search still runs then; a run whose search
#   ended first is left out (the count says how many stopped).
#
#   bench/search_every_position.sh [BUILD_DIR] [TRIALS] [BASELINE_BINARY]
#
# With BASELINE_BINARY (an ostrel built from another revision) every row is
# repeated for it. Every side is timed by bench/poller.py. Needs tmux and
# python3.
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
# Every editor runs on a tmux server of its own; each server's name is kept
# in $work/sockets, so that the end kills them all, also those started in
# subshells.
trap 'while read -r s; do tmux -L "$s" kill-server 2>/dev/null || true; done <"$work/sockets"; rm -rf "$work"' EXIT
: >"$work/sockets"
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

poller="$root/bench/poller.py"
# poll ARGS...: bench/poller.py on the editor's tmux server.
poll() { python3 "$poller" --socket "$socket" "$@"; }
# wait_screen [--regex] TEXT SECONDS: false when the screen did not show
# TEXT in time.
wait_screen() {
    local t regex=()
    [ "$1" != --regex ] || { regex=(--regex); shift; }
    t="$(poll "${regex[@]}" --mark="$1" --timeout "$2")" && [ "$t" != timeout ]
}
# ms SECONDS: in milliseconds.
ms() { awk -v s="$1" 'BEGIN { if (s == "timeout") print s; else printf "%d", s * 1000 }'; }

# typed BINARY FILE [OPTION]: the editor on FILE, on a tmux server of its
# own, with the pattern typed on the '/' line, Enter not yet sent. Run it in
# a subshell (each measurement is one) and end with done_typed.
typed() {
    socket="ostrel-every-position-$$-$BASHPID"
    echo "$socket" >>"$work/sockets"
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 30 \
        "env HOME=$work/home LANG=C.UTF-8 TERM=tmux-256color $1 $2 ${3:-}; sleep 600"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    wait_screen '-- READ_MODE --' 60
    tmux -L "$socket" send-keys /
    # The shortcuts show "/" too: the bottom line must hold the '/' alone.
    wait_screen --regex '^/ +[0-9]+%' 10
    tmux -L "$socket" send-keys -l "$pattern"
    wait_screen "/$pattern" 10
}
done_typed() { tmux -L "$socket" kill-server 2>/dev/null || true; }

# first_hit BINARY FILE: milliseconds from Enter to a hit shown.
first_hit() {
    typed "$1" "$2"
    ms "$(poll --send 'send-keys Enter' --mark='-- SEARCH' --timeout 120)"
    done_typed
}

# stop BINARY SECONDS: milliseconds from ctrl+c, sent SECONDS after Enter,
# to the search's end, and how it ended: "interrupted", "hit" (the search
# ended on ctrl+c with the hit it had shown) or "ended" (it had ended before
# ctrl+c, which then timed nothing).
stop() {
    typed "$1" "$big" --relax=8MB
    tmux -L "$socket" send-keys Enter
    sleep "$2"
    if ! tmux -L "$socket" capture-pane -p | tail -n 1 | grep -qE '^(Searching|-- SEARCH (DOWN|UP) MODE --)'; then
        echo "- ended"
        done_typed
        return
    fi
    local taken how=interrupted
    taken="$(poll --send 'send-keys C-c' --regex --mark='Interrupted|-- SEARCH MODE --|too costly' --timeout 120)"
    tmux -L "$socket" capture-pane -p | grep -q Interrupted || how=hit
    echo "$(ms "$taken") $how"
    done_typed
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
        read -r taken how < <(stop "$bin" "$(awk -v t="$trial" 'BEGIN { printf "%.1f", 0.1 + 0.3 * ((t - 1) % 5) }')")
        if [ "$how" != ended ]; then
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
