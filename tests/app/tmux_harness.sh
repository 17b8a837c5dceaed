# Shared pieces of the tmux end-to-end scripts: source it after setting
# $binary; it makes $work, runs every editor in a tmux server of its own and
# counts passes and failures.
# Functions: start NAME ARGS..., open_run NAME, open_shell NAME, screen [CAPTURE-OPTIONS], cursor,
# cursor_col, keys, row N, rows RANGE, bottom, poll COMMAND..., wait_for TEXT, wait_gone TEXT,
# mark_output, written, wait_said TEXT, wait_drained,
# wait_cursor "Y X", wait_rows RANGE TEXT, wait_bottom TEXT, wait_final
# COMMAND..., wait_screen RANGE TEXT "Y X", wait_line_open PROMPT, wait_status
# NAME, settle, taken, run_command TEXT, expect NAME RESULT, skip TEXT,
# skip_script TEXT, quit_editor NAME, term_editor NAME, finish.
# A script that sets an EXIT trap of its own calls end_servers in it (see
# tmux_cleanup.sh).
# A check either passes or fails; only a limit of the machine (a tool that
# is missing, no way to drop root) is a skip, and its text says which.

binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
[ -x "$binary" ] || { echo "not executable: $binary"; exit 1; }

# skip_script TEXT: the whole script cannot run on this machine; CTest
# counts the status 77 as skipped.
skip_script() { echo "skip: $1"; exit 77; }
command -v tmux >/dev/null 2>&1 || skip_script "tmux is not installed"

work="$(mktemp -d)"
# tmux keeps its sockets under TMUX_TMPDIR: inside the work directory they
# never meet another server and go with it.
export TMUX_TMPDIR="$work"
# Every run gets a tmux server of its own: a server that is still going
# away must not meet the next run's new session.
socket="ostrel-harness-$$"
stop_tmux() { tmux -L "$socket" kill-server 2>/dev/null; }
# Whatever way the script ends, every server it started ends with the
# editors in it, and $work goes.
source "$(dirname "${BASH_SOURCE[0]}")/tmux_cleanup.sh"
mkdir -p "$work/home"
failures=0
count=0
skipped=0
run=""
latest=""

pass() { count=$((count + 1)); echo "ok: $1"; }
# fail TEXT: counts a failed check and prints the screen it saw (when a
# run is on) with the cursor, so that a failure can be read from the log;
# a blank screen says what the run's editor is doing instead.
fail() {
    count=$((count + 1)); failures=$((failures + 1)); echo "FAIL: $1"
    local seen
    seen="$(screen)" || return 0
    if [ -z "$seen" ]; then
        echo "   (the screen of $run is blank)"
        [ -n "$run" ] && describe_editor "$run"
        return 0
    fi
    echo "   screen (cursor at $(cursor)):"
    printf '%s\n' "$seen" | sed 's/^/   | /'
}
# skip TEXT: a check this machine cannot make; TEXT names the limit.
skip() { skipped=$((skipped + 1)); echo "skip: $1"; }

# start NAME ARGS...: the editor in a fresh pane of $width x $height (100 x
# 30 unless set), in $work; its status goes to $work/NAME.status, its
# standard error to $work/NAME.err, its pid to $work/NAME.pid.
start() {
    local name="$1"
    shift
    rm -f "$work/$name.status" "$work/$name.err" "$work/$name.pid" "$work/$name.captured"
    {
        printf 'cd %q || exit 1\n' "$work"
        printf 'echo $$ >%q\n' "$work/$name.pid"
        # The editor starts once its output is captured (see below).
        printf 'while [ ! -e %q ]; do sleep 0.01; done\n' "$work/$name.captured"
        printf 'exec env HOME=%q LANG=C.UTF-8 TERM=tmux-256color bash -c %q _' \
            "$work/home" "\"\$@\" 2>$(printf '%q' "$work/$name.err"); echo \$? >$(printf '%q' "$work/$name.status.tmp"); mv $(printf '%q' "$work/$name.status.tmp") $(printf '%q' "$work/$name.status"); sleep 600"
        printf ' %q' "$binary" "$@"
        printf '\n'
    } >"$work/$name.sh"
    open_run "$name"
    # Everything the editor writes to the terminal from its first byte on
    # (the pane's script starts it only once this is set up), for the
    # messages that show for a moment only (see wait_said).
    : >"$work/$name.output"
    output_mark=0
    tmux -L "$socket" pipe-pane -o "cat >>$(printf '%q' "$work/$name.output")"
    : >"$work/$name.captured"
}

# open_run NAME: the run NAME in a fresh pane of $width x $height (100 x 30
# unless set) on a tmux server of its own, running the script
# $work/NAME.sh; the run the checks look at from here on.
open_run() {
    stop_tmux
    run="$1"
    latest=""
    socket="ostrel-harness-$$-$1"
    tmux -L "$socket" -f /dev/null new-session -d -x "${width:-100}" -y "${height:-30}" "bash $work/$1.sh"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
}

# open_shell NAME: an interactive bash in a fresh pane (as open_run), in
# $work, with the editor's environment and the prompt 'shell$ '; its pid in
# $work/NAME.pid, so that editor_pid finds the editor it starts.
open_shell() {
    {
        printf 'cd %q || exit 1\n' "$work"
        printf 'exec env HOME=%q LANG=C.UTF-8 TERM=tmux-256color PS1=%q bash --norc --noprofile -i\n' \
            "$work/home" 'shell$ '
    } >"$work/$1.sh"
    open_run "$1"
    tmux -L "$socket" display-message -p '#{pane_pid}' >"$work/$1.pid"
    wait_for 'shell$'
}

# mark_output: the messages wait_said looks for are those written after
# this point of the run's output.
mark_output() { output_mark="$(stat -c %s "$work/$run.output" 2>/dev/null || echo 0)"; }
# said TEXT: the screen shows TEXT, or the editor wrote it to the terminal
# since mark_output (its control sequences left out): a message shown for a
# second is seen even when no look at the screen fell into that second.
said() { shows "$1" || wrote "$1"; }
# written: what the editor wrote to the terminal since mark_output, its
# control sequences left out.
written() {
    tail -c +"$((output_mark + 1))" "$work/$run.output" 2>/dev/null |
        sed -E 's/\x1b\[[0-9;?>=]*[ -\/]*[@-~]//g; s/\x1b[()*+][0-9A-Za-z]//g; s/\x1b[=>78DEHMNOc]//g; s/\x0f|\x0e//g'
}
# wrote TEXT: the editor wrote TEXT to the terminal since mark_output (a
# text the screen shows already is not written again).
wrote() { written | grep -qF -- "$1"; }
wait_said() { poll said "$1"; }
# wait_drained: the run's terminal output has stopped growing (the same
# size in three looks 0.1 s apart, or 10 s passed). With the editor held
# (SIGSTOP), everything it wrote is then on the screen, which on a busy
# machine can lag the editor by seconds.
wait_drained() {
    local size last=-1 same=0
    for _ in $(seq 1 100); do
        size="$(stat -c %s "$work/$run.output" 2>/dev/null || echo 0)"
        if [ "$size" = "$last" ]; then
            same=$((same + 1))
            [ "$same" -lt 2 ] || return 0
        else
            same=0
        fi
        last="$size"
        sleep 0.1
    done
}

# screen [OPTIONS]: the pane's text; options go to capture-pane (-e: with
# the colour escapes).
screen() { tmux -L "$socket" capture-pane -p "$@" 2>/dev/null; }
cursor() { tmux -L "$socket" display-message -p '#{cursor_y} #{cursor_x}' 2>/dev/null; }
cursor_col() { cursor | cut -d' ' -f2; }
# keys KEYS...: sends the keys; the messages they bring are looked for from
# here on (mark_output).
keys() { mark_output; tmux -L "$socket" send-keys "$@"; }
# row N: the screen's row N, counted from 1.
row() { screen | sed -n "${1}p"; }
# rows RANGE: the screen rows in a sed range, e.g. 2,4p.
rows() { screen | sed -n "$1"; }
# bottom: the last screen row, where the input lines are drawn.
bottom() { screen | tail -n 1; }

# now_us: the time in microseconds.
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# poll COMMAND ARGS...: runs the command until it succeeds, for up to
# $patience seconds (20 unless the script sets it: a loaded machine runs the
# sanitizer build slowly), soon after the first try and then every fifth of
# a second; false, with a note, when it never did.
poll() {
    local deadline=$(($(now_us) + ${patience:-20} * 1000000)) pause=0.02
    until "$@"; do
        if (($(now_us) > deadline)); then
            local what="$*"
            echo "   (waited ${patience:-20} s in vain: ${what:0:100})"
            return 1
        fi
        sleep "$pause"
        case "$pause" in 0.02) pause=0.05 ;; 0.05) pause=0.1 ;; *) pause=0.2 ;; esac
    done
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
# line_command PROMPT TEXT: opens the input line PROMPT (":" or "/"), types
# the text, waits until the line shows it, then sends Enter alone.
line_command() {
    keys "$1"
    wait_bottom "$1" || return 1
    keys -l "$2"
    wait_bottom "$1$2" || return 1
    keys Enter
}
# save_to FILE: ":w FILE", waiting for the editor to say it saved.
save_to() { line_command : "w $1" && wait_said 'Saved successful'; }

# wait_final COMMAND ARGS...: the final state of the keys sent: polls until
# the command (a check of the whole state expected: text and cursor, not a
# mere change) holds, then until the editor is idle, and checks it again,
# since a redraw passes through other states on its way.
wait_final() {
    poll "$@" && settle && poll "$@"
}

# wait_screen RANGE TEXT "Y X": the final state of the rows (a sed range)
# reading exactly TEXT with the cursor at "Y X".
rows_and_cursor() { rows_are "$1" "$2" && cursor_is "$3"; }
wait_screen() { wait_final rows_and_cursor "$@"; }
# wait_line_open PROMPT: an input line that starts with PROMPT is open, the
# cursor in it on the last row.
line_open() { bottom_starts "$1" && [ "$(cursor | cut -d' ' -f1)" = $((${height:-30} - 1)) ]; }
wait_line_open() { wait_final line_open "$1"; }

# wait_status NAME: the exit status of the run NAME once it ended, "none"
# when it did not end in time.
wait_status() {
    if poll test -f "$work/$1.status"; then
        cat "$work/$1.status"
    else
        echo none
    fi
}

# editor_pid NAME: the process id of the editor of the run NAME (the run's
# shell, whose pid the run wrote, starts it as its child).
editor_pid() { pgrep -P "$(cat "$work/$1.pid" 2>/dev/null)" -x ostrel; }

# reading_keys PID: the editor's main thread is blocked reading the
# terminal, so it has taken every key sent to it and handled them. The
# system call tells it (a read of descriptor 0, or a wait without a time
# limit: ppoll, number 271, for the terminal alone or with the watch of the
# file (1 or 2 descriptors) and no time-out);
# where it cannot be seen, the wait in the terminal driver does.
reading_keys() {
    local call
    if read -r call 2>/dev/null <"/proc/$1/syscall"; then
        [[ "$call" == "0 0x0 "* || "$call" == "271 "*" 0x"[12]" 0x0 "* ]]
    else
        read -r call 2>/dev/null <"/proc/$1/wchan" && [ "$call" = wait_woken ]
    fi
}
# idle PID: reading_keys holds in three looks 20 ms apart: tmux hands keys
# to the terminal a moment after send-keys returns.
idle() { reading_keys "$1" && sleep 0.02 && reading_keys "$1" && sleep 0.02 && reading_keys "$1"; }

# find_latest: sets $latest to the editor of the latest run, looked up
# once per run (waiting for it to start).
find_latest() {
    [ -n "$latest" ] && [ -d "/proc/$latest" ] || poll look_up_latest
}
look_up_latest() { latest="$(editor_pid "$run" 2>/dev/null)"; }

# settle: waits until the editor of the latest run has handled every key
# sent to it and waits for the next one, so that a check that keys changed
# nothing looks after they were handled. False when that did not happen in
# time.
settle() { find_latest && poll idle "$latest"; }

# taken: waits until the editor of the latest run has read the keys sent
# and is busy with them or waits for a second key (it no longer blocks
# reading the terminal).
taken() { find_latest && poll busy "$latest"; }
busy() { ! reading_keys "$1"; }

# run_command TEXT: opens the ':' line, types TEXT, waits until the line
# shows it and sends Enter on its own (keys that arrive together with typed
# text are a paste, which never runs). tmux takes an argument ending in ';'
# as the end of its own command and drops that ';', so a trailing ';' is
# sent as '\;', which tmux turns back into ';'.
run_command() {
    local text="$1" typed="$1"
    case "$typed" in *\;) typed="${typed%;}\\;" ;; esac
    keys :
    poll bottom_starts ':' || return 1
    keys -l "$typed"
    poll bottom_starts ":$text" || return 1
    keys Enter
}
bottom_starts() { [[ "$(bottom)" == "$1"* ]]; }

# expect NAME CONDITION-RESULT (0 = true). A NAME with a command
# substitution in it sets $? before "$?" is expanded: keep the status first
# (checked=$?) and pass that.
expect() {
    if [ "$2" -eq 0 ]; then pass "$1"; else fail "$1"; fi
}

# quit_editor NAME: ctrl+x, y; true when the run ended with status 0 and
# nothing on standard error.
quit_editor() {
    # Keys that come while an input line's command still runs are dropped
    # with the line: the editor must be waiting for a key first.
    settle
    keys C-x
    if ! wait_for 'Quit: y/n'; then
        describe_editor "$1"
        return 1
    fi
    keys y
    local status
    status="$(wait_status "$1")"
    [ "$status" = none ] && describe_editor "$1"
    [ "$status" = 0 ] && [ ! -s "$work/$1.err" ]
}

# describe_editor NAME: what the editor of the run NAME is doing, for the
# log of a check that waited in vain: gone, or its state, system call and
# kernel stack, and the stacks of its threads where gdb can take them.
describe_editor() {
    local pid
    if ! pid="$(editor_pid "$1")"; then
        echo "   (the editor of $1 is gone; status $(cat "$work/$1.status" 2>/dev/null), standard error:)"
        sed 's/^/   | /' "$work/$1.err" 2>/dev/null
        return 0
    fi
    echo "   editor $pid: $(grep '^State' "/proc/$pid/status" 2>/dev/null), system call $(cat "/proc/$pid/syscall" 2>/dev/null)"
    if command -v gdb >/dev/null 2>&1; then
        timeout 20 gdb -p "$pid" -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(#|Thread)' | sed 's/^/   /'
    fi
}

# term_editor NAME: ends the run NAME with SIGTERM; its exit status as
# wait_status gives it.
term_editor() {
    local editor
    editor="$(editor_pid "$1")" && kill -TERM "$editor"
    wait_status "$1"
}

finish() {
    stop_tmux
    echo "$((count - failures)) passed, $failures failed, $skipped skipped"
    [ "$failures" -eq 0 ]
}
