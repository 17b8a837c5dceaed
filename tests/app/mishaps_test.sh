#!/usr/bin/env bash
# Ordinary mishaps, one row of the table each: after every one the editor
# is still running, its bottom bar names the cause, and ":w" into another
# file saves every edit made before it (checked with cmp).
#
#   ctrl_c_idle          ctrl+c between commands does nothing at all
#   save_disk_full       the disk fills up while a save writes
#   save_name_taken      a folder named like the save's temporary file
#   save_no_permission   ":w DIR" into a folder the user may not write
#   save_after_delete    ":w" after the file was deleted on disk
#   vanished_redraw      the file deleted on disk, then a redraw
#   vanished_long_save   the file deleted on disk, then a long ":w" elsewhere
#   vanished_search      the file deleted on disk, then a search
#   folder_in_place      a folder put in the file's place on disk
#   unreadable_file      the file made unreadable on disk (chmod 000)
#   shrunk_under_cursor  the file cut short below the cursor on disk
#   replaced_unedited    the file replaced on disk under a window without edits
#   search_read_fails    the file deleted while a search reads it
#   quit_removal_fails   the empty file the run made cannot be removed
#   store_full           the change store's file system fills up
#   store_symlink        the change store's folder becomes a symbolic link
#   deleted_during_save  the file deleted while it is saved
#   cut_during_save      the file cut short while it is saved: the save
#                        says the file changed
#
# Disk-full rows need a small tmpfs (mount, as root); permission rows need
# to run the editor as another user (setpriv, as root). Without them those
# rows are skipped, saying which limit of the machine stops them.
# Usage: bash mishaps_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: mishaps_test.sh PATH_TO_OSTREL_BINARY}"
source "$(dirname "${BASH_SOURCE[0]}")/tmux_harness.sh"
editor="$binary"
# Sanitizer builds are slower; the waits allow for it.
patience=20
# Wide enough for a message with a long path and the system's reason.
width=220

source "$(dirname "${BASH_SOURCE[0]}")/small_disk.sh"
can_mount=false
if [ "$(id -u)" = 0 ] && small_disk "$work/probe" 64k; then
    can_mount=true
fi
can_drop_root=false
if [ "$(id -u)" = 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    can_drop_root=true
fi

# The document every row edits: 200 lines "    line N text".
base="$work/base.txt"
for i in $(seq 1 200); do printf '    line %d text\n' "$i"; done >"$base"

running() { [ ! -f "$work/$1.status" ]; }
# A key typed while a message of an input line is shown ends it: wait
# until such a message is gone. (The cause of a failed command stays in the
# bar and takes keys.)
line_message_gone() {
    ! bottom | grep -qE 'Saved successful|Fail, source file deleted|No permissions to write|Not enough disk space'
}
settled() { poll line_message_gone; }
# back_to_read: Esc, then a wait until the editor is back in read mode
# (the help row lists the read mode's keys). The keys typed while an
# input line's command runs are dropped with it: the next key goes only
# once the line has closed.
read_mode_help() { screen | tail -n 2 | head -n 1 | grep -qF '(:) ACTION MODE'; }
back_to_read() { keys Escape && poll read_mode_help && settled; }
in_read_mode() { wait_bottom '-- READ_MODE --'; }
# The edit every row makes first: "EDIT" at the start of line 1.
edit() {
    keys i
    wait_for '-- WRITE_MODE --' || return 1
    keys -l EDIT
    wait_for 'EDIT' || return 1
    keys Escape
    wait_for '-- READ_MODE --'
}
expected_of() { { printf 'EDIT'; cat "$1"; } >"$2"; }

# check NAME CAUSE EXPECTED: the editor runs, the bar names the cause (a
# fixed text; empty: the bar must not speak of a failure), and ":w" saves
# the document, which must equal EXPECTED.
check() {
    local name="$1" cause="$2" expected="$3"
    sleep 0.3
    running "$name"
    expect "$name: the editor is still running" $?
    if [ -n "$cause" ]; then
        wait_bottom "$cause"
        expect "$name: the bottom bar says \"$cause\"" $?
    fi
    ! screen | grep -qE 'std::exception|Unknown problem occured'
    expect "$name: no message without its cause" $?
    back_to_read
    mkdir -p "$work/out"
    rm -f "$work/out/$name.txt"
    save_to "$work/out/$name.txt" && cmp -s "$work/out/$name.txt" "$expected"
    expect "$name: :w into another file saves every edit" $?
}

# quits NAME: ctrl+x, y ends the run with status 0.
quits() {
    back_to_read
    quit_editor "$1"
    expect "$1: the run ends normally afterwards" $?
}

# Runs the editor as another user, from a folder that user may use.
as_nobody() {
    local name="$1"
    shift
    chmod 755 "$work" "$work/home"
    binary="$work/as_nobody.sh"
    printf '#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups %q "$@"\n' "$editor" >"$binary"
    chmod 755 "$binary"
    start "$name" "$@"
    binary="$editor"
}

# Settings that make long work slow: pieces of 1 KiB (the cache is off
# with a settings file; the change store goes to the given folder).
slow_settings() {
    mkdir -p "$work/home/.ostrel" "$1"
    printf '{"relax": "1KB", "storage": "%s/"}\n' "$1" >"$work/home/.ostrel/ostrelConfig.json"
}
no_settings() { rm -f "$work/home/.ostrel/ostrelConfig.json"; }
# 32 MiB of lines, or as many MiB as asked. (yes ends on SIGPIPE once head
# has enough.)
big_lines() { { yes 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz' || true; } | head -c $((${1:-32} * 1024 * 1024)); }

# before_work NAME, then start_work PROMPT TEXT (the input line that starts
# long work), then
# while_working NAME TEXT ACTION...: the editor runs in short slices, held
# (SIGSTOP) between them, until the bar shows TEXT (the work in progress)
# while it is held; then the action runs and the editor goes on. False, with
# a failure, when the work was never seen in progress. Every look is made
# with the editor held, once what it wrote has reached the screen: on a
# busy machine the screen (and any look at the processes) can lag the
# editor by longer than the work lasts. The patience counts the time the
# editor was let run, not the time it was held for the looks: on a starved
# machine the looks take most of the time.
before_work() { working_pid="$(editor_pid "$1")"; }
# start_work PROMPT TEXT: the line typed and shown, Enter sent once the
# editor waits for it, then a wait until the editor has read it and works:
# the editor drops the keys it has not read yet when it goes on after being
# held (SIGCONT), so an Enter still unread at the first hold would be lost.
start_work() {
    keys "$1"
    wait_bottom "$1" || return 1
    keys -l "$2"
    wait_bottom "$1$2" && poll idle "$working_pid" || return 1
    keys Enter
    poll busy "$working_pid"
}
while_working() {
    local name="$1" text="$2" ran=0 resumed
    shift 2
    while :; do
        kill -STOP "$working_pid"
        wait_drained
        bottom_shows "$text" && break
        resumed="$(now_us)"
        kill -CONT "$working_pid"
        if ((ran >= patience * 1000000)); then
            fail "$name: the work was never seen in progress"
            return 1
        fi
        sleep 0.05
        ran=$((ran + $(now_us) - resumed))
    done
    "$@"
    kill -CONT "$working_pid"
}

# ---- ctrl_c_idle: ctrl+c between commands is ignored: no "Interrupted",
# no command cut short later, nothing left pending.
row=ctrl_c_idle
cp "$base" "$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
saw_interrupted=false
look() {
    if screen | grep -qF 'Interrupted'; then saw_interrupted=true; fi
}
ctrl_c() { keys C-c; sleep 0.2; look; }
keys w && ctrl_c && keys C-d && sleep 0.2 && look
keys C-u && line_command / 'line 3' && wait_for '-- SEARCH' && keys Escape && in_read_mode && ctrl_c && keys C-d && look
keys C-u && keys w && ctrl_c && line_command : 5 && in_read_mode && look
keys '$' && ctrl_c && keys 0 && sleep 0.3 && look
in_read_mode
! $saw_interrupted
expect "$row: no command was interrupted" $?
at_line_start() { [ "$(cursor_col)" = 0 ]; }
wait_final at_line_start
expect "$row: '0' after '\$' and ctrl+c went to the line start" $?
expected_of "$base" "$work/$row.expected"
check $row "" "$work/$row.expected"
quits $row

# ---- save_disk_full: the disk fills up while the save is asked whether to
# overwrite; the write then fails with the system's reason, the target and
# the document stay, no temporary file is left.
row=save_disk_full
if $can_mount && small_disk "$work/full" 2m; then
    cp "$base" "$work/$row.txt"
    printf 'old content\n' >"$work/full/target.txt"
    start $row $row.txt
    wait_for '-- READ_MODE --' && edit
    line_command : "w $work/full/target.txt" && wait_for 'File already exist. Override? y/n'
    dd if=/dev/zero of="$work/full/filler" bs=64k 2>/dev/null
    keys y
    expected_of "$base" "$work/$row.expected"
    check $row "No space left on device" "$work/$row.expected"
    [ "$(cat "$work/full/target.txt")" = 'old content' ] && ! ls -a "$work/full" | grep -q '\.oxl$' &&
        cmp -s "$work/$row.txt" "$base"
    expect "$row: target and document untouched, no temporary file left" $?
    quits $row
else
    skip "$row: no small file system can be mounted here (needs root and tmpfs)"
fi

# ---- save_name_taken: a folder holds the save's temporary name; the save
# takes another name and leaves the folder alone.
row=save_name_taken
cp "$base" "$work/$row.txt"
mkdir "$work/.$row.txt.oxl"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
line_command : w && wait_said 'Saved successful'
expect "$row: the save succeeds" $?
expected_of "$base" "$work/$row.expected"
cmp -s "$work/$row.txt" "$work/$row.expected" && [ -d "$work/.$row.txt.oxl" ]
expect "$row: the file is saved, the folder is still there" $?
check $row "" "$work/$row.expected"
quits $row

# ---- save_no_permission: ":w DIR" into a folder the user may not write
# (its parent is writable): refused before anything is written.
row=save_no_permission
if $can_drop_root; then
    mkdir -p "$work/shared/locked"
    chmod 777 "$work/shared"
    chmod 755 "$work/shared/locked"
    cp "$base" "$work/shared/$row.txt"
    chmod 666 "$work/shared/$row.txt"
    as_nobody $row "$work/shared/$row.txt"
    wait_for '-- READ_MODE --' && edit
    line_command : "w $work/shared/locked"
    wait_said 'No permissions to write to that folder...'
    expect "$row: the folder itself is checked" $?
    [ ! -e "$work/shared/locked/$row.txt" ]
    expect "$row: nothing written into it" $?
    expected_of "$base" "$work/$row.expected"
    chmod 777 "$work/out" 2>/dev/null || { mkdir -p "$work/out" && chmod 777 "$work/out"; }
    check $row "" "$work/$row.expected"
    quits $row
else
    skip "$row: the editor cannot run as another user here (needs root and setpriv)"
fi

# ---- save_after_delete: ":w" after the file was deleted on disk.
row=save_after_delete
cp "$base" "$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
rm "$work/$row.txt"
line_command : w
# The first message shows for two seconds only; the second stays.
deletion_named() {
    said 'Fail, source file deleted during saving...' || bottom_shows "File $work/$row.txt is not available anymore"
}
poll deletion_named
expect "$row: the save names the deleted file" $?
expected_of "$base" "$work/$row.expected"
check $row "" "$work/$row.expected"
[ ! -e "$work/$row.txt" ]
expect "$row: the deleted file is not made again" $?
quits $row

# ---- vanished_long_save: the file deleted, then ":w" elsewhere straight
# away, long enough for the progress to be drawn (the first redraw since the
# file went): the whole document is saved all the same.
row=vanished_long_save
slow_settings "$work/store_long_save"
big_lines 32 >"$work/$row.txt"
expected_of "$work/$row.txt" "$work/$row.expected"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
rm "$work/$row.txt"
mkdir -p "$work/out"
line_command : "w $work/out/$row.long" && wait_said 'Saved successful' && cmp -s "$work/out/$row.long" "$work/$row.expected"
expect "$row: the first :w elsewhere saves every edit" $?
check $row "" "$work/$row.expected"
quits $row
no_settings

# ---- vanished_redraw: the file deleted, then a key that redraws; the last
# frame and the edits stay.
row=vanished_redraw
cp "$base" "$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
rm "$work/$row.txt"
keys C-d
wait_bottom 'is not available anymore'
expect "$row: the bar says the file is gone" $?
screen | grep -qF 'EDIT    line 1 text'
expect "$row: the last frame stays" $?
keys Down
sleep 0.3
running $row
expect "$row: further redraws keep running" $?
expected_of "$base" "$work/$row.expected"
check $row "" "$work/$row.expected"
quits $row

# ---- vanished_search: the file deleted, then a search; the search says
# so, nothing makes the file again and the document stays.
row=vanished_search
cp "$base" "$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
rm "$work/$row.txt"
line_command / line
# The window's own notice that the file is gone follows the search's word.
wait_said "File : $work/$row.txt is not available anymore" &&
    wait_bottom "File $work/$row.txt is not available anymore..."
expect "$row: the search says the file is gone" $?
[ ! -e "$work/$row.txt" ] && screen | grep -qF 'EDIT    line 1 text'
expect "$row: the file is not made again, the document stays" $?
expected_of "$base" "$work/$row.expected"
check $row "" "$work/$row.expected"
quits $row

# ---- folder_in_place: a folder takes the file's name; the window keeps
# the file it has open.
row=folder_in_place
cp "$base" "$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
rm "$work/$row.txt"
mkdir "$work/$row.txt"
keys C-d
wait_bottom "File $work/$row.txt is not available anymore"
expect "$row: the bar says the file is gone" $?
expected_of "$base" "$work/$row.expected"
check $row "" "$work/$row.expected"
quits $row

# ---- unreadable_file: the file loses every permission while another user
# edits it; the file the run opened is still read.
row=unreadable_file
if $can_drop_root; then
    mkdir -p "$work/shared"
    chmod 777 "$work/shared"
    cp "$base" "$work/shared/$row.txt"
    chmod 666 "$work/shared/$row.txt"
    as_nobody $row "$work/shared/$row.txt"
    wait_for '-- READ_MODE --' && edit
    chmod 000 "$work/shared/$row.txt"
    expected_of "$base" "$work/$row.expected"
    chmod 777 "$work/out" 2>/dev/null || { mkdir -p "$work/out" && chmod 777 "$work/out"; }
    check $row "" "$work/$row.expected"
    quits $row
else
    skip "$row: the editor cannot run as another user here (needs root and setpriv)"
fi

# ---- shrunk_under_cursor: a 4 MB file cut to 2 MB while the cursor is at
# its end; without a key the window takes the shorter file in and the
# cursor goes to the last character left.
row=shrunk_under_cursor
big_lines | head -c $((4 * 1024 * 1024)) >"$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
keys G
wait_bottom "$((4 * 1024 * 1024 + 4 - 1)) B"
truncate -s 2000000 "$work/$row.txt"
# The document is "EDIT" and the 2,000,000 bytes left.
wait_said 'File was modified!' && wait_bottom "$((2000000 + 4 - 1)) B"
expect "$row: the cursor goes to the last character of the shorter file" $?
head -c 2000000 "$work/$row.txt" | tail -n 1 >"$work/$row.last"
cursor_row_is_last() { [ "$(row "$(($(cursor | cut -d' ' -f1) + 1))" | sed 's/ *$//')" = "$(cat "$work/$row.last")" ]; }
wait_final cursor_row_is_last
expect "$row: the cursor's row shows the file's last line" $?
keys Up
wait_bottom "$((2000000 + 4 - 1 - 66)) B"
expect "$row: Up goes to the line before it" $?
expected_of "$work/$row.txt" "$work/$row.expected"
check $row "" "$work/$row.expected"
quits $row

# ---- replaced_unedited: another run saves the file (a new file renamed
# over it) while this window, without edits, has its cursor on line 2; the
# window shows the new file without a key, and the edit typed then lands
# where the screen shows it.
row=replaced_unedited
cp "$base" "$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --'
keys Down
wait_cursor "2 4"
{ printf 'AAA'; cat "$base"; } >"$work/.$row.txt.new"
mv "$work/.$row.txt.new" "$work/$row.txt"
wait_said 'File was modified!' && wait_rows 2p 'AAA    line 1 text'
expect "$row: the window shows the new file before the edit" $?
keys i
wait_bottom '-- WRITE_MODE --'
at="$(cursor)"
keys -l BBB
wait_for BBB
line="$(row "$((${at% *} + 1))")"
[ "${line:${at#* }:3}" = BBB ]
expect "$row: the edit lands at the cursor" $?
back_to_read
line_command : w && wait_said 'Saved successful'
[ "$(sed -n "${at% *}p" "$work/$row.txt")" = "$(row "$((${at% *} + 1))" | sed 's/ *$//')" ] &&
    head -n 1 "$work/$row.txt" | grep -q '^AAA'
expect "$row: the saved file holds both edits as the screen shows them" $?
cp "$work/$row.txt" "$work/$row.expected"
check $row "" "$work/$row.expected"
quits $row

# ---- search_read_fails: the file deleted while a search reads it; the
# search stops with a message, the editor stays.
row=search_read_fails
slow_settings "$work/store_search"
# 256 MiB: the search over 32 MiB ended within half a second, too soon to be
# caught in progress on two busy cores.
{ cat "$base"; big_lines 256; } >"$work/$row.txt"
expected_of "$work/$row.txt" "$work/$row.expected"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
# A pattern without a text every hit must hold is matched at every
# position: the search lasts long enough to be caught in progress.
before_work $row
start_work / '[z]{1,8}[q]'
while_working $row 'Searching' rm "$work/$row.txt"
search_over() { ! bottom_shows 'Searching'; }
patience=120 poll search_over
expect "$row: the search stops" $?
check $row "" "$work/$row.expected"
quits $row
no_settings

# ---- quit_removal_fails: the run created the file; its folder cannot be
# written any more when the quit would remove it.
row=quit_removal_fails
if $can_drop_root; then
    mkdir -p "$work/created"
    chmod 777 "$work/created"
    as_nobody $row "$work/created/new.txt"
    wait_for '-- READ_MODE --'
    chmod 555 "$work/created"
    keys C-x
    wait_for 'Quit: y/n' && keys y
    wait_bottom 'Could not delete file'
    expect "$row: the bar says the file could not be removed" $?
    : >"$work/$row.expected"
    check $row "" "$work/$row.expected"
    chmod 777 "$work/created"
    quits $row
    [ ! -e "$work/created/new.txt" ]
    expect "$row: a later quit removes it" $?
else
    skip "$row: the editor cannot run as another user here (needs root and setpriv)"
fi

# ---- store_full (cache off): the change store's file system fills up
# while typing; what was typed before stays. The key goes to a line of its
# own, whose run needs room (typing at the end of a run can still grow it in
# the room its file has).
row=store_full
if $can_mount && small_disk "$work/store_small" 1m; then
    mkdir -p "$work/home/.ostrel"
    printf '{"storage": "%s/"}\n' "$work/store_small" >"$work/home/.ostrel/ostrelConfig.json"
    cp "$base" "$work/$row.txt"
    start $row $row.txt
    wait_for '-- READ_MODE --' && edit
    dd if=/dev/zero of="$work/store_small/filler" bs=4k 2>/dev/null
    keys Down i
    wait_for '-- WRITE_MODE --'
    keys -l X
    wait_bottom 'Could not write change file'
    expect "$row: the bar names the change file" $?
    bottom | grep -qF 'No space left on device'
    expect "$row: and the system's reason" $?
    rm -f "$work/store_small/filler"
    expected_of "$base" "$work/$row.expected"
    check $row "" "$work/$row.expected"
    quits $row
    rm -f "$work/home/.ostrel/ostrelConfig.json"
else
    skip "$row: no small file system can be mounted here (needs root and tmpfs)"
fi

# ---- store_symlink (cache off): the window's folder of the change store
# is replaced by a symbolic link; writing edits there is refused, while the
# edits typed before are still read from the folder the window holds, so
# ":w" elsewhere saves every one of them with the link in place.
row=store_symlink
mkdir -p "$work/store_link" "$work/home/.ostrel"
printf '{"storage": "%s/"}\n' "$work/store_link" >"$work/home/.ostrel/ostrelConfig.json"
cp "$base" "$work/$row.txt"
start $row $row.txt
wait_for '-- READ_MODE --' && edit
folder="$(ls "$work/store_link" | head -n 1)"
if [ -n "$folder" ] && [ -d "$work/store_link/$folder" ]; then
    mv "$work/store_link/$folder" "$work/store_link/$folder.real"
    ln -s "$folder.real" "$work/store_link/$folder"
    keys i
    wait_for '-- WRITE_MODE --'
    keys -l X
    wait_bottom 'Refusing change store directory'
    expect "$row: the bar says the folder is refused" $?
    keys Escape
    expected_of "$base" "$work/$row.expected"
    check $row "" "$work/$row.expected"
    rm "$work/store_link/$folder"
    mv "$work/store_link/$folder.real" "$work/store_link/$folder"
else
    fail "$row: the change store holds no window folder after an edit"
fi
quits $row
rm -f "$work/home/.ostrel/ostrelConfig.json"

# ---- deleted_during_save / cut_during_save: a save in pieces of 1 KiB is
# held once it shows its progress, the file is deleted or cut short, and
# the save goes on. The save copies the file inside the system, which is
# quick: both files have 256 MiB so that the save is caught running.
during_save() {
    local row="$1" cause="$3" mib="$4"
    slow_settings "$work/store_save"
    big_lines "$mib" >"$work/$row.txt"
    start $row $row.txt
    wait_for '-- READ_MODE --' && edit
    before_work $row
    start_work : w
    case "$2" in
    delete) while_working $row 'Saving to current file' rm "$work/$row.txt" ;;
    cut) while_working $row 'Saving to current file' truncate -s 0 "$work/$row.txt" ;;
    esac
    wait_said "$cause"
    expect "$row: the bar says \"$cause\"" $?
    ! ls -a "$work" | grep -q "^\.$row\..*oxl$"
    expect "$row: no temporary file is left" $?
    no_settings
}

row=deleted_during_save
big_lines 256 >"$work/$row.copy"
expected_of "$work/$row.copy" "$work/$row.expected"
during_save $row delete 'Fail, source file deleted during saving...' 256
check $row "" "$work/$row.expected"
quits $row

row=cut_during_save
during_save $row cut 'Fail, file changed during saving...' 256
[ ! -s "$work/$row.txt" ]
expect "$row: the cut file is not replaced by the save" $?
# Only the edit is left of the document once the file is empty.
printf 'EDIT' >"$work/$row.expected"
check $row "" "$work/$row.expected"
quits $row

finish
