#!/usr/bin/env bash
# End-to-end checks of start-up up to the command line: usage, version,
# illegal options, bad option values, the settings file (also one nested a
# million deep, and a FIFO), the storage directory and HOME.
# Usage: bash cli_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: cli_test.sh PATH_TO_OSTREL_BINARY}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
[ -x "$binary" ] || { echo "not executable: $binary"; exit 1; }

work="$(mktemp -d)"
# tmux keeps its sockets under TMUX_TMPDIR: inside the work directory they
# never meet another server and go with it.
export TMUX_TMPDIR="$work"
# Whatever way the script ends, every server it started ends with the
# editors in it, and $work goes.
source "$(dirname "${BASH_SOURCE[0]}")/tmux_cleanup.sh"
chmod 755 "$work"
# The file that most runs open; it exists, so quitting leaves it in place.
printf 'text\n' > "$work/f"
chmod 644 "$work/f"
# A TAB is drawn as the tab width's blanks.
printf 'a\tb\n' > "$work/tabbed"
# Runs that fail after the terminal has started write its set-up to
# standard output; a known terminal type makes that text predictable.
export TERM=xterm-256color
failures=0
count=0

usage='Usage: ostrel [file] [--mode=[hex/text]] [--force]
               [--relax=[num]] [--storage=[text]]
               [--tab=[num]] [--sessionId=[text]]
Sizes (--relax, --cache): at most 1024MB'

# A fresh home with an optional settings file.
#   none       no settings file
#   dir        a directory in the place of the file
#   text:...   a file with that content
#   deep       a million '[' (nested deeper than any stack)
#   fifo       a FIFO, which no one writes to
#   big        valid settings of 1 MiB and one byte more
make_home() {
    local home="$work/home$count"
    rm -rf "$home"
    mkdir -p "$home/.ostrel"
    chmod 755 "$home" "$home/.ostrel"
    case "$1" in
        none) ;;
        dir) mkdir "$home/.ostrel/ostrelConfig.json" ;;
        text:*) printf '%s' "${1#text:}" > "$home/.ostrel/ostrelConfig.json" ;;
        deep) head -c 1000000 /dev/zero | tr '\0' '[' > "$home/.ostrel/ostrelConfig.json" ;;
        fifo) mkfifo "$home/.ostrel/ostrelConfig.json" ;;
        big) { printf '{"tab": "8"}'; head -c 1048565 /dev/zero | tr '\0' ' '; } >"$home/.ostrel/ostrelConfig.json" ;;
    esac
    echo "$home"
}

# A run that gets past the command line starts the editor, which needs a
# terminal: such runs go to a tmux pane of their own server, are quit with
# ctrl+x and y once the editor shows its read mode, and leave their status in
# $work/status and their standard error in $work/err. The screen is their
# standard output; nothing else may appear there, so $work/out stays empty.
# An extra command may be given in $during_run; it runs while the editor is up.
# With $capture_out set, standard output goes to $work/out instead (the keys
# still come from the pane).
socket="ostrel-cli-$$"
during_run=""
capture_out=""
stop_tmux() { tmux -L "$socket" kill-server 2>/dev/null; }

run_in_terminal() {
    rm -f "$work/status" "$work/err"
    : >"$work/out"
    {
        printf 'cd %q || exit 1\n' "$work"
        printf 'env LANG=C.UTF-8 TERM=tmux-256color'
        printf ' %q' "$@"
        [ -n "$capture_out" ] && printf ' >%q' "$work/out"
        printf ' 2>%q\n' "$work/err"
        printf 'echo $? >%q\n' "$work/status.tmp"
        printf 'mv %q %q\n' "$work/status.tmp" "$work/status"
        printf 'sleep 600\n'
    } >"$work/run.sh"
    stop_tmux
    # A server of its own per run: one still going away must not meet the
    # next run's new session.
    socket="ostrel-cli-$$-$count"
    tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 "bash $work/run.sh"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    # Tenths of a second to wait for each step: a loaded machine starts the
    # sanitizer build slowly.
    local i limit=300
    for ((i = 0; i < limit; i++)); do
        [ -f "$work/status" ] && break
        if tmux -L "$socket" capture-pane -p 2>/dev/null | grep -q -- '-- READ_MODE --'; then
            [ -n "$during_run" ] && eval "$during_run"
            tmux -L "$socket" send-keys C-x
            for ((i = 0; i < limit; i++)); do
                tmux -L "$socket" capture-pane -p 2>/dev/null | grep -qF 'Quit: y/n' && break
                sleep 0.1
            done
            tmux -L "$socket" send-keys y
            break
        fi
        sleep 0.1
    done
    for ((i = 0; i < limit; i++)); do
        [ -f "$work/status" ] && break
        sleep 0.1
    done
    [ -f "$work/status" ] || echo 'no end' >"$work/status"
    stop_tmux
}

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR -- COMMAND...
check() {
    local name="$1" status="$2" out="$3" err="$4"
    shift 5
    count=$((count + 1))
    local actual_out actual_err actual_status
    if [ "$status" = 0 ]; then
        run_in_terminal "$@"
        actual_status="$(cat "$work/status")"
    elif [ "$out" = "<terminal closed>" ]; then
        # The run gets as far as the screen, which takes its keys from a
        # terminal only.
        capture_out=1 run_in_terminal "$@"
        actual_status="$(cat "$work/status")"
    else
        # A run that should stop before the terminal but does not would wait
        # for keys forever: it is cut off and fails.
        ( cd "$work" && timeout 20 "$@" ) >"$work/out" 2>"$work/err" </dev/null
        actual_status=$?
    fi
    actual_out="$(cat "$work/out"; echo x)"; actual_out="${actual_out%x}"
    # "<terminal closed>": the terminal was started and, at the end, closed
    # again (the alternate screen is left after it was last entered).
    if [ "$out" = "<terminal closed>" ]; then
        local after="${actual_out##*$'\e[?1049h'}"
        if [ "$after" != "$actual_out" ] && [[ "$after" == *$'\e[?1049l'* ]]; then
            actual_out="$out"
        fi
    fi
    actual_err="$(cat "$work/err"; echo x)"; actual_err="${actual_err%x}"
    if [ "$actual_status" != "$status" ] || [ "$actual_out" != "$out" ] || [ "$actual_err" != "$err" ]; then
        failures=$((failures + 1))
        echo "FAIL: $name"
        echo "  status: expected $status, got $actual_status"
        echo "  stdout: expected $(printf '%q' "$out"), got $(printf '%q' "$actual_out")"
        echo "  stderr: expected $(printf '%q' "$err"), got $(printf '%q' "$actual_err")"
    else
        echo "ok: $name"
    fi
}

invalid() { printf 'Ostrel: Invalid value : %s ' "$1"; }
long="$(printf '%5000s' '' | tr ' ' a)"
nl=$'\n'
id32=0123456789abcdef0123456789abcdef

# name | settings | arguments (one string, split on blanks; "-" for none) | status | stdout | stderr
cases=(
    "no argument|none|-|1|$usage$nl|"
    "help|none|--help|1|$usage$nl|"
    "version|none|--version|1|Ostrel V 1.0$nl|"
    "help after the file name is an illegal option|none|f --help|1||Illegal option : --help$nl"
    "illegal option|none|f --bogus|1||Illegal option : --bogus$nl"
    "option without value|none|f --cache|1||Illegal option : --cache$nl"
    "illegal option stops parsing|none|f extra --tab=0|1||Illegal option : extra$nl"
    "file alone|none|f|0||"
    "good values|none|f --tab=8 --relax=2KB --mode=hex --force --cache=3M --storage=.|0||"
    "relax below 1024 bytes is raised|none|f --relax=1023|0||"
    "tab zero|none|f --tab=0|255||$(invalid 0)$nl"
    "tab with leading zero|none|f --tab=08|255||$(invalid 08)$nl"
    "tab without digits|none|f --tab=x|255||$(invalid x)$nl"
    "relax negative|none|f --relax=-1|255||$(invalid -1)$nl"
    "relax zero|none|f --relax=0|255||$(invalid 0)$nl"
    "relax zero kilobytes|none|f --relax=0KB|255||$(invalid 0KB)$nl"
    "relax empty|none|f --relax=|255||$(invalid '')$nl"
    "relax unit not allowed|none|f --relax=2GB|255||$(invalid 2GB)$nl"
    "relax overflowing 64 bits|none|f --relax=20000000000000M|255||$(invalid 20000000000000M)$nl"
    "relax number too large|none|f --relax=99999999999999999999|255||$(invalid 99999999999999999999)$nl"
    "cache overflowing 64 bits|none|f --cache=18014398509481984KB|255||$(invalid 18014398509481984KB)$nl"
    "relax above the limit|none|f --relax=1099511627776|255||$(invalid 1099511627776)is above 1024MB $nl"
    "relax of 2^64-1|none|f --relax=18446744073709551615|255||$(invalid 18446744073709551615)is above 1024MB $nl"
    "cache above the limit|none|f --cache=1099511627776|255||$(invalid 1099511627776)is above 1024MB $nl"
    "cache of 2^64-1|none|f --cache=18446744073709551615|255||$(invalid 18446744073709551615)is above 1024MB $nl"
    "mode upper case|none|f --mode=HEX|255||$(invalid HEX)$nl"
    "mode empty|none|f --mode=|255||$(invalid '')$nl"
    "session id empty|none|f --sessionId=|255||$(invalid '')$nl"
    "session id parent path|none|f --sessionId=../x|255||$(invalid ../x)$nl"
    "session id root|none|f --sessionId=/|255||$(invalid /)$nl"
    "session id upper case|none|f --sessionId=0123456789ABCDEF0123456789ABCDEF|255||$(invalid 0123456789ABCDEF0123456789ABCDEF)$nl"
    "session id too short|none|f --sessionId=0123456789abcdef|255||$(invalid 0123456789abcdef)$nl"
    "session id with traversal of the right length|none|f --sessionId=../../../../../../../../../tmp/xx|255||$(invalid ../../../../../../../../../tmp/xx)$nl"
    "relax checked before tab|none|f --tab=x --relax=abc|255||$(invalid abc)$nl"
    "cache checked before relax|none|f --relax=abc --cache=y|255||$(invalid y)$nl"
    "tab checked before mode|none|f --mode=x --tab=y|255||$(invalid y)$nl"
    "storage that does not exist|none|f --storage=/no/such/dir|255||Ostrel: Path is invalid : /no/such/dir $nl"
    "settings not JSON|text:{relax: 2KB|f|0||"
    "settings empty|text:|f|0||"
    "settings root an array|text:[1,2]|f|0||"
    "settings wrong kinds|text:{\"relax\": 4096, \"tab\": 8, \"mode\": 5, \"storage\": [], \"locale\": {}, \"cache\": null}|f|0||"
    "settings unusable sizes|text:{\"relax\": \"0KB\", \"cache\": \"x\", \"logSize\": \"MB\", \"tab\": \"x\"}|f|0||"
    "settings relax above the limit|text:{\"relax\": \"1099511627776\"}|f|255||$(invalid 1099511627776)is above 1024MB $nl"
    "settings relax of 2^64-1|text:{\"relax\": \"18446744073709551615\"}|f|255||$(invalid 18446744073709551615)is above 1024MB $nl"
    "settings cache above the limit|text:{\"cache\": \"1099511627776\"}|f|255||$(invalid 1099511627776)is above 1024MB $nl"
    "settings cache beyond 64 bits|text:{\"cache\": \"20000000000000M\"}|f|255||$(invalid 20000000000000M)is above 1024MB $nl"
    "settings usable|text:{\"relax\": \"2KB\", \"tab\": \"8\", \"mode\": \"hex\", \"storage\": \"$work\"}|f|0||"
    "settings tab too wide|text:{\"tab\": \"9999999999\"}|tabbed|0||"
    "settings nested a million deep|deep|f|0||"
    "settings a FIFO|fifo|f|0||"
    "tab too wide|none|tabbed --tab=10000000|255||$(invalid 10000000)$nl"
    "tab of 2^63|none|tabbed --tab=9223372036854775808|255||$(invalid 9223372036854775808)$nl"
    "tab with a unit|none|tabbed --tab=1K|255||$(invalid 1K)$nl"
    "tab in exponent form|none|tabbed --tab=1e9|255||$(invalid 1e9)$nl"
    "storage not a directory|none|f --storage=/dev/null|255||$(invalid /dev/null)is not a directory $nl"
    "settings storage not a directory|text:{\"storage\": \"/dev/null\"}|f|255||$(invalid /dev/null)is not a directory $nl"
    "settings storage missing|text:{\"storage\": \"/no/such/dir\"}|f|255||$(invalid /no/such/dir): No such file or directory $nl"
    "settings storage too long|text:{\"storage\": \"/tmp/$long\"}|f|255||$(invalid /tmp/$long)is too long for a storage directory $nl"
    "settings in a directory|dir|f|0||"
    "settings read for version too|text:{|--version|1|Ostrel V 1.0$nl|"
)

for entry in "${cases[@]}"; do
    # The texts carry line ends: read the entry as one line, then restore them.
    IFS='|' read -r name settings arguments status out err <<<"${entry//$'\n'/\\n}"
    printf -v out '%b' "$out"
    printf -v err '%b' "$err"
    home="$(make_home "$settings")"
    args=()
    [ "$arguments" != "-" ] && read -r -a args <<<"$arguments"
    check "$name" "$status" "$out" "$err" -- env HOME="$home" "$binary" "${args[@]}"
done

# A settings file above 1 MiB is refused before it is read.
home="$(make_home big)"
check "settings above 1MB" 255 "" "$(invalid "$home/.ostrel/ostrelConfig.json")is above 1MB $nl" -- \
    env HOME="$home" "$binary" f

# Opening the named file.
home="$(make_home none)"
mkdir -p "$work/adir"
rm -f "$work/afifo" "$work/created"
mkfifo "$work/afifo"
check "directory" 255 "<terminal closed>" "Ostrel: Could not read file : $work/adir is a directory. $nl" -- env HOME="$home" "$binary" adir
check "fifo" 255 "<terminal closed>" "Ostrel: Could not read : $work/afifo is not a regular file. $nl" -- env HOME="$home" "$binary" afifo
check "missing folder" 255 "<terminal closed>" "Ostrel: Path is invalid : nofolder/x $nl" -- env HOME="$home" "$binary" nofolder/x
# A session id must name a whole stash: one that nothing was stashed under,
# and one that holds only the working files of a run that ended without a
# stash (killed with the cache off), stop the start with the reason rather
# than open the file as if its edits were back.
mkdir -p "$work/store/fedcba9876543210fedcba9876543210"
printf '0xB0D5\n3\n1\nq' >"$work/store/fedcba9876543210fedcba9876543210/run-3.oxl"
for id in $id32 fedcba9876543210fedcba9876543210; do
    check "session id $id with no stash" 255 "<terminal closed>" \
        "Ostrel: Can't load changes for window : $id. No stash of it in $work/store/ : nothing was stashed under this id, or the stash was not written whole $nl" \
        -- env HOME="$home" "$binary" f --storage=store --sessionId=$id
done
# The run creates the missing file empty; quitting without saving removes it.
during_run='[ -f "$work/created" ] && [ ! -s "$work/created" ] && touch "$work/created.seen"'
rm -f "$work/created.seen"
check "missing file in an existing folder" 0 "" "" -- env HOME="$home" "$binary" created
during_run=""
if [ -f "$work/created.seen" ]; then echo "ok: missing file created empty"; else
    failures=$((failures + 1)); echo "FAIL: missing file not created empty"; fi
count=$((count + 1))
if [ ! -e "$work/created" ]; then echo "ok: created empty file removed at quit"; else
    failures=$((failures + 1)); echo "FAIL: created empty file left after quit"; fi
count=$((count + 1))
printf 'secret' > "$work/private"
chmod 600 "$work/private"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 &&
    setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$binary" 2>/dev/null; then
    check "no read permission (as nobody)" 255 "<terminal closed>" "Ostrel: You don't have permissions to open : $work/private $nl" -- \
        setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" "$binary" private
fi

# HOME unset or empty: a clear error, never undefined behaviour.
home_error='Ostrel: The environment variable HOME is not set '"$nl"
check "HOME unset" 255 "" "$home_error" -- env -u HOME "$binary" f
check "HOME empty" 255 "" "$home_error" -- env HOME= "$binary" f
check "HOME unset with help" 255 "" "$home_error" -- env -u HOME "$binary" --help

# An unreadable settings file falls back to the defaults. Root reads every
# file, so this runs as an unprivileged user when that is possible.
home="$(make_home 'text:{"relax": "2KB"}')"
chmod 000 "$home/.ostrel/ostrelConfig.json"
if [ "$(id -u)" -ne 0 ]; then
    check "settings unreadable" 0 "" "" -- env HOME="$home" "$binary" f
elif command -v setpriv >/dev/null 2>&1 &&
    setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$binary" 2>/dev/null &&
    setpriv --reuid=65534 --regid=65534 --clear-groups test -d "$work" 2>/dev/null; then
    check "settings unreadable (as nobody)" 0 "" "" -- \
        setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" "$binary" f
    check "settings unreadable, bad value still reported (as nobody)" 255 "" "$(invalid HEX)$nl" -- \
        setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" "$binary" f --mode=HEX
else
    echo "skip: settings unreadable (running as root and cannot run the binary as user 65534)"
fi

echo "$((count - failures)) of $count passed"
[ "$failures" -eq 0 ]
