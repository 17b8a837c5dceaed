#!/usr/bin/env bash
# Stopping and resuming the editor from an interactive shell, as a user
# does it:
#   once   ctrl+z, and a stop (SIGTSTP) that another program sends 0, 20 and
#          50 ms after it, stop the editor once: after one 'fg' it is back,
#          drawn as it was, and goes on. So do a stop sent while a message
#          shows and a ctrl+z typed during the same message.
#   group  the editor started through 'sh -c' (as many tools start an
#          editor): ctrl+z gives the terminal back to the interactive
#          shell, 'fg' brings the editor back drawn as it was, and the
#          command after it runs once the editor ends.
# Usage: bash job_control_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: job_control_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"

# Editors started from a shell run in process groups of their own, which
# the end of the servers does not reach: one that is left is ended here.
editors=()
trap 'kill -KILL "${editors[@]}" 2>/dev/null; end_servers; rm -rf "$work"' EXIT

for i in $(seq 1 12); do printf 'line %02d of the document\n' "$i"; done >"$work/doc.txt"

# stops: how many times the shell said that its job stopped.
stops() { screen | grep -c 'Stopped'; }
stopped() { grep -q '^State:[[:space:]]*T' "/proc/$1/status" 2>/dev/null; }
running() { [ -d "/proc/$1" ] && ! stopped "$1"; }
alternate_on() { [ "$(tmux -L "$socket" display-message -p '#{alternate_on}')" = 1 ]; }
# shell_again N: the shell holds the screen again, has said N times that
# its job stopped, and shows its prompt below that; the editor is stopped.
# A ctrl+z that reaches the terminal once the editor has given it back is
# the shell's: the terminal echoes it as ^Z in front of the prompt.
shell_again() {
    ! alternate_on && [ "$(stops)" = "$1" ] &&
        [[ "$(screen | grep -v '^$' | tail -n 1)" =~ ^(\^Z)*'shell$'$ ]] && stopped "$editor"
}
# as_left: the editor shows the document with the cursor where the keys
# left it (third line, fifth column), in read mode, and is not stopped.
as_left() {
    rows_are 2,4p $'line 01 of the document\nline 02 of the document\nline 03 of the document' &&
        bottom_shows '-- READ_MODE --' && cursor_is "3 4" && running "$editor"
}
# back_after_fg: 'fg' brings the editor back as it was, and it goes on.
back_after_fg() {
    keys -l fg && keys Enter
    wait_final as_left
}
# placed: the editor of the run is up, the cursor moved to the third line's
# fifth column; sets $editor.
placed() {
    poll look_up_editor || return 1
    editors+=("$editor")
    wait_bottom '-- READ_MODE --' || return 1
    local key
    for key in Down Down Right Right Right Right; do
        settle && keys "$key" || return 1
    done
    wait_final as_left
}
look_up_editor() { editor="$(pgrep -x ostrel -s "$(cat "$work/$run.pid")")" && latest="$editor"; }

# stop_once NAME COMMAND...: in a fresh shell, the editor on doc.txt, the
# cursor placed, then the command, which stops it; the shell must say once
# that its job stopped, and one 'fg' bring the editor back as it was, going
# on until it quits.
stop_once() {
    local name="$1"
    shift
    open_shell "$name"
    keys -l "$(printf '%q' "$binary") doc.txt" && keys Enter
    placed
    expect "$name: the editor is up" $?
    "$@"
    poll shell_again 1
    expect "$name: the editor stopped once" $?
    back_after_fg
    expect "$name: one 'fg' brings the editor back as it was" $?
    settle && keys C-x && wait_for 'Quit: y/n' && keys y && poll running_no_more
    expect "$name: the editor quits" $?
}
running_no_more() { [ ! -d "/proc/$editor" ]; }

# ---- once
# ctrl+z, then a stop from another program GAP seconds later.
ctrl_z_then_stop() {
    keys C-z
    [ "$1" = 0 ] || sleep "$1"
    kill -TSTP "$editor"
}
stop_once once_0ms ctrl_z_then_stop 0
stop_once once_20ms ctrl_z_then_stop 0.02
stop_once once_50ms ctrl_z_then_stop 0.05
# A message shows for a second while the editor waits for no key; a stop
# and a ctrl+z that both come during it are one stop.
stop_and_ctrl_z_in_message() {
    # What the pane writes from here on: a look at the screen can miss a
    # message of one second on a busy machine.
    : >"$work/$run.output"
    output_mark=0
    tmux -L "$socket" pipe-pane -o "cat >>$(printf '%q' "$work/$run.output")"
    settle && keys u && wait_said 'Nothing to undo' || return 1
    kill -TSTP "$editor"
    keys C-z
}
stop_once once_message stop_and_ctrl_z_in_message

# ---- group
open_shell group
keys -l "sh -c '$(printf '%q' "$binary") doc.txt; echo ended with \$?'" && keys Enter
placed
expect "group: the editor is up" $?
keys C-z
poll shell_again 1
expect "group: ctrl+z gives the terminal back to the interactive shell" $?
back_after_fg
expect "group: 'fg' brings the editor back as it was" $?
settle && keys C-x && wait_for 'Quit: y/n' && keys y && wait_for 'ended with 0'
expect "group: the command after the editor runs once it ends" $?

finish
