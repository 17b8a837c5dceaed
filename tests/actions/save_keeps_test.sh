#!/usr/bin/env bash
# A save keeps what the file was:
#
#   attributes  (as root) an extended attribute and an access list
#               (user:nobody:rw- on a file of mode 0640) stay, and so do
#               owner and group; the save's own mark is not left on it.
#   group       (as user 65534 in group staff) root's file of group staff
#               and mode 0664 in a folder of that group: the owner cannot
#               be kept, the group can; the file becomes nobody:staff 0664.
#   narrowed    (as user 65534, in no group) root's 0640 file that the
#               user may write through its access list: the file becomes
#               the user's, its list stays, and the group (nogroup now)
#               gets nothing, as the file's group had nothing but read.
#   read_only   (as user 65534) the user's own file of mode 0444 with an
#               extended attribute, saved after "File is read-only.
#               Override? y/n": the mode and the attribute stay, and the
#               save's own mark is not left on it.
#   sparse      a sparse file of 1 GiB, its last byte removed ('G', 'x'):
#               ':w' leaves its hole a hole (du), also on a small disk that
#               has room for its data only.
#
#   tests/actions/save_keeps_test.sh BUILD/ostrel
set -u
binary="${1:?usage: $0 OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/../app/tmux_harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../app/small_disk.sh"
ostrel="$binary"

# save_edit NAME FILE ARGS...: the editor on FILE, its first byte removed
# and saved with ':w'; the run then quits.
save_edit() {
    local name="$1"
    shift
    start "$name" "$@"
    wait_bottom '-- READ_MODE --' && settle && keys x && wait_final rows_are 2p 'bc' && settle &&
        run_command w && wait_said 'Saved successful' && quit_editor "$name"
}
acl_of() { getfacl --omit-header --absolute-names "$1" 2>/dev/null | grep -v '^$' | tr '\n' ' '; }

# ---- attributes
if ! command -v setfattr >/dev/null 2>&1 || ! command -v setfacl >/dev/null 2>&1; then
    skip "attributes, narrowed: setfattr and setfacl are not installed (Debian packages attr, acl)"
elif [ "$(id -u)" != 0 ]; then
    skip "attributes: needs root to give the file to another user"
else
    printf 'abc\n' >"$work/a.txt"
    chmod 640 "$work/a.txt"
    chown nobody:nogroup "$work/a.txt"
    if setfattr -n user.x -v 1 "$work/a.txt" 2>/dev/null && setfacl -m u:nobody:rw "$work/a.txt" 2>/dev/null; then
        before="$(acl_of "$work/a.txt")"
        save_edit attributes a.txt
        expect "attributes: the file saves" $?
        [ "$(cat "$work/a.txt")" = bc ] && [ "$(getfattr --only-values -n user.x "$work/a.txt" 2>/dev/null)" = 1 ]
        expect "attributes: the extended attribute stays" $?
        seen="$(acl_of "$work/a.txt")"
        [ "$seen" = "$before" ] && [ "$(stat -c '%U:%G %a' "$work/a.txt")" = 'nobody:nogroup 660' ]
        expect "attributes: the access list, owner and group stay ($seen)" $?
        ! getfattr --absolute-names -d -m - "$work/a.txt" 2>/dev/null | grep -q 'ostrel'
        expect "attributes: the file carries no mark of the save" $?
    else
        skip "attributes: this file system keeps no extended attributes or access lists"
    fi
fi

# ---- group, narrowed, read_only: as another user.
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null 2>&1 ||
    ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$ostrel" 2>/dev/null; then
    skip "group, narrowed, read_only: need root and setpriv to run the editor as another user"
else
    chmod 711 "$work"
    chmod 777 "$work/home"
    binary="$(command -v setpriv)"
    if getent group staff >/dev/null; then
        staff="$(getent group staff | cut -d: -f3)"
        mkdir -m 775 "$work/team"
        chown root:staff "$work/team"
        printf 'abc\n' >"$work/team/g.txt"
        chown root:staff "$work/team/g.txt"
        chmod 664 "$work/team/g.txt"
        save_edit group --reuid=65534 --regid=65534 "--groups=$staff" "$ostrel" "$work/team/g.txt"
        expect "group: the file saves" $?
        seen="$(stat -c '%U:%G %a' "$work/team/g.txt")"
        [ "$(cat "$work/team/g.txt")" = bc ] && [ "$seen" = 'nobody:staff 664' ]
        expect "group: the file is nobody:staff 0664 ($seen)" $?
    else
        skip "group: there is no group staff"
    fi

    if command -v setfacl >/dev/null 2>&1; then
        mkdir -m 777 "$work/open"
        printf 'abc\n' >"$work/open/n.txt"
        chmod 640 "$work/open/n.txt"
        if setfacl -m u:nobody:rw "$work/open/n.txt" 2>/dev/null; then
            save_edit narrowed --reuid=65534 --regid=65534 --clear-groups "$ostrel" "$work/open/n.txt"
            expect "narrowed: the file saves" $?
            seen="$(acl_of "$work/open/n.txt")"
            [ "$(cat "$work/open/n.txt")" = bc ] && [ "$(stat -c '%U:%G' "$work/open/n.txt")" = 'nobody:nogroup' ] &&
                [ "$seen" = 'user::rw- user:nobody:rw- group::--- mask::rw- other::--- ' ]
            expect "narrowed: the list stays, the new group gets nothing ($seen)" $?
        else
            skip "narrowed: this file system keeps no access lists"
        fi
    fi

    if command -v setfattr >/dev/null 2>&1; then
        mkdir -m 777 "$work/own"
        printf 'abc\n' >"$work/own/r.txt"
        chown 65534:65534 "$work/own/r.txt"
        if setfattr -n user.tag -v important "$work/own/r.txt" 2>/dev/null; then
            chmod 444 "$work/own/r.txt"
            start read_only --reuid=65534 --regid=65534 --clear-groups "$ostrel" "$work/own/r.txt"
            wait_bottom '-- READ_MODE --' && settle && keys x && wait_final rows_are 2p 'bc' && settle &&
                run_command w && wait_bottom 'File is read-only. Override? y/n' && keys y &&
                wait_said 'Saved successful' && quit_editor read_only
            expect "read_only: the file saves" $?
            attributes="$(getfattr --absolute-names -d -m - "$work/own/r.txt" 2>/dev/null | grep -v '^#' | tr '\n' ' ')"
            [ "$(cat "$work/own/r.txt")" = bc ] && [ "$(stat -c '%U %a' "$work/own/r.txt")" = 'nobody 444' ] &&
                [ "$attributes" = 'user.tag="important"  ' ]
            expect "read_only: mode 0444 and the attribute stay, no mark of the save ($attributes)" $?
        else
            skip "read_only: this file system keeps no extended attributes"
        fi
    fi
    binary="$ostrel"
fi

# ---- sparse
# sparse_save NAME DIR: a sparse file of 1 GiB in DIR, its last byte
# removed and saved; true when the save said so and the hole stayed. Sets
# $on_disk to the KiB the file then takes.
sparse_save() {
    local name="$1" file="$2/sp.img" saved=1
    truncate -s 1G "$file"
    start "$name" "$file" --mode=hex
    wait_bottom '-- READ_MODE --' && settle && keys G && wait_bottom '1073741823 B' && settle && keys x &&
        wait_bottom '1073741822 B' && settle && run_command w && wait_said 'Saved successful' &&
        [ "$(stat -c %s "$file")" = 1073741823 ] && saved=0
    on_disk="$(du -k "$file" | cut -f1)"
    [ "$saved" = 0 ] && [ "$on_disk" -lt 1024 ]
}
mkdir "$work/data"
sparse_save sparse "$work/data"
expect "sparse: the hole stays a hole ($on_disk KiB on disk)" $?
quit_editor sparse
if small_disk "$work/small" 64m; then
    sparse_save sparse_small "$work/small"
    expect "sparse: on a disk of 64 MiB the file saves ($on_disk KiB on disk)" $?
    quit_editor sparse_small
else
    skip "sparse: no small file system can be mounted here (needs root and tmpfs)"
fi

finish
