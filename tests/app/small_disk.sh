# Small file systems for the end-to-end scripts that fill a disk: a tmpfs
# of a given size mounted at a directory (mounting needs root), unmounted
# when the script ends, after its editors, which may hold it busy. Source it
# after tmux_harness.sh; a script that needs an EXIT trap of its own calls
# end_servers and unmount_disks in it, in that order.

mounts=()

# small_disk DIR SIZE [OPTIONS]: a tmpfs of SIZE (with the mount OPTIONS) at
# DIR, made when missing; false when none can be mounted here.
small_disk() {
    mkdir -p "$1" && mount -t tmpfs -o "size=$2${3:+,$3}" tmpfs "$1" 2>/dev/null || return 1
    mounts+=("$1")
}

# unmount_disks: every disk small_disk mounted goes, lazily when it is
# still busy.
unmount_disks() {
    local m
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
    return 0
}

trap 'end_servers; unmount_disks; rm -rf "$work"' EXIT
