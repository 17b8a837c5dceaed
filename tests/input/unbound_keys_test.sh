#!/usr/bin/env bash
# End-to-end checks of non-character keys outside write mode: End, Home, Delete,
# Shift+Tab, the page and function keys mean nothing in read mode and in the
# ':' line (never the character of their code's low byte: End is no 'h',
# Shift+Tab no 'a'), while the keys that have a meaning keep it.
# Usage: bash unbound_keys_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: unbound_keys_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"

printf 'abcdef\nsecond line\n' >"$work/text.txt"

start keys text.txt
wait_for '-- READ_MODE --'

# ---- Read mode: each non-character key, then 'x'. Had the key been read as a
# prefix ('h' for End) the 'x' would be its second key; had it started
# write mode (Shift+Tab as 'a') the 'x' would be typed.
expected=abcdef
for key in End Home DC IC BTab NPage PPage F1; do
    expected="${expected#?}"
    keys "$key"
    keys x
    wait_rows 2p "$expected" && wait_bottom '-- READ_MODE --'
    expect "$key does nothing in read mode" $?
done

# ---- The ':' line: Left moves, the others insert nothing.
keys :
wait_bottom ':'
keys -l 'abc'
wait_bottom ':abc'
keys Left DC Home End NPage F2
keys -l 'Z'
wait_bottom ':abZc' && bottom_shows ':abZc' && ! bottom_shows 'J'
expect "non-character keys in the ':' line edit nothing, Left still moves" $?
keys Escape
wait_for '-- READ_MODE --'

# ---- Keys with a meaning keep it: Down moves, Enter runs the ':' line.
keys Down
wait_cursor "2 0"
expect "Down still moves the cursor" $?
keys :
wait_bottom ':'
keys -l '1'
wait_bottom ':1' && keys Enter
wait_cursor "1 0" && wait_for '-- READ_MODE --'
expect "Enter still runs the ':' line" $?

quit_editor keys
expect "quit after the non-character keys with status 0" $?
finish
