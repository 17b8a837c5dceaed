#!/usr/bin/env bash
# Times '$' (to the end of the line) on one line without line feeds, in the
# built editor on a tmux pane: from the key to the progress area showing the
# line's last byte. Goal: under 1 s at 16 MiB.
#
#   bench/line_end.sh [BUILD_DIR] [SIZE_MIB...]     (default sizes: 1 4 16)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 4 16)
editor="$build/ostrel"
[ -x "$editor" ] || { echo "missing $editor (build first)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-line-end.XXXXXX")"
socket="ostrel-line-end-$$"
export TMUX_TMPDIR="$work"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home"

shows() { tmux -L "$socket" capture-pane -p 2>/dev/null | grep -qF -- "$1"; }
wait_shows() {
    local i
    for ((i = 0; i < 6000; i++)); do
        shows "$1" && return 0
        sleep 0.01
    done
    return 1
}

for mib in "${sizes[@]}"; do
    bytes=$((mib * 1024 * 1024))
    head -c "$bytes" /dev/zero | tr '\0' 'a' >"$work/line.txt"
    tmux -L "$socket" kill-server 2>/dev/null || true
    tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
        "cd $work && env HOME=$work/home LANG=C.UTF-8 TERM=tmux-256color $editor line.txt; sleep 600"
    wait_shows '-- READ_MODE --' || { echo "the editor did not start" >&2; exit 1; }
    start=$(date +%s.%N)
    tmux -L "$socket" send-keys '$'
    wait_shows "$((bytes - 1)) B" || { echo "'\$' did not reach the line end" >&2; exit 1; }
    end=$(date +%s.%N)
    printf '%5d MiB line: %.2f s\n' "$mib" "$(echo "$end - $start" | bc)"
done
