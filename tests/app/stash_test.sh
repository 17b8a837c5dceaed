#!/usr/bin/env bash
# Stashed sessions opened with --sessionId: typing into a window opened from
# a stash with the cache off, and saving it, leave the stash as stashed; a
# stash with a record removed, changed or extended is refused whole, by the
# editor and by `ostrel-bench read` alike; a session is held by one run at a
# time, and a second run with its id is refused before its terminal starts.
# Usage: bash stash_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: stash_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
tool="$(dirname "$binary")/bench/ostrel-bench"
[ -x "$tool" ] || { echo "missing $tool"; exit 1; }

store="$work/store"
mkdir -p "$store" "$work/home/.ostrel"
printf 'i 2 58595a\nd 8 1\n' > "$work/edits.txt"
stashed_text=heXYZlloorld

# fresh_doc: the edited file, older than every stash made after it.
fresh_doc() {
    printf 'helloworld' > "$work/doc.txt"
    touch -d '2 minutes ago' "$work/doc.txt"
}
# make_stash: a fresh stash of the edits in an empty change store; sets $id
# and keeps a copy of the stash in $work/stash.saved.
make_stash() {
    fresh_doc
    rm -rf "$store" "$work/stash.saved"
    mkdir -p "$store"
    "$tool" apply --mode=text --cache=on --stash "--storage=$store" "$work/doc.txt" "$work/edits.txt" \
        "$work/applied.out" > "$work/apply.log" 2>&1 || { echo "apply failed: $(cat "$work/apply.log")"; return 1; }
    id="$(awk '/^window: / {print $2}' "$work/apply.log")"
    cp -r "$store/$id" "$work/stash.saved"
}
# same_stash: every file of the stash is still there, unchanged.
same_stash() {
    local file
    for file in "$work/stash.saved"/*; do
        cmp -s "$file" "$store/$id/$(basename "$file")" || { echo "changed: $(basename "$file")"; return 1; }
    done
}
# file_holds FILE TEXT: FILE exists and holds TEXT.
file_holds() { grep -qF -- "$2" "$1" 2>/dev/null; }
# cache_off: the settings file that the next runs read.
cache_off() { printf '{}' > "$work/home/.ostrel/ostrelConfig.json"; }
# bench_read NAME: the stashed session read back by the tool into NAME.out.
bench_read() {
    HOME="$work/home" "$tool" read --mode=text "--storage=$store" "--session=$id" "$work/doc.txt" \
        "$work/$1.out" > "$work/$1.log" 2>&1
}

make_stash || exit 1
cache_off

# ---- Typing with the cache off into a window opened from the stash.
start typing doc.txt "--storage=$store" "--sessionId=$id"
if wait_for "$stashed_text" && settle; then
    keys Right Right Right
    wait_cursor "1 3" && keys i && wait_for '-- WRITE_MODE --'
    keys Q Escape
    wait_for '-- READ_MODE --' && wait_for heXQYZlloorld && settle
    expect "typing Q shows heXQYZlloorld" $?
    same_stash
    expect "the stash is unchanged while the typing is unsaved" $?
    quit_editor typing
    expect "the run quits without saving" $?
    same_stash
    expect "the stash is unchanged after the run" $?
    bench_read after_typing && [ "$(cat "$work/after_typing.out")" = "$stashed_text" ]
    result=$?
    expect "the tool reads the stashed document back ($(cat "$work/after_typing.out" 2>/dev/null))" $result
else
    fail "the stash opens with the cache off ($(row 2))"
fi

# ---- Saving it with :w keeps the stash too.
start saving doc.txt "--storage=$store" "--sessionId=$id"
if wait_for "$stashed_text" && settle; then
    keys i && wait_for '-- WRITE_MODE --'
    keys S Escape
    wait_for '-- READ_MODE --' && wait_for "S$stashed_text" && settle
    # The message of the save may be gone by the time it is looked for:
    # the saved file is the final state checked.
    run_command w && poll file_holds "$work/doc.txt" "S$stashed_text" && settle &&
        [ "$(cat "$work/doc.txt")" = "S$stashed_text" ]
    result=$?
    expect "':w' saves the document ($(cat "$work/doc.txt"))" $result
    same_stash
    expect "the stash is unchanged after ':w'" $?
    quit_editor saving
    expect "the saving run quits" $?
else
    fail "the stash opens for saving ($(row 2))"
fi

# ---- A damaged stash is refused whole, by the tool and the editor alike.
# The first stash of a window writes its records as generation 1.
damage_cases=(
    "run record removed|rm -f \$store/\$id/s1-2.oxl"
    "deletions record removed|rm -f \$store/\$id/s1-_d.oxl"
    "run length changed|printf '\\x01' | dd of=\$store/\$id/s1-2.oxl bs=1 seek=23 conv=notrunc status=none"
    "interval count changed|printf '\\x00' | dd of=\$store/\$id/s1-_d.oxl bs=1 seek=15 conv=notrunc status=none"
    "junk appended to a record|printf 'junk' >> \$store/\$id/s1-2.oxl"
    "list of records removed|rm -f \$store/\$id/_m.oxl"
)
case_number=0
for entry in "${damage_cases[@]}"; do
    name="${entry%%|*}"
    case_number=$((case_number + 1))
    run_name="damaged_$case_number"
    make_stash || exit 1
    eval "${entry#*|}"
    refused="Can't load changes for window : $id. Damaged record"
    if bench_read damaged; then
        fail "$name: the tool read a damaged stash ($(cat "$work/damaged.out"))"
    else
        grep -qF "$refused" "$work/damaged.log"
        expect "$name: the tool refuses the stash" $?
    fi
    start "$run_name" doc.txt "--storage=$store" "--sessionId=$id"
    status="$(wait_status "$run_name")"
    [ "$status" = 255 ] && grep -qF "Ostrel: $refused" "$work/$run_name.err"
    result=$?
    expect "$name: the editor refuses the stash (status $status: $(head -c 300 "$work/$run_name.err"))" $result
done

# ---- One run at a time per session.
make_stash || exit 1
start holder doc.txt "--storage=$store" "--sessionId=$id" --cache=3M
if wait_for "$stashed_text" && settle; then
    # A second run with the same id stops before its terminal starts: it
    # writes nothing to the terminal, says why and ends with a status not 0.
    timeout 20 env HOME="$work/home" TERM=tmux-256color "$binary" "$work/doc.txt" "--storage=$store" \
        "--sessionId=$id" --cache=3M < /dev/null > "$work/second.out" 2> "$work/second.err"
    status=$?
    [ "$status" = 255 ] && [ ! -s "$work/second.out" ] &&
        grep -qF "Ostrel: Session $id is in use by another run of the editor" "$work/second.err"
    result=$?
    expect "a second run of the session is refused (status $status: $(head -c 300 "$work/second.err"))" $result
    bench_read held
    expect "the tool is refused while the session is held" $((! $?))

    keys i && wait_for '-- WRITE_MODE --'
    keys A A A Escape
    wait_for '-- READ_MODE --' && wait_for "AAA${stashed_text}" && settle
    run_command stash && poll file_holds "$store/$id/_m.oxl" "s2-0.oxl" && settle &&
        file_holds "$store/$id/s2-0.oxl" AAA
    expect "':stash' stashes the first run's typing" $?
    quit_editor holder
    expect "the first run quits" $?
    # Its lock went with it: the session opens again, with its stash.
    start again doc.txt "--storage=$store" "--sessionId=$id" --cache=3M
    wait_for "AAA${stashed_text}" && settle
    expect "the session opens again after the first run, with its stash" $?
    quit_editor again
    expect "the second run quits" $?
else
    fail "the session opens ($(row 2))"
fi

# faulty WRAPPER SETTING...: a script $work/WRAPPER that runs the editor
# with the fault library preloaded and the settings (NAME=VALUE) given. An
# instrumented build checks that its runtime comes first; the library
# preloaded before it is no instrumented code.
shim="$(dirname "$binary")/tests/libostrel_fault_shim.so"
[ -f "$shim" ] || { echo "missing $shim"; exit 1; }
editor="$binary"
faulty() {
    local wrapper="$work/$1"
    shift
    {
        printf '#!/bin/sh\nexec env LD_PRELOAD=%q' "$shim"
        printf ' %q' "$@" "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$editor"
        printf ' "$@"\n'
    } >"$wrapper"
    chmod +x "$wrapper"
}
# q_typed NAME WRAPPER: the session of the stash started through the
# wrapper, with Q typed after "he".
q_typed() {
    binary="$work/$2"
    start "$1" doc.txt "--storage=$store" "--sessionId=$id" --cache=3M
    binary="$editor"
    wait_for "$stashed_text" && settle || return 1
    keys Right Right
    wait_cursor "1 2" && keys i && wait_for '-- WRITE_MODE --' || return 1
    keys Q Escape
    wait_for '-- READ_MODE --' && wait_for heQXYZlloorld && settle
}

# ---- A ':stash' whose switch fails (the rename of its list refused, as a
# full disk does) keeps the stash before whole and leaves nothing of its own.
# The calls on the list in a ':stash' over a stash: unlink of a leftover
# temporary list, its write, its sync, then (the fourth) the rename.
make_stash || exit 1
faulty failing_rename "OSTREL_FAULT_DIR=$store/$id/_m.oxl" OSTREL_FAULT_AT=4
if q_typed failing failing_rename; then
    run_command stash && wait_said "Could not change file name from" && settle
    expect "':stash' says that its list could not be put in place" $?
    same_stash && [ ! -e "$store/$id/_m.oxl.tmp" ] && [ -z "$(ls "$store/$id" | grep '^s2-')" ]
    checked=$?
    expect "the stash before is as it was, with nothing of the failed one ($(ls "$store/$id" | tr '\n' ' '))" "$checked"
    quit_editor failing
    expect "the run quits" $?
    bench_read failed_rename && [ "$(cat "$work/failed_rename.out")" = "$stashed_text" ]
    checked=$?
    expect "the stash before loads whole ($(cat "$work/failed_rename.out" 2>/dev/null))" "$checked"
else
    fail "the session opens with the failing rename ($(row 2))"
fi

# ---- A ':stash' whose folder cannot be synced once its list is in place:
# the new stash stays, and the message says what could not be confirmed.
make_stash || exit 1
faulty failing_sync "OSTREL_FAULT_DIR=$store/$id" OSTREL_FAULT_EXACT=1 OSTREL_FAULT_CALL=fsync OSTREL_FAULT_AT=1
if q_typed unsynced failing_sync; then
    run_command stash &&
        wait_said "Changes stashed, but whether they reached the disk could not be confirmed" && settle
    expect "':stash' says that its folder could not be synced" $?
    quit_editor unsynced
    expect "the run quits" $?
    bench_read unsynced && [ "$(cat "$work/unsynced.out")" = heQXYZlloorld ]
    checked=$?
    expect "the new stash loads whole ($(cat "$work/unsynced.out" 2>/dev/null))" "$checked"
else
    fail "the session opens with the failing sync ($(row 2))"
fi

finish
