#!/usr/bin/env bash
# A save killed with SIGKILL at random moments (while it copies, syncs or
# renames) leaves under the file's name either the file as it was or the
# complete new document, never anything in between.
#
#   tests/actions/save_kill_test.sh BUILD/ostrel
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "$0")/../app/tmux_harness.sh"

# 8 MiB of numbered lines.
python3 - "$work/original.txt" <<'EOF'
import sys
with open(sys.argv[1], 'w') as out:
    for i in range(8 * 1024 * 1024 // 16):
        out.write("line %010d\n" % i)
EOF
# Pieces of 1 KiB: the save runs through many pieces, so that the kills
# land in all of its stages.
mkdir -p "$work/home/.ostrel"
printf '{"relax": "1KB", "storage": "%s/"}\n' "$work/store" >"$work/home/.ostrel/ostrelConfig.json"
mkdir -p "$work/store"
# The edit is 'x' on the first byte.
tail -c +2 "$work/original.txt" >"$work/expected.txt"

# save_and_kill ROUND DELAY: ':w' in a fresh editor, SIGKILL DELAY seconds
# after the Enter (none: let it finish); prints what the file holds then:
# original, new or other.
save_and_kill() {
    local name="round$1" delay="$2"
    cp "$work/original.txt" "$work/doc.txt"
    start "$name" doc.txt
    wait_for '-- READ_MODE --' || { echo "no start"; return; }
    keys x
    wait_for 'ine 0000000000' || { echo "no edit"; return; }
    local pid
    pid="$(editor_pid "$name")"
    keys :
    poll bottom_starts ':' && keys w && poll bottom_starts ':w' || { echo "no line"; return; }
    local t0 inode
    inode="$(stat -c %i "$work/doc.txt")"
    t0="$(now_us)"
    keys Enter
    if [ "$delay" = none ]; then
        # The save's own length: until the new file takes the name (the
        # screen says so later, the more so on a busy machine).
        while [ "$(stat -c %i "$work/doc.txt" 2>/dev/null)" = "$inode" ] && (($(now_us) - t0 < 30000000)); do
            sleep 0.005
        done
        echo "$(($(now_us) - t0))" >"$work/took"
    else
        sleep "$delay"
        kill -KILL "$pid"
        poll test ! -d "/proc/$pid" || { echo "no kill"; return; }
    fi
    if cmp -s "$work/doc.txt" "$work/original.txt"; then
        echo original
    elif cmp -s "$work/doc.txt" "$work/expected.txt"; then
        echo new
    else
        echo other
    fi
    rm -f "$work"/.doc.txt*.oxl
}

outcome="$(save_and_kill 0 none)"
took="$(cat "$work/took" 2>/dev/null || echo 1000000)"
[ "$outcome" = new ]
expect "an uninterrupted save writes the new document ($outcome)" $?

# Kill moments over the save's whole run, more of them early: the first
# save (the one measured) is the slowest.
seen=""
for round in 1 2 3 4 5 6; do
    delay="$(awk -v r="$RANDOM" -v t="$took" 'BEGIN { u = r / 32767; printf "%.3f", u * u * t / 1000000 }')"
    outcome="$(save_and_kill "$round" "$delay")"
    seen="$seen $outcome@${delay}s"
    case "$outcome" in
    original | new) ;;
    *) fail "round $round: killed ${delay}s after Enter, the file is neither the old nor the new one ($outcome)" ;;
    esac
done
echo "   a whole save took ${took} us; outcomes:$seen"
[[ "$seen" != *other* && "$seen" != *"no "* ]]
expect "every killed save left the old file or the complete new one" $?

finish
