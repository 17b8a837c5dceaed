#!/usr/bin/env bash
# Times the editor's ':w' on a pseudo-terminal (tmux), from the Enter that
# runs it until "Saved successful" shows, on a generated log after one edit
# ('x' on the first byte) and after 1,000 scattered edits (applied and
# stashed by ostrel-bench, loaded with --sessionId), side by side with cp
# followed by sync of the copy; the disk is left quiet (sync, a pause)
# before every timing. Prints the medians of the runs, the ratios and the
# editor's peak RSS, and checks that each saved file equals the merged
# document ostrel-bench wrote for the same edits.
# Goals: one edit and 1,000 edits each at most 1.1 times cp+sync, peak RSS
# under 16 MiB.
#
#   bench/save_vs_cp.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
#
# Every side is timed by bench/poller.py, which starts no process while it
# waits. Needs tmux, python3 and about 5 times SIZE_MIB free in $TMPDIR (or
# /tmp).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
size_mib="${2:-2048}"
runs="${3:-3}"
binary="$build/ostrel"
tool="$build/bench/ostrel-bench"
for needed in "$binary" "$tool"; do
    [ -x "$needed" ] || { echo "missing $needed (build first)" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

base="${TMPDIR:-/tmp}"
free_kib="$(df -Pk "$base" | awk 'NR == 2 { print $4 }')"
if [ "$free_kib" -lt $((size_mib * 1024 * 5)) ]; then
    echo "needs $((size_mib * 5)) MiB free in $base, has $((free_kib / 1024)) MiB" >&2
    exit 1
fi

work="$(mktemp -d "$base/ostrel-save-bench.XXXXXX")"
export TMUX_TMPDIR="$work"
socket="ostrel-save-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# Settings from a private HOME, so the defaults apply (1 MiB chunks).
export HOME="$work/home"
store="$work/store/"
mkdir -p "$HOME" "$store"

master="$work/master.log"
doc="$work/doc.log"
echo "generating ${size_mib} MiB ..." >&2
{ yes '2024-05-01T12:00:00.000Z INFO  [worker-17] request handled in 12 ms, status=200, bytes=5120' || true; } \
    | head -c "$((size_mib * 1024 * 1024))" >"$master"
size="$(stat -c %s "$master")"

# 1,000 edits spread over the whole file, in order of the offsets of the
# document as the edits before left it. ASCII only.
python3 "$root/bench/random_edits.py" "$size" 1000 "$work/edits1000"
echo "d 0 1" >"$work/edits1"

# A fresh copy of the generated file under the document's name, dated back
# so that stashed changes are never older than the file.
fresh_document() {
    rm -f "$doc"
    cp "$master" "$doc"
    touch -d '2000-01-01' "$doc"
}

fresh_document
"$tool" apply "--storage=$store" "$doc" "$work/edits1" "$work/expected1" >/dev/null
"$tool" apply "--storage=$store" --stash "$doc" "$work/edits1000" "$work/expected1000" >"$work/apply.out"
session="$(awk -F': ' '/^window:/ { print $2 }' "$work/apply.out")"
[ -n "$session" ] && [ -d "$store$session" ] || { echo "ostrel-bench stashed nothing" >&2; exit 1; }
# The stash as made; every run starts from a copy of it (a save drops it).
cp -a "$store$session" "$work/stash"

poller="$root/bench/poller.py"
. "$root/bench/tmux_screen.sh"
bottom_starts() { [[ "$(screen | tail -n 1)" == "$1"* ]]; }
# poll ARGS...: bench/poller.py on the editor's tmux server.
poll() { python3 "$poller" --socket "$socket" "$@"; }
# wait_screen TEXT SECONDS: polls the screen every 10 ms; false on timeout.
wait_screen() {
    local deadline=$(($(now) + $2 * 1000000))
    while ! screen | grep -qF -- "$1"; do
        [ "$(now)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}
# The editor's main thread blocks waiting for the terminal (a read of it,
# or ppoll, number 271, on its descriptors without a time-out: the terminal
# alone or with the watch of the file): every key sent so far is handled.
idle() {
    local call
    for _ in 1 2 3; do
        read -r call <"/proc/$editor_pid/syscall" || return 1
        [[ "$call" == "0 0x0 "* || "$call" == "271 "*" 0x"[12]" 0x0 "* ]] || return 1
        sleep 0.02
    done
}
wait_bottom() {
    local deadline=$(($(now) + 10 * 1000000))
    until bottom_starts "$1"; do
        [ "$(now)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}
wait_idle() {
    local deadline=$(($(now) + 60 * 1000000))
    until idle; do
        [ "$(now)" -lt "$deadline" ] || { echo "the editor never went idle" >&2; exit 1; }
        sleep 0.02
    done
}

starts=0
start_editor() { # start_editor ARGS...
    tmux -L "$socket" kill-server 2>/dev/null || true
    # A server of its own each time: a session asked of a server that is
    # still going away fails ("server exited unexpectedly").
    starts=$((starts + 1))
    socket="ostrel-save-bench-$$-$starts"
    tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 30 \
        "env HOME=$HOME LANG=C.UTF-8 TERM=tmux-256color $binary $*; sleep 600"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    wait_screen '-- READ_MODE --' 60 || fail_with_screen "the editor did not start"
    editor_pid="$(pgrep -n -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -x ostrel)"
    wait_idle
}

# quiet_disk: what earlier steps left dirty is written out first. Then each
# timed step finds the same free memory: a copy of the document is made and
# removed just before (before its pages are written out), so the step's new
# file takes pages freed a moment ago. This virtual machine hands pages that
# stay free for a few seconds back to its host, and filling them again costs
# up to twice as long (2 GiB: cp + sync 4.3 s instead of 1.9 s); left to
# chance, which step meets such pages decided the ratios.
quiet_disk() {
    sync
    sleep 3
    cp "$master" "$work/scratch"
    rm -f "$work/scratch"
}

# timed_save: runs ':w' in the editor and prints "seconds peak_rss_kib".
timed_save() {
    keys :
    wait_bottom ':' || fail_with_screen "no ':' line"
    keys w
    wait_bottom ':w' || fail_with_screen "':w' not typed"
    wait_idle
    quiet_disk
    local seconds
    # "Saved successful" shows for a second only: the new file taking the
    # name ends the timing as well (the message follows it within
    # milliseconds).
    seconds="$(poll --send 'send-keys Enter' --mark 'Saved successful' --or-new-inode "$doc")"
    [ "$seconds" != timeout ] || fail_with_screen "the save did not end"
    wait_idle
    ! screen | grep -qE 'Fail|Interrupted' || fail_with_screen "the save failed"
    local rss
    rss="$(awk '/^VmHWM:/ { print $2 }' "/proc/$editor_pid/status")"
    # SIGTERM ends the editor at once (the file is saved).
    kill -TERM "$editor_pid"
    local deadline=$(($(now) + 30 * 1000000))
    while [ -d "/proc/$editor_pid" ]; do
        [ "$(now)" -lt "$deadline" ] || fail_with_screen "the editor did not quit"
        sleep 0.05
    done
    echo "$seconds $rss"
}

# save_one_edit, save_many_edits: one timed save each, "seconds rss".
save_one_edit() {
    fresh_document
    start_editor "$doc"
    keys x
    wait_screen '024-05-01T12:00:00.000Z INFO' 10 || fail_with_screen "'x' did not remove the first byte"
    wait_idle
    timed_save
}
save_many_edits() {
    fresh_document
    rm -rf "${store:?}$session"
    cp -a "$work/stash" "$store$session"
    start_editor "$doc" "--storage=$store" "--sessionId=$session"
    timed_save
}
copy_and_sync() {
    rm -f "$work/copy"
    quiet_disk
    python3 "$poller" --command -- sh -c 'cp "$1" "$2" && sync "$2"' sh "$master" "$work/copy"
    rm -f "$work/copy"
}

check_saved() { # check_saved EXPECTED NAME
    if cmp -s "$1" "$doc"; then
        echo "$2_saved_equals_merged_output: yes"
    else
        echo "$2_saved_equals_merged_output: NO"
        status=1
    fi
    rm -f "$1"
}

status=0
one=(); many=(); copies=(); peak=0
# The saves run in this shell, not in a subshell: each start's tmux server
# (its socket name) is known here, so that the next start and the exit
# trap end it.
for run in $(seq 1 "$runs"); do
    echo "run $run of $runs ..." >&2
    save_one_edit >"$work/timing"
    read -r s r <"$work/timing" && [ -n "$s" ] || exit 1
    one+=("$s"); peak=$((r > peak ? r : peak))
    [ "$run" -gt 1 ] || check_saved "$work/expected1" one_edit
    copies+=("$(copy_and_sync)")
    save_many_edits >"$work/timing"
    read -r s r <"$work/timing" && [ -n "$s" ] || exit 1
    many+=("$s"); peak=$((r > peak ? r : peak))
    [ "$run" -gt 1 ] || check_saved "$work/expected1000" edits_1000
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
cp_s="$(median "${copies[@]}")"
one_s="$(median "${one[@]}")"
many_s="$(median "${many[@]}")"
echo "file_bytes: $size"
echo "runs: $runs"
echo "cp_sync_seconds: $cp_s (${copies[*]})"
echo "save_one_edit_seconds: $one_s (${one[*]})"
echo "save_1000_edits_seconds: $many_s (${many[*]})"
echo "one_edit_to_cp_sync_ratio: $(ratio "$one_s" "$cp_s")"
echo "edits_1000_to_cp_sync_ratio: $(ratio "$many_s" "$cp_s")"
echo "editor_peak_rss_kib: $peak"
exit "$status"
