#!/usr/bin/env bash
# What a save may replace, and what it leaves open and says:
#
#   no_file      ':w NAME' over a name that holds no file (a character
#                device, a FIFO, a socket, a link to one) is refused with a
#                message that names what is there; the name keeps it, the
#                editor its edit, and a plain ':w' then saves.
#   descriptors  once a save has replaced the file (text and hex mode), the
#                editor holds no descriptor on the replaced one while it
#                says so (none of its descriptors is of that file's inode).
#   long_name    a file whose name is 251 to 255 bytes long saves in place.
#   dangling     ':w LINK' for a link to a file not made yet writes that
#                file through the link (through a chain of links too).
#   no_proc      without /proc (a mount namespace of its own) ':w' saves.
#   viewed       an executable shown in hex mode, not edited, runs while
#                it is shown (a file open for writing cannot be run).
#   free_name    (editor's umask 027) with the file removed by another
#                program, or renamed: a plain ':w' is refused ("Fail, source
#                file deleted during saving..."), ':w' with the file's name
#                writes it anew with mode 0640 (0666 less the umask); so
#                does ':w' to a new name in '/' (as root).
#   ramfs        a file system that reports no size (ramfs) is not full:
#                ':w' saves there.
#   read_only    (as user 65534) a file the user may not write itself, its
#                own of mode 0444 or root's in a folder the user may write:
#                ':w' asks "File is read-only. Override? y/n" first; 'n'
#                changes nothing, 'y' saves and keeps the mode. Another
#                file put under the name while the question waits is not
#                replaced on 'y': ':w' asks "File was concurrently modified.
#                Override? y/n" then.
#   unreadable   (as user 65534) the user's own file, made write-only (0200)
#                by another program while it is edited: ':w' saves it and
#                keeps that mode; made 0000 then: ':w' asks "File is
#                read-only. Override? y/n" and 'y' saves it, of mode 0000.
#                No message names the hidden file written, nor is one left.
#   sticky       (as user 65534) another user's 0666 file in a sticky
#                folder cannot be replaced: the bar keeps the system's
#                reason visible although the paths in the message are long,
#                and names the file, not the hidden one written.
#
#   tests/actions/save_target_test.sh BUILD/ostrel
set -u
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../app/small_disk.sh"
ostrel="$binary"

# edit NAME FILE ARGS...: the editor on FILE with its first byte removed
# ('x'), waiting for keys.
edit() {
    local name="$1"
    shift
    start "$name" "$@"
    wait_bottom '-- READ_MODE --' && settle && keys x && wait_final rows_are 2p "$(tail -c +2 "$first" | head -n 1)"
}
# saved COMMAND: runs the ':' command and waits for "Saved successful".
saved() { run_command "$1" && wait_said 'Saved successful'; }

# ---- no_file
printf 'abc\n' >"$work/s.txt"
first="$work/s.txt"
mkfifo "$work/fifo"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/socket"
ln -s fifo "$work/link"
targets=("fifo:Cannot override a FIFO..." "socket:Cannot override a socket..." "link:Cannot override a FIFO...")
if [ "$(id -u)" = 0 ] && mknod "$work/mynull" c 1 3 2>/dev/null; then
    targets+=("mynull:Cannot override a character device...")
else
    skip "no_file: a character device needs root to be made"
fi
edit no_file s.txt
expect "no_file: the editor shows its edit" $?
for entry in "${targets[@]}"; do
    target="${entry%%:*}"
    message="${entry#*:}"
    before="$(stat -c '%F %i' "$work/$target")"
    settle
    run_command "w $work/$target" && wait_said "$message"
    expect "no_file: ':w $target' is refused: $message" $?
    [ "$(stat -c '%F %i' "$work/$target")" = "$before" ]
    expect "no_file: $target is left as it was ($before)" $?
    keys Escape
    poll bottom_starts '-- READ_MODE --'
done
settle
wait_final rows_are 2p 'bc'
expect "no_file: the edit stays" $?
saved w && [ "$(cat "$work/s.txt")" = bc ]
expect "no_file: a plain ':w' then saves" $?

quit_editor no_file

# ---- descriptors
# holds_no_replaced_file NAME INODE: no descriptor of the run NAME is of the
# file INODE.
holds_no_replaced_file() {
    local pid
    pid="$(editor_pid "$1")" || return 1
    ! stat -L -c %i "/proc/$pid/fd/"* 2>/dev/null | grep -qx "$2"
}
for mode in text hex; do
    printf 'abc\n' >"$work/$mode.txt"
    start "$mode" "$mode.txt" "--mode=$mode"
    if [ "$mode" = text ]; then edited='bc'; else edited='62 63 0A'; fi
    replaced="$(stat -c %i "$work/$mode.txt")"
    wait_bottom '-- READ_MODE --' && settle && keys x && wait_for "$edited" && settle && saved w &&
        [ "$(cat "$work/$mode.txt")" = bc ] && holds_no_replaced_file "$mode" "$replaced"
    expect "descriptors: $mode mode: the save replaced the file and nothing holds the old one open" $? ||
        ls -l "/proc/$(editor_pid "$mode")/fd" | sed 's/^/   | /'
    quit_editor "$mode"
done

# ---- long_name
for length in 251 255; do
    name="$(printf 'm%.0s' $(seq 1 "$length"))"
    printf 'abc\n' >"$work/$name"
    first="$work/$name"
    edit "long$length" "$name" && settle && saved w && [ "$(cat "$work/$name")" = bc ] &&
        [ -z "$(find "$work" -maxdepth 1 -name '.m*')" ]
    expect "long_name: a name of $length bytes saves in place and leaves no hidden file" $?
    quit_editor "long$length"
done

# ---- dangling: ':w LINK' for a link to a file not made yet (directly, and
# through another link) writes the file through the link; the links stay.
printf 'abc\n' >"$work/s.txt"
first="$work/s.txt"
mkdir -p "$work/made"
ln -s made/direct.txt "$work/direct"
ln -s "$work/made/chained.txt" "$work/made/link"
ln -s made/link "$work/chain"
edit dangling s.txt
for entry in direct:made/direct.txt chain:made/chained.txt; do
    link="${entry%%:*}"
    made="${entry#*:}"
    settle && saved "w $work/$link" && [ -L "$work/$link" ] && [ "$(cat "$work/$made")" = bc ]
    expect "dangling: ':w $link' writes $made through the link, which stays" $?
done
quit_editor dangling

# ---- no_proc: without /proc (a mount namespace of its own) ':w' saves.
printf '#!/bin/sh\nexec unshare -m sh -c %q %q "$@"\n' 'umount -l /proc && exec "$0" "$@"' "$ostrel" \
    >"$work/no_proc"
chmod +x "$work/no_proc"
if unshare -m sh -c 'umount -l /proc' 2>/dev/null; then
    printf 'abc\n' >"$work/p.txt"
    first="$work/p.txt"
    binary="$work/no_proc"
    edit no_proc p.txt
    binary="$ostrel"
    settle && saved w && [ "$(cat "$work/p.txt")" = bc ] && [ -z "$(find "$work" -maxdepth 1 -name '.p.txt*')" ]
    expect "no_proc: ':w' saves in place and leaves no hidden file" $?
    quit_editor no_proc
else
    skip "no_proc: a mount namespace without /proc needs root"
fi

# ---- viewed
cp "$(type -P true)" "$work/prog"
start viewed prog --mode=hex
wait_bottom '-- READ_MODE --' && settle
ran="$("$work/prog" 2>&1)"
checked=$?
expect "viewed: the executable shown runs ($ran)" $checked
quit_editor viewed

# ---- free_name: the edited file removed, or renamed, by another program.
for way in rm mv; do
    printf 'abc\n' >"$work/$way.txt"
    chmod 644 "$work/$way.txt"
    first="$work/$way.txt"
    kept_umask="$(umask)"
    umask 027
    edit "free_$way" "$way.txt"
    umask "$kept_umask"
    if [ "$way" = rm ]; then rm "$work/$way.txt"; else mv "$work/$way.txt" "$work/$way.moved"; fi
    settle && run_command w && wait_said 'Fail, source file deleted during saving...' && [ ! -e "$work/$way.txt" ]
    expect "free_name: $way: a plain ':w' is refused" $?
    settle && saved "w $way.txt" && [ "$(cat "$work/$way.txt")" = bc ] && [ "$(stat -c %a "$work/$way.txt")" = 640 ]
    expect "free_name: $way: ':w $way.txt' writes the name anew, of mode 0640" $?
    if [ "$way" = rm ] && [ "$(id -u)" = 0 ] && [ -w / ]; then
        rooted="/ostrel-free-name-$$.txt"
        settle && saved "w $rooted" && [ "$(cat "$rooted")" = bc ] && [ "$(stat -c %a "$rooted")" = 640 ]
        expect "free_name: ':w $rooted' writes a new file in /" $?
        rm -f "$rooted"
    elif [ "$way" = rm ]; then
        skip "free_name: writing a file in / needs root and a writable /"
    fi
    quit_editor "free_$way"
done

# ---- ramfs
mkdir -p "$work/ram"
if mount -t ramfs ramfs "$work/ram" 2>/dev/null; then
    mounts+=("$work/ram")
    printf 'abc\n' >"$work/ram/r.txt"
    first="$work/ram/r.txt"
    edit ramfs ram/r.txt && settle && saved w && [ "$(cat "$work/ram/r.txt")" = bc ]
    expect "ramfs: ':w' saves on a file system that reports no size" $?
    quit_editor ramfs
else
    skip "ramfs: mounting a ramfs needs root"
fi

# ---- read_only and sticky run as another user.
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1 ||
    ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$ostrel" 2>/dev/null; then
    skip "read_only, sticky: need root and setpriv to run the editor as another user"
    finish
    exit
fi
chmod 711 "$work"
chmod 777 "$work/home"
mkdir -m 777 "$work/shared"
as_nobody=(--reuid=65534 --regid=65534 --clear-groups "$ostrel")
binary="$(command -v setpriv)"

printf 'abc\n' >"$work/shared/own.txt"
chown 65534:65534 "$work/shared/own.txt"
chmod 444 "$work/shared/own.txt"
printf 'abc\n' >"$work/shared/root.txt"
chmod 644 "$work/shared/root.txt"
for file in own root; do
    first="$work/shared/$file.txt"
    edit "ro_$file" "${as_nobody[@]}" "$work/shared/$file.txt"
    before="$(stat -c '%U %a %i' "$first")"
    settle
    run_command w && wait_for 'File is read-only. Override? y/n'
    expect "read_only: $file: ':w' asks first" $?
    keys n
    settle
    [ "$(cat "$first")" = abc ] && [ "$(stat -c '%U %a %i' "$first")" = "$before" ] &&
        wait_final rows_are 2p 'bc'
    expect "read_only: $file: 'n' leaves the file and the edit as they were" $?
    if [ "$file" = own ]; then
        run_command w && wait_for 'File is read-only. Override? y/n' && keys y && wait_said 'Saved successful' &&
            [ "$(cat "$first")" = bc ] && [ "$(stat -c '%U %a' "$first")" = 'nobody 444' ]
        expect "read_only: own: 'y' saves and keeps the mode 0444" $?
        # Another save puts its file under the name while the question waits.
        settle && keys x && wait_final rows_are 2p 'c' && settle && run_command w &&
            wait_for 'File is read-only. Override? y/n'
        expect "read_only: own: the next ':w' asks first" $?
        printf 'theirs\n' >"$work/shared/theirs.txt"
        chown 65534:65534 "$work/shared/theirs.txt"
        chmod 444 "$work/shared/theirs.txt"
        mv "$work/shared/theirs.txt" "$first"
        cp "$first" "$work/theirs.expected"
        keys y && wait_bottom 'File was concurrently modified. Override? y/n' && keys n &&
            wait_final rows_are 2p 'c' && cmp -s "$first" "$work/theirs.expected"
        expect "read_only: own: 'y' finds another file under the name and asks again; 'n' keeps both texts" $?
    fi
    quit_editor "ro_$file"
done

printf 'abc\n' >"$work/shared/u.txt"
chown 65534:65534 "$work/shared/u.txt"
first="$work/shared/u.txt"
edit unreadable "${as_nobody[@]}" "$first"
chmod 200 "$first"
settle && saved w && [ "$(cat "$first")" = bc ] && [ "$(stat -c '%U %a' "$first")" = 'nobody 200' ]
expect "unreadable: a file made write-only while it is edited saves, and keeps that mode" $?
keys x && wait_final rows_are 2p 'c' && chmod 000 "$first" && run_command w &&
    wait_bottom 'File is read-only. Override? y/n' && keys y && wait_said 'Saved successful' &&
    [ "$(cat "$first")" = c ] && [ "$(stat -c '%U %a' "$first")" = 'nobody 0' ]
expect "unreadable: made 0000 then, it saves after the question, and keeps that mode" $?
! grep -qF '.u.txt.oxl' "$work/unreadable.output" && [ -z "$(find "$work/shared" -name '.u.txt*')" ]
expect "unreadable: no message names the hidden file, and nothing is left beside the file" $?
quit_editor unreadable

mkdir -m 1777 "$work/shared/sticky"
printf 'abc\n' >"$work/shared/sticky/shared.txt"
chown daemon "$work/shared/sticky/shared.txt"
chmod 666 "$work/shared/sticky/shared.txt"
first="$work/shared/sticky/shared.txt"
edit sticky "${as_nobody[@]}" "$work/shared/sticky/shared.txt"
settle
run_command w && wait_bottom 'Operation not permitted'
expect "sticky: the bar ends with the reason" $? || bottom | sed 's/^/   | /'
bottom | grep -qF 'Could not save to' && ! bottom | grep -qF '.oxl' && [ "$(cat "$first")" = abc ] &&
    [ -z "$(find "$work/shared/sticky" -name '.shared*')" ]
expect "sticky: the message says what failed; the file stays and no hidden file is left" $?
quit_editor sticky

finish
