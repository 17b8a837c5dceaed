#!/usr/bin/env bash
# Nothing of a run that ends without a stash stays in the change store:
#   - a start refused for want of a terminal, with a new --sessionId, leaves
#     no session folder;
#   - with the cache off, quitting without saving removes the working runs
#     and the window's folder (also with "/" as the storage directory).
# Usage: bash store_leftovers_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: store_leftovers_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

mkdir -p "$work/store" "$work/home/.ostrel"
printf 'text of the file\n' >"$work/a.txt"
id=0123456789abcdef0123456789abcdef

# A refused start with a session of its own.
(cd "$work" && HOME="$work/home" timeout 10 "$binary" a.txt "--storage=$work/store" "--sessionId=$id" \
    </dev/null >/dev/null 2>"$work/refused.err")
status=$?
[ "$status" = 255 ] && grep -q 'Standard input is not a terminal' "$work/refused.err" &&
    [ -z "$(ls -A "$work/store")" ]
result=$?
expect "a start refused for want of a terminal leaves no session folder (status $status, store: $(ls -A "$work/store"))" $result

# typed_and_quit NAME STORE: types into a.txt (the cache off: the settings file
# names the storage directory and nothing turns the cache on), waits until
# the working run is in the store, then quits without saving.
typed_and_quit() {
    local name="$1" store="$2"
    start "$name" a.txt
    wait_bottom '-- READ_MODE --' && settle && keys i && wait_bottom '-- WRITE_MODE --' || return 1
    keys -l 'typed '
    wait_for 'typed text of the file' && settle || return 1
    keys Escape
    wait_bottom '-- READ_MODE --' || return 1
    ls "$store"/*/run-*.oxl >/dev/null 2>&1 || { echo "   no working run in $store"; return 1; }
    quit_editor "$name" && [ "$(cat "$work/a.txt")" = 'text of the file' ]
}

printf '{"storage": "%s"}' "$work/store" >"$work/home/.ostrel/ostrelConfig.json"
typed_and_quit quit_off "$work/store" &&
    [ -z "$(ls -A "$work/store")" ]
result=$?
expect "quitting without saving, the cache off, leaves nothing in the store ($(cd "$work/store" && find . -mindepth 1 | head -3))" $result

# "/" as the storage directory: the window's folder lies in the root folder.
if [ -w / ]; then
    before="$(ls -A /)"
    printf '{"storage": "/"}' >"$work/home/.ostrel/ostrelConfig.json"
    typed_and_quit quit_root "/"
    result=$?
    left="$(comm -13 <(printf '%s\n' "$before") <(ls -A /) | grep -E '^[0-9a-f]{32}$')"
    # A folder the run left is removed here, so that no test leaves it.
    for folder in $left; do rm -rf "/${folder:?}"; done
    [ "$result" = 0 ] && [ -z "$left" ]
    expect "quitting without saving with \"/\" as the storage leaves no folder in / (left: $left)" $?
else
    skip "the root folder is not writable here (not root): storage \"/\" not tried"
fi

finish
