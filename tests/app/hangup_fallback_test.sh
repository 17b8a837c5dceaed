#!/usr/bin/env bash
# A hang-up whose stash cannot be written into the change store:
#   - the store on a full file system (HOME too): the stash goes to a
#     private folder under $TMPDIR, standard error names it with
#     --storage=DIR --sessionId=ID and says that the log could not take the
#     line; the run ends with status 129 and a start with those options
#     brings every edit back, with the cache on and off;
#   - a store the user can no longer write to (another user than root):
#     the same,
#     and the log names the folder too, keeping its newest earlier lines
#     (the oldest go) within its size limit;
#   - the file removed during the run: its edits are stashed all the same,
#     and the whole document as shown is written beside the stash, also
#     for a name of 250 bytes;
#   - nothing writable at all (the store, $TMPDIR and the file's folder on
#     one full file system): the run ends with a status other than 129 and
#     standard error says where the stash failed; nothing is left behind;
#   - the stash written whole in $TMPDIR, and then the sync of $TMPDIR
#     failing: the stash stays there, and the line says what could not be
#     confirmed.
# Usage: bash hangup_fallback_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: hangup_fallback_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
patience=20
ostrel="$binary"

# HOME is a small file system of its own that the checks fill.
full="$work/home"
source "$(dirname "${BASH_SOURCE[0]}")/small_disk.sh"
small_disk "$full" 1m mode=0755 || skip_script "no tmpfs can be mounted here (mounting needs root)"
mkdir -p "$full/.ostrel" "$full/store"
printf '{"storage": "%s"}' "$full/store" >"$full/.ostrel/ostrelConfig.json"
mkdir -m 1777 "$work/tmp"
export TMPDIR="$work/tmp"

fill() { dd if=/dev/zero of="$full/fill" bs=4k >/dev/null 2>&1; [ "$(df --output=avail "$full" | tail -1 | tr -d " ")" = 0 ]; }
unfill() { rm -f "$full/fill"; }

# The runs start as "$binary" "${runner[@]}" FILE ...: the editor itself,
# or setpriv with the options that make it run as another user.
runner=()
# typed NAME FILE ARGS...: starts the editor on FILE and types "HUP-" at
# its start, with the cache on (the edits are in memory only) unless
# $cache is empty.
cache=(--cache=1M)
typed() {
    local name="$1" file="$2"
    shift 2
    start "$name" "${runner[@]}" "$file" "${cache[@]}" "$@"
    wait_bottom '-- READ_MODE --' && settle && keys i && wait_bottom '-- WRITE_MODE --' || return 1
    keys -l 'HUP-'
    wait_for 'HUP-hello world' && settle
}

folder=""
id=""
# stashed_in NAME: the folder and the session id that the run NAME named on
# standard error; sets $folder and $id.
stashed_in() {
    local line
    line="$(grep -F 'could not be stashed in the change store' "$work/$1.err")"
    folder="$(printf '%s' "$line" | sed -n 's/.* --storage=\(.*\) --sessionId=[0-9a-f]\{32\}$/\1/p')"
    id="$(printf '%s' "$line" | grep -o -- '--sessionId=[0-9a-f]\{32\}$' | cut -d= -f2)"
    [ -n "$folder" ] && [ -n "$id" ] && [ -d "$folder" ] && [ "$(stat -c %a "$folder")" = 700 ] &&
        [[ "$folder" == "$TMPDIR"/* ]] && [ -s "$folder/$id/_m.oxl" ]
}

# brought_back NAME FILE ARGS...: a start with --storage=$folder
# --sessionId=$id (and the ARGS) shows the edit; ":w" writes it into the
# file.
brought_back() {
    local name="$1" file="$2"
    shift 2
    [ "$(cd "$work" && cat "$file")" = 'hello world' ] || { echo "   the hang-up changed the file"; return 1; }
    start "$name" "${runner[@]}" "$file" "--storage=$folder" "--sessionId=$id" --cache=1M "$@"
    wait_for 'HUP-hello world' && settle || return 1
    run_command w && (cd "$work" && poll grep -q '^HUP-hello world$' "$file") && wait_gone 'Saved successful' &&
        quit_editor "$name"
}

report() { echo "   status $1, standard error:"; sed 's/^/   | /' "$work/$2.err"; }

# A full file system under the store and HOME.
printf 'hello world\n' >"$work/full.txt"
typed full full.txt
fill
expect "the file system under the store is full" $?
kill -HUP "$(editor_pid full)"
status="$(wait_status full)"
unfill
[ "$status" = 129 ] && stashed_in full && grep -q 'could not be written to .*ostrel.log' "$work/full.err" &&
    [ "$(wc -l <"$work/full.err")" = 2 ]
expect "a full store: the stash goes to a private folder, named on standard error" $? || report "$status" full
brought_back full_back full.txt
expect "--storage and --sessionId of the folder bring the edit back (full store)" $?

# The same with the cache off: the edits are in working runs in the store,
# from where the stash elsewhere reads them.
printf 'hello world\n' >"$work/off.txt"
cache=()
typed off off.txt
cache=(--cache=1M)
fill
kill -HUP "$(editor_pid off)"
status="$(wait_status off)"
unfill
[ "$status" = 129 ] && stashed_in off
expect "a full store, the cache off: the stash goes to a private folder" $? || report "$status" off
brought_back off_back off.txt
expect "--storage and --sessionId of the folder bring the edit back (the cache off)" $?

# The file removed from its folder while the run goes on: the hang-up
# still stashes the edits into the store, under the name the file was
# opened by, and they come back onto the file made again.
printf 'hello world\n' >"$work/gone.txt"
typed gone gone.txt
rm "$work/gone.txt"
kill -HUP "$(editor_pid gone)"
status="$(wait_status gone)"
id="$(grep -F 'gone.txt are stashed' "$work/gone.err" | grep -o -- '--sessionId=[0-9a-f]\{32\}$' | cut -d= -f2)"
[ "$status" = 129 ] && [ -n "$id" ] && grep -q -- "--sessionId=$id\$" "$full/.ostrel/ostrel.log"
expect "a file removed during the run: the hang-up stashes its edits" $? || report "$status" gone
grep -qF "the whole document as shown is in $full/store/$id/as-shown-gone.txt;" "$work/gone.err" &&
    [ "$(cat "$full/store/$id/as-shown-gone.txt")" = 'HUP-hello world' ]
expect "a file removed during the run: the whole document as shown is beside the stash" $? || report "$status" gone
# The same for a name of 250 bytes: the name of the document as shown is
# shortened to fit the folder's limit.
long="$(printf 'l%.0s' $(seq 246)).txt"
printf 'hello world\n' >"$work/$long"
typed long "$long"
rm "$work/$long"
kill -HUP "$(editor_pid long)"
status="$(wait_status long)"
shown="$(sed -n 's/.*the whole document as shown is in \([^;]*\);.*/\1/p' "$work/long.err")"
[ "$status" = 129 ] && [ -n "$shown" ] && [[ "$(basename "$shown")" == as-shown-lll* ]] &&
    [ "$(cat "$shown")" = 'HUP-hello world' ]
expect "a file of a 250-byte name removed during the run: the document as shown is beside the stash" $? ||
    report "$status" long
printf 'hello world\n' >"$work/gone.txt"
folder="$full/store"
# The file made again is newer than the stash: --force takes it.
brought_back gone_back gone.txt --force
expect "--sessionId brings the edit back onto the file made again" $?

# Nothing writable: the store, $TMPDIR and the file's folder all on the
# full file system.
mkdir -m 1777 "$full/tmp"
printf 'hello world\n' >"$full/lost.txt"
TMPDIR="$full/tmp"
typed lost "$full/lost.txt"
TMPDIR="$work/tmp"
fill
kill -HUP "$(editor_pid lost)"
status="$(wait_status lost)"
left="$(find "$full" -name 'ostrel-stash-*')"
unfill
[ "$status" != 129 ] && [ "$status" != 0 ] && [ "$status" != none ] &&
    grep -F "$full/lost.txt could not be stashed: " "$work/lost.err" | grep -F "; nor in $full/tmp/ostrel-stash-" |
    grep -qF "; nor in $full/ostrel-stash-" && [ -z "$left" ]
expect "nothing writable: a failed status, standard error names every place tried, nothing is left ($left)" $? ||
    report "$status" lost

# A stash written whole in its private folder under $TMPDIR, whose sync of
# $TMPDIR then fails: the stash stays where it is, named on standard error
# with what could not be confirmed. The store given on the command line is
# made a file during the run, so the stash cannot go there.
shim="$(dirname "$ostrel")/tests/libostrel_fault_shim.so"
[ -f "$shim" ] || { echo "missing $shim"; exit 1; }
printf '#!/bin/sh\nexec env LD_PRELOAD=%q OSTREL_FAULT_DIR=%q OSTREL_FAULT_EXACT=1 OSTREL_FAULT_AT=1 ASAN_OPTIONS=%q %q "$@"\n' \
    "$shim" "$TMPDIR" "${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$ostrel" >"$work/failing_sync"
chmod +x "$work/failing_sync"
mkdir -p "$work/store5"
printf 'hello world\n' >"$work/unsynced.txt"
binary="$work/failing_sync"
typed unsynced unsynced.txt "--storage=$work/store5"
binary="$ostrel"
rm -rf "$work/store5" && : >"$work/store5"
kill -HUP "$(editor_pid unsynced)"
status="$(wait_status unsynced)"
[ "$status" = 129 ] && stashed_in unsynced &&
    grep -F "they are stashed in $folder, but whether they reached the disk could not be confirmed (Could not sync $TMPDIR : Input/output error);" \
        "$work/unsynced.err" >/dev/null
expect "the sync of \$TMPDIR failing after a whole stash: the stash stays, and the line says what is unknown" $? ||
    report "$status" unsynced
brought_back unsynced_back unsynced.txt
expect "--storage and --sessionId of the folder bring the edit back (unconfirmed stash)" $?

# A store the user cannot write to, for a user other than root (root
# writes anywhere). The log holds earlier lines up to its limit (1024
# bytes): the newest of them stay, the oldest go.
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1; then
    skip "an unwritable store needs root and setpriv to run as another user"
else
    chmod 711 "$work"
    mkdir -p "$full/readonly"
    printf 'hello world\n' >"$full/other.txt"
    chown -R 65534:65534 "$full"
    for i in $(seq 1 20); do printf 'Ostrel: an earlier line %02d of the log, long enough to fill it\n' "$i"; done \
        >"$full/.ostrel/ostrel.log"
    chown 65534:65534 "$full/.ostrel/ostrel.log"
    runner=(--reuid=65534 --regid=65534 --clear-groups "$ostrel")
    binary="$(command -v setpriv)"
    # The store is taken away from the user while the run goes on (a start
    # with it is refused).
    typed other "$full/other.txt" "--storage=$full/readonly"
    chmod 500 "$full/readonly"
    kill -HUP "$(editor_pid other)"
    status="$(wait_status other)"
    log="$full/.ostrel/ostrel.log"
    [ "$status" = 129 ] && stashed_in other && [ "$(stat -c %u "$folder")" = 65534 ] &&
        [ "$(wc -l <"$work/other.err")" = 1 ] && [ -z "$(ls -A "$full/readonly")" ] &&
        [ "$(tail -n 1 "$log")" = "$(cat "$work/other.err")" ]
    expect "an unwritable store: the stash goes to a private folder, named on standard error and in the log" $? ||
        report "$status" other
    [ "$(stat -c %s "$log")" -le 1024 ] && [ "$(stat -c %a "$log")" = 600 ] &&
        [ "$(tail -n 2 "$log" | head -n 1)" = 'Ostrel: an earlier line 20 of the log, long enough to fill it' ] &&
        ! grep -q 'earlier line 01 ' "$log"
    expect "the log drops its oldest lines and keeps the newest within its limit" $? ||
        { echo "   log:"; sed 's/^/   | /' "$log"; }
    brought_back other_back "$full/other.txt"
    expect "--storage and --sessionId of the folder bring the edit back (unwritable store)" $?
    binary="$ostrel"
    runner=()
fi

finish
