#!/usr/bin/env bash
# A stash replaces the one before whole: a stash over an earlier one (the
# `ostrel-bench apply --session=ID --stash` path, which stashes as ':stash'
# and a hang-up do) is made to fail at each of its file calls in turn
# (write, sync, rename, unlink: a preloaded library fails the call), and is
# killed at each of them, and killed at random moments while it writes a
# window with one 8 MB record. After each, the next load of the session
# gives the old stash whole or the new one whole, and a failed stash leaves
# nothing of its own behind (no temporary list, no record).
# Usage: bash stash_replace_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: stash_replace_test.sh PATH_TO_OSTREL_BINARY}"
build="$(cd "$(dirname "$binary")" && pwd)"
tool="$build/bench/ostrel-bench"
shim="$build/tests/libostrel_fault_shim.so"
[ -x "$tool" ] || { echo "missing $tool"; exit 1; }
[ -f "$shim" ] || { echo "missing $shim"; exit 1; }
# An instrumented build checks that its runtime comes first; the library
# preloaded before it is no instrumented code.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-stash-replace.XXXXXX")"
work="$(cd "$work" && pwd -P)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
failures=0
checks=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The case NAME's old stash, the document it gives, and the document the new
# stash gives; sets $id.
prepare() {
    local name="$1"
    store="$work/$name/store"
    mkdir -p "$store"
    "$tool" apply --mode=text --cache=on --stash "--storage=$store" "$work/$name/doc.txt" \
        "$work/$name/old.edits" "$work/$name/old.out" > "$work/$name/old.log" 2>&1 ||
        { fail "$name: the old stash: $(cat "$work/$name/old.log")"; return 1; }
    id="$(awk '/^window: / {print $2}' "$work/$name/old.log")"
    cp -a "$store/$id" "$work/$name/old.saved"
    restash "$name" "" > "$work/$name/new.log" 2>&1 ||
        { fail "$name: the new stash: $(cat "$work/$name/new.log")"; return 1; }
    mv "$work/$name/restash.out" "$work/$name/new.out"
    cmp -s "$work/$name/old.out" "$work/$name/new.out" && { fail "$name: the new stash is the old one"; return 1; }
    loaded "$name" || { fail "$name: the new stash does not load whole"; return 1; }
    return 0
}
# restash NAME PRELOAD [ENV...]: the old stash back in place, then the new
# edits applied to the session and stashed over it.
restash() {
    local name="$1" preload="$2"
    shift 2
    restore "$name"
    env ${preload:+LD_PRELOAD="$preload"} "$@" "$tool" apply --mode=text --cache=on --stash "--storage=$store" \
        "--session=$id" "$work/$name/doc.txt" "$work/$name/new.edits" "$work/$name/restash.out"
}
restore() {
    rm -rf "${store:?}/$id"
    cp -a "$work/$1/old.saved" "$store/$id"
}
# loaded NAME: the session loads as the old stash or the new one, whole.
loaded() {
    local name="$1"
    "$tool" read --mode=text "--storage=$store" "--session=$id" "$work/$name/doc.txt" "$work/$name/read.out" \
        > "$work/$name/read.log" 2>&1 &&
        { cmp -s "$work/$name/read.out" "$work/$name/old.out" || cmp -s "$work/$name/read.out" "$work/$name/new.out"; }
}
# counted NAME: the number of file calls the new stash makes in the store.
counted() {
    rm -f "$work/$1/calls.log"
    restash "$1" "$shim" OSTREL_FAULT_DIR="$store/" OSTREL_FAULT_LOG="$work/$1/calls.log" > /dev/null 2>&1
    wc -l < "$work/$1/calls.log"
}

# every_call NAME: the new stash failed, then killed, at each of its calls.
every_call() {
    local name="$1" total at
    total="$(counted "$name")"
    [ "$total" -ge 8 ] || { fail "$name: only $total file calls were seen"; return; }
    for ((at = 1; at <= total; at++)); do
        restash "$name" "$shim" OSTREL_FAULT_DIR="$store/" OSTREL_FAULT_AT="$at" > "$work/$name/fault.log" 2>&1
        checks=$((checks + 1))
        loaded "$name" ||
            fail "$name: call $at failed: the load gives neither stash whole ($(head -c 300 "$work/$name/read.log"))"
        [ ! -e "$store/$id/_m.oxl.tmp" ] || fail "$name: call $at failed: a temporary list is left"
        # A stash that failed before its switch leaves nothing of its own.
        if cmp -s "$work/$name/read.out" "$work/$name/old.out" &&
            [ "$(ls "$store/$id")" != "$(ls "$work/$name/old.saved")" ]; then
            fail "$name: call $at failed: files are left: $(ls "$store/$id" | tr '\n' ' ')"
        fi

        restash "$name" "$shim" OSTREL_FAULT_DIR="$store/" OSTREL_FAULT_AT="$at" OSTREL_FAULT_KILL=1 \
            > "$work/$name/fault.log" 2>&1
        status=$?
        checks=$((checks + 1))
        [ "$status" = 137 ] || fail "$name: the run was not killed at call $at (status $status)"
        loaded "$name" ||
            fail "$name: killed at call $at: the load gives neither stash whole ($(head -c 300 "$work/$name/read.log"))"
    done
    echo "$name: $total file calls, each failed and killed"
}

# ---- A small window: two runs and deletions, then a run more.
mkdir -p "$work/small"
printf 'helloworld' > "$work/small/doc.txt"
touch -d '2 minutes ago' "$work/small/doc.txt"
printf 'i 2 58595a\nd 8 1\n' > "$work/small/old.edits"
printf 'i 0 51\nd 4 2\n' > "$work/small/new.edits"
prepare small && every_call small

# ---- A window with one 8 MB record, replaced by another.
mkdir -p "$work/big"
printf 'helloworld' > "$work/big/doc.txt"
touch -d '2 minutes ago' "$work/big/doc.txt"
python3 -c "import sys; sys.stdout.write('i 3 ' + '61' * (8 << 20) + '\n')" > "$work/big/old.edits"
python3 -c "import sys; sys.stdout.write('i 0 ' + '62' * (8 << 20) + '\n')" > "$work/big/new.edits"
if prepare big; then
    # kill -9 at random moments of the stash, which ends the run: its time
    # is taken from an uninterrupted run, and the kills are spread over it.
    started=$(date +%s%N)
    restash big "" > "$work/big/timed.log" 2>&1
    span=$((($(date +%s%N) - started) / 1000000))
    stash_ms="$(awk -F': ' '/^stash_seconds/ { printf "%d", $2 * 1000 }' "$work/big/timed.log")"
    for trial in $(seq 1 10); do
        restore big
        "$tool" apply --mode=text --cache=on --stash "--storage=$store" "--session=$id" "$work/big/doc.txt" \
            "$work/big/new.edits" "$work/big/restash.out" > /dev/null 2>&1 &
        pid=$!
        sleep "$(awk -v s="$span" -v t="$stash_ms" -v r="$RANDOM" \
            'BEGIN { d = s - 1.3 * t * (1 - r / 32767); printf "%.3f", (d > 0 ? d : 0) / 1000 }')"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        checks=$((checks + 1))
        loaded big || fail "big: killed at random ($trial): the load gives neither stash whole"
    done
    echo "big: 10 random kills over the last $((stash_ms * 13 / 10)) ms of ${span} ms"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures of $checks check(s) failed" >&2
    exit 1
fi
echo "stash replacement: all $checks checks passed"
