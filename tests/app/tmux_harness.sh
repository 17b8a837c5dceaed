# Shared pieces of the tmux end-to-end scripts: source it after setting
# $binary; it makes $work, runs every editor in a tmux server of its own and
# counts passes and failures.
# Functions: start NAME ARGS..., screen [CAPTURE-OPTIONS], cursor,
# cursor_col, keys, row N, rows RANGE, bottom, poll COMMAND..., wait_for TEXT, wait_gone TEXT,
# wait_cursor "Y X", wait_rows RANGE TEXT, wait_bottom TEXT, wait_status
# NAME, expect NAME RESULT, skip TEXT, quit_editor NAME, term_editor NAME,
# finish.

binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
[ -x "$binary" ] || { echo "not executable: $binary"; exit 1; }
command -v tmux >/dev/null 2>&1 || { echo "skip: tmux is not installed"; exit 0; }

work="$(mktemp -d)"
# tmux keeps its sockets under TMUX_TMPDIR: inside the work directory they
# never meet another server and go with it.
export TMUX_TMPDIR="$work"
# Every run gets a tmux server of its own: a server that is still going
# away must not meet the next run's new session.
socket="ostrel-harness-$$"
stop_tmux() { tmux -L "$socket" kill-server 2>/dev/null; }
trap 'stop_tmux; rm -rf "$work"' EXIT
mkdir -p "$work/home"
failures=0
count=0
skipped=0

pass() { count=$((count + 1)); echo "ok: $1"; }
fail() { count=$((count + 1)); failures=$((failures + 1)); echo "FAIL: $1"; }
skip() { skipped=$((skipped + 1)); echo "skip: $1"; }

# start NAME ARGS...: the editor in a fresh pane of $width x $height (100 x
# 30 unless set), in $work; its status goes to $work/NAME.status, its
# standard error to $work/NAME.err, its pid to $work/NAME.pid.
start() {
    local name="$1"
    shift
    rm -f "$work/$name.status" "$work/$name.err" "$work/$name.pid"
    {
        printf 'cd %q || exit 1\n' "$work"
        printf 'echo $$ >%q\n' "$work/$name.pid"
        printf 'exec env HOME=%q LANG=C.UTF-8 ESCDELAY=25 TERM=tmux-256color bash -c %q _' \
            "$work/home" "\"\$@\" 2>$(printf '%q' "$work/$name.err"); echo \$? >$(printf '%q' "$work/$name.status.tmp"); mv $(printf '%q' "$work/$name.status.tmp") $(printf '%q' "$work/$name.status"); sleep 600"
        printf ' %q' "$binary" "$@"
        printf '\n'
    } >"$work/$name.sh"
    stop_tmux
    socket="ostrel-harness-$$-$name"
    tmux -L "$socket" -f /dev/null new-session -d -x "${width:-100}" -y "${height:-30}" "bash $work/$name.sh"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
}

# screen [OPTIONS]: the pane's text; options go to capture-pane (-e: with
# the colour escapes).
screen() { tmux -L "$socket" capture-pane -p "$@" 2>/dev/null; }
cursor() { tmux -L "$socket" display-message -p '#{cursor_y} #{cursor_x}' 2>/dev/null; }
cursor_col() { cursor | cut -d' ' -f2; }
keys() { tmux -L "$socket" send-keys "$@"; }
# row N: the screen's row N, counted from 1.
row() { screen | sed -n "${1}p"; }
# rows RANGE: the screen rows in a sed range, e.g. 2,4p.
rows() { screen | sed -n "$1"; }
# bottom: the last screen row, where the input lines are drawn.
bottom() { screen | tail -n 1; }

# poll COMMAND ARGS...: runs the command every tenth of a second until it
# succeeds, for up to ${patience:-5} seconds; false when it never did.
poll() {
    local i
    for ((i = 0; i < ${patience:-5} * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
cursor_is() { [ "$(cursor)" = "$1" ]; }
rows_are() { [ "$(rows "$1")" = "$2" ]; }
bottom_shows() { bottom | grep -qF -- "$1"; }

# The waits poll (see poll) until the screen shows the text, no longer
# shows it, the cursor stands at "Y X", the rows (a sed range) read exactly
# the text, the last row shows the text.
wait_for() { poll shows "$1"; }
wait_gone() { poll hides "$1"; }
wait_cursor() { poll cursor_is "$1"; }
wait_rows() {
    poll rows_are "$1" "$2" && return 0
    echo "   rows $1 are:"
    rows "$1" | sed 's/^/   | /'
    return 1
}
wait_bottom() { poll bottom_shows "$1"; }

# wait_status NAME: the exit status of the run NAME once it ended, "none"
# when it did not end in time.
wait_status() {
    if poll test -f "$work/$1.status"; then
        cat "$work/$1.status"
    else
        echo none
    fi
}

expect() { # expect NAME CONDITION-RESULT (0 = true)
    if [ "$2" -eq 0 ]; then pass "$1"; else fail "$1"; fi
}

# quit_editor NAME: ctrl+x, y; true when the run ended with status 0 and
# nothing on standard error.
quit_editor() {
    keys C-x
    wait_for 'Quit: y/n' || return 1
    keys y
    [ "$(wait_status "$1")" = 0 ] && [ ! -s "$work/$1.err" ]
}

# term_editor NAME: ends the run NAME with SIGTERM; its exit status as
# wait_status gives it.
term_editor() {
    local editor
    editor="$(pgrep -P "$(cat "$work/$1.pid")" -x ostrel || true)"
    [ -n "$editor" ] && kill -TERM "$editor"
    wait_status "$1"
}

finish() {
    stop_tmux
    echo "$((count - failures)) passed, $failures failed, $skipped skipped"
    [ "$failures" -eq 0 ]
}
