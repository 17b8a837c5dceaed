# The end of the tmux servers of an end-to-end script and of everything
# running in them, whatever way the script ends. Source it after setting
# $work, the script's work directory, which is also its TMUX_TMPDIR: every
# server the script started keeps its socket there, also one started in a
# subshell ($(...)) whose socket name the script itself never saw.
# When the script ends (normally, by a failure, or by SIGINT, SIGTERM or
# SIGHUP) its servers and their editors end and $work goes. A script that
# needs an EXIT trap of its own calls end_servers in it before removing
# $work.

# end_servers: ends every tmux server with a socket under $work, then kills
# what is still running in their panes: an editor that ignores SIGHUP, or
# one held with SIGSTOP, outlives its server.
end_servers() {
    local socket_path pane groups=()
    for socket_path in "$work"/tmux-*/*; do
        [ -S "$socket_path" ] || continue
        # Each pane runs in a process group of its own, led by its shell.
        for pane in $(tmux -S "$socket_path" list-panes -a -F '#{pane_pid}' 2>/dev/null); do
            groups+=("$pane")
        done
        tmux -S "$socket_path" kill-server 2>/dev/null
    done
    for pane in "${groups[@]}"; do
        kill -KILL -- "-$pane" 2>/dev/null
    done
    return 0
}

trap 'end_servers; rm -rf "$work"' EXIT
# A signal ends the script through its EXIT trap, with the status of a death
# by that signal.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
