#!/usr/bin/env bash
# Reads a generated 2 GiB file through the orchestrator (ostrel-bench read)
# and copies it with cp, side by side, and reports times, their ratio and the
# peak memory of both. Goal: read at most 1.3 times cp, peak RSS under 64 MiB.
#
#   bench/read_vs_cp.sh [BUILD_DIR] [SIZE_MIB]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
size_mib="${2:-2048}"
tool="$build/bench/ostrel-bench"
[ -x "$tool" ] || { echo "missing $tool (build first)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-read-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Settings from a private HOME, so the defaults apply (1 MiB chunks).
export HOME="$work/home"
mkdir -p "$HOME"

file="$work/input.log"
echo "generating ${size_mib} MiB ..." >&2
# (yes ends on SIGPIPE once head has enough: not a failure here)
{ yes '2024-05-01T12:00:00.000Z INFO  [worker-17] request handled in 12 ms, status=200, bytes=5120, zażółć' || true; } \
    | head -c "$((size_mib * 1024 * 1024))" > "$file"

# Warm the page cache so that both runs read from memory alike.
cat "$file" > /dev/null

# Runs a command under /usr/bin/time -v; prints "seconds rss_kib".
measure() {
    local log="$work/time.log"
    /usr/bin/time -v "$@" > "$work/stdout.log" 2> "$log"
    local elapsed rss
    elapsed="$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")"
    rss="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")"
    # h:mm:ss or m:ss.ss to seconds
    elapsed="$(echo "$elapsed" | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')"
    echo "$elapsed $rss"
}

best() { # best of three runs: "seconds rss"
    local best_s="" best_r="" s r
    for _ in 1 2 3; do
        read -r s r < <(measure "$@")
        rm -f "$work/out"
        if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
            best_s="$s"; best_r="$r"
        fi
    done
    echo "$best_s $best_r"
}

read -r cp_s cp_rss < <(best cp "$file" "$work/out")
read -r rd_s rd_rss < <(best "$tool" read "$file" "$work/out")

# The copy must be exact.
"$tool" read "$file" "$work/out" > "$work/stdout.log"
cmp -s "$file" "$work/out" && identical=yes || identical=no
tool_seconds="$(awk -F': ' '/read_seconds/ {print $2}' "$work/stdout.log")"

echo "file_bytes: $(stat -c %s "$file")"
echo "cp_seconds: $cp_s"
echo "cp_peak_rss_kib: $cp_rss"
echo "read_seconds_wall: $rd_s"
echo "read_seconds_reported: $tool_seconds"
echo "read_peak_rss_kib: $rd_rss"
echo "read_to_cp_ratio: $(awk -v a="$rd_s" -v b="$cp_s" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }')"
echo "output_identical: $identical"
