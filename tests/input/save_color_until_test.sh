#!/usr/bin/env bash
# End-to-end checks of the ':' commands ":w", ":color", ":uncolor",
# ":removeuntil" and ":copyuntil" in a tmux pane, with the saved files
# compared byte for byte.
# Usage: bash save_color_until_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: save_color_until_test.sh PATH_TO_OSTREL_BINARY}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
[ -x "$binary" ] || { echo "not executable: $binary"; exit 1; }
command -v tmux >/dev/null 2>&1 || { echo "skip: tmux is not installed"; exit 0; }

work="$(mktemp -d)"
export TMUX_TMPDIR="$work"
socket="ostrel-commands-$$"
stop_tmux() { tmux -L "$socket" kill-server 2>/dev/null; }
trap 'stop_tmux; rm -rf "$work"' EXIT
mkdir -p "$work/home"
failures=0
count=0
pass() { count=$((count + 1)); echo "ok: $1"; }
fail() { count=$((count + 1)); failures=$((failures + 1)); echo "FAIL: $1"; }
expect() { if [ "$2" -eq 0 ]; then pass "$1"; else fail "$1"; fi; }

# The harness of tests/app/editor_test.sh: one pane per run, own server.
start() {
    local name="$1"
    shift
    {
        printf 'cd %q || exit 1\n' "$work"
        printf 'exec env HOME=%q LANG=C.UTF-8 ESCDELAY=25 TERM=tmux-256color bash -c %q _' \
            "$work/home" "\"\$@\" 2>$(printf '%q' "$work/$name.err"); echo \$? >$(printf '%q' "$work/$name.status"); sleep 600"
        printf ' %q' "$binary" "$@"
        printf '\n'
    } >"$work/$name.sh"
    stop_tmux
    socket="ostrel-commands-$$-$name"
    tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 "bash $work/$name.sh"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
}
screen() { tmux -L "$socket" capture-pane -p "$@" 2>/dev/null; }
keys() { tmux -L "$socket" send-keys "$@"; }
wait_for() {
    local i
    for ((i = 0; i < 50; i++)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
wait_gone() {
    local i
    for ((i = 0; i < 50; i++)); do
        screen | grep -qF -- "$1" || return 0
        sleep 0.1
    done
    return 1
}
# command TEXT: opens the ':' line, types the text after its ':' and Enter.
# tmux takes an argument ending in ';' as the end of its own command and
# drops that ';' (":removeuntil ;" would arrive as ":removeuntil "), so a
# trailing ';' is sent as '\;', which tmux turns back into ';'. The line is
# opened only once the editor is back in read mode: keys typed while the
# previous command still runs are dropped when it ends.
command() {
    local text="${1#:}"
    case "$text" in
    *\;) text="${text%;}\\;" ;;
    esac
    wait_for '-- READ_MODE --' >/dev/null
    keys ':'
    wait_for 'JUMP TO BYTE' >/dev/null
    keys -l "$text"
    keys Enter
}

printf 'a = b; c\nline two\n' >"$work/doc.txt"
start session doc.txt
if ! wait_for '-- READ_MODE --'; then
    echo "skip: the editor did not start"
    exit 1
fi

command ':w'
wait_for 'No changes'
expect ":w without edits says No changes" $?
wait_gone 'No changes'

command ':copyuntil'
wait_for 'Not enough arguments'
expect ":copyuntil alone says Not enough arguments" $?
wait_gone 'Not enough arguments'

command ':removeuntil ab'
wait_for 'Only single character allowed...'
expect ":removeuntil ab is refused" $?
wait_gone 'Only single character allowed...'

command ':removeuntil %'
wait_for 'Not found'
expect ":removeuntil of a missing character says Not found" $?
wait_gone 'Not found'

command ':removeuntil ;'
wait_for '; c'
[ "$(screen | sed -n 2,3p)" = $'; c\nline two' ]
expect ":removeuntil ; removes up to the semicolon" $?

command ':w'
wait_for 'Saved successful'
expect ":w reports the save" $?
[ "$(od -An -c "$work/doc.txt")" = "$(printf '; c\nline two\n' | od -An -c)" ]
expect ":w writes the merged document over the file" $?
[ -z "$(find "$work" -maxdepth 1 -name '.*.oxl')" ]
expect "no hidden file is left after the save" $?
wait_gone 'Saved successful'

command ':w copy.txt'
wait_for 'Saved successful'
cmp -s "$work/copy.txt" "$work/doc.txt"
expect ":w copy.txt writes a new file without asking" $?
wait_gone 'Saved successful'

printf 'other\n' >"$work/copy.txt"
command ':removeuntil \n'
sleep 0.3
command ':w copy.txt'
wait_for 'File already exist. Override? y/n'
expect ":w to an existing file asks first" $?
keys x
sleep 0.2
screen | grep -qF 'File already exist. Override? y/n'
expect "other keys leave the question waiting" $?
keys n
wait_gone 'File already exist. Override? y/n'
[ "$(cat "$work/copy.txt")" = other ]
expect "n leaves the existing file alone" $?

command ':color red two'
wait_for '-- READ_MODE --'
sleep 0.2
row="$(screen -e | sed -n 3p)"
grep -q $'\e\\[[0-9;]*m*two' <<<"$row" && [ "$row" != "$(screen | sed -n 3p)" ]
expect ":color red two colours the match" $?
command ':uncolor two'
wait_for '-- READ_MODE --'
sleep 0.2
! grep -q $'\e\\[[0-9;]*31[0-9;]*m' <<<"$(screen -e | sed -n 3p)"
expect ":uncolor two removes the colouring" $?
command ':color orange two'
wait_for 'Unsupported color'
expect ":color with an unknown colour is refused" $?

echo "$((count - failures))/$count passed"
[ "$failures" -eq 0 ]
