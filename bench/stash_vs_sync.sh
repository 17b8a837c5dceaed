#!/usr/bin/env bash
# Stashes a window of many scattered edits (ostrel-bench apply --stash) and
# writes the same files with cp and one sync, side by side, and reports
# times and their ratio: the first stash of the window, and a stash again
# over it after FURTHER more scattered edits (the session loaded, the edits
# applied, then stashed), which keeps the records whose bytes did not
# change and removes the others of the first.
# Goals: 20,000 scattered edits on a 10 MiB file stashed within 2 times the
# time of writing the same files and one sync; the stash again after 100
# further edits within 2 times the first stash.
#
#   bench/stash_vs_sync.sh [BUILD_DIR] [SIZE_MIB] [EDITS] [FURTHER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
size_mib="${2:-10}"
edit_count="${3:-20000}"
further_count="${4:-100}"
tool="$build/bench/ostrel-bench"
[ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-stash-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Settings from a private HOME, so the defaults apply.
export HOME="$work/home"
mkdir -p "$HOME" "$work/store"

file="$work/input.log"
{ yes '2024-05-01T12:00:00.000Z INFO  [worker-17] request handled in 12 ms, status=200, bytes=5120' || true; } \
    | head -c "$((size_mib * 1024 * 1024))" > "$file"
touch -d '2 minutes ago' "$file"
python3 "$root/bench/random_edits.py" "$(stat -c %s "$file")" "$edit_count" "$work/edits" "$work/length"
python3 "$root/bench/random_edits.py" "$(cat "$work/length")" "$further_count" "$work/further"
# The document that the stash again must give: every edit applied in one go.
cat "$work/edits" "$work/further" > "$work/all_edits"
mkdir -p "$work/expected_store"
"$tool" apply --cache=on "--storage=$work/expected_store" "$file" "$work/all_edits" "$work/expected.out" > /dev/null

seconds() { awk -F': ' -v key="$1" '$1 == key { print $2 }' "$2"; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }

# The machine may be busy: the best of three runs of each counts.
first=""; again=""; copy=""
for _ in 1 2 3; do
    rm -rf "$work/store" "$work/copy"
    mkdir -p "$work/store"
    sync
    "$tool" apply --cache=on --stash "--storage=$work/store" "$file" "$work/edits" "$work/out" > "$work/first.log"
    s="$(seconds stash_seconds "$work/first.log")"
    if smaller "$s" "$first"; then first="$s"; fi
    id="$(seconds window "$work/first.log")"
    files="$(find "$work/store/$id" -type f | wc -l)"
    bytes="$(du -sb "$work/store/$id" | cut -f1)"

    "$tool" apply --cache=on --stash "--storage=$work/store" "--session=$id" "$file" "$work/further" \
        "$work/again.out" > "$work/again.log"
    s="$(seconds stash_seconds "$work/again.log")"
    if smaller "$s" "$again"; then again="$s"; fi
    cmp -s "$work/expected.out" "$work/again.out" || { echo "the stash again gave another document" >&2; exit 1; }
    "$tool" read "--storage=$work/store" "--session=$id" "$file" "$work/reread.out" > /dev/null
    cmp -s "$work/expected.out" "$work/reread.out" || { echo "the stash again loads as another document" >&2; exit 1; }

    # The same files written afresh, then one sync.
    sync
    started=$(date +%s%N)
    cp -r "$work/store/$id" "$work/copy"
    sync
    s="$(awk -v n="$(($(date +%s%N) - started))" 'BEGIN { printf "%.6f", n / 1e9 }')"
    if smaller "$s" "$copy"; then copy="$s"; fi
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
echo "file_bytes: $(stat -c %s "$file")"
echo "edits: $edit_count"
echo "further_edits: $further_count"
echo "stash_files: $files"
echo "stash_bytes: $bytes"
echo "cp_and_sync_seconds: $copy"
echo "first_stash_seconds: $first"
echo "stash_again_seconds: $again"
echo "first_stash_to_cp_and_sync_ratio: $(ratio "$first" "$copy")"
echo "stash_again_to_cp_and_sync_ratio: $(ratio "$again" "$copy")"
echo "stash_again_to_first_stash_ratio: $(ratio "$again" "$first")"
