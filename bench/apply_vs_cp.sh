#!/usr/bin/env bash
# Applies 10,000 random inserts and deletes to a generated 2 GiB file through
# the orchestrator (ostrel-bench apply) and copies the file with cp, side by
# side, and reports times, their ratio and the peak memory of both.
# Goals: the edits apply in under 1 second in total, the whole apply takes at
# most 1.5 times cp, peak RSS under 128 MiB.
#
#   bench/apply_vs_cp.sh [BUILD_DIR] [SIZE_MIB] [EDITS] [CACHE on|off]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
size_mib="${2:-2048}"
edit_count="${3:-10000}"
cache="${4:-on}"
tool="$build/bench/ostrel-bench"
[ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-apply-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Settings from a private HOME, so the defaults apply (1 MiB chunks).
export HOME="$work/home"
mkdir -p "$HOME" "$work/store"

file="$work/input.log"
echo "generating ${size_mib} MiB ..." >&2
{ yes '2024-05-01T12:00:00.000Z INFO  [worker-17] request handled in 12 ms, status=200, bytes=5120' || true; } \
    | head -c "$((size_mib * 1024 * 1024))" > "$file"
size="$(stat -c %s "$file")"

# Random edits over the current length: offsets of the document as it is
# after the edits before. ASCII only, so every offset is a character start.
python3 "$root/bench/random_edits.py" "$size" "$edit_count" "$work/edits" "$work/expected_length"

# Warm the page cache so that both runs read from memory alike.
cat "$file" > /dev/null

# Runs a command under /usr/bin/time -v; prints "seconds rss_kib".
measure() {
    local log="$work/time.log"
    /usr/bin/time -v "$@" > "$work/stdout.log" 2> "$log"
    local elapsed rss
    elapsed="$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")"
    rss="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")"
    elapsed="$(echo "$elapsed" | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')"
    echo "$elapsed $rss"
}

# The machine may be busy: the best of three runs of each counts (the
# tool's own phase times are those of its best run).
cp_s=""; ap_s=""
for _ in 1 2 3; do
    read -r s r < <(measure cp "$file" "$work/out")
    rm -f "$work/out"
    if [ -z "$cp_s" ] || awk -v a="$s" -v b="$cp_s" 'BEGIN { exit !(a < b) }'; then cp_s="$s"; cp_rss="$r"; fi
done
for _ in 1 2 3; do
    rm -f "$work/out"
    read -r s r < <(measure "$tool" apply "--cache=$cache" "--storage=$work/store" "$file" "$work/edits" "$work/out")
    if [ -z "$ap_s" ] || awk -v a="$s" -v b="$ap_s" 'BEGIN { exit !(a < b) }'; then
        ap_s="$s"; ap_rss="$r"
        apply_seconds="$(awk -F': ' '/^apply_seconds/ {print $2}' "$work/stdout.log")"
        write_seconds="$(awk -F': ' '/^write_seconds/ {print $2}' "$work/stdout.log")"
        out_length="$(stat -c %s "$work/out")"
    fi
done

echo "file_bytes: $size"
echo "edits: $edit_count"
echo "cache: $cache"
echo "cp_seconds: $cp_s"
echo "cp_peak_rss_kib: $cp_rss"
echo "apply_edits_seconds: $apply_seconds"
echo "apply_write_seconds: $write_seconds"
echo "apply_seconds_wall: $ap_s"
echo "apply_peak_rss_kib: $ap_rss"
echo "apply_to_cp_ratio: $(awk -v a="$ap_s" -v b="$cp_s" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }')"
echo "output_length_as_expected: $([ "$out_length" = "$(cat "$work/expected_length")" ] && echo yes || echo no)"
