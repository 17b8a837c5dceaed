#!/usr/bin/env bash
# Runs the built `ostrel-bench apply` on small files and compares OUT with a
# plain Python model of the same edits (cache on and off, text and hex mode),
# checks a stash and reload round trip (also read back again and again with
# the cache off), that a damaged stash is refused, records older than the
# file with and without --force, and that a bad edit line ends with status
# 2, names the line and writes no OUT.
#
#   bash apply_tool_test.sh PATH_TO_OSTREL_BINARY
set -uo pipefail
binary="${1:?usage: apply_tool_test.sh PATH_TO_OSTREL_BINARY}"
tool="$(cd "$(dirname "$binary")" && pwd)/bench/ostrel-bench"
[ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
# The models are Python; CTest counts the status 77 as skipped.
command -v python3 >/dev/null 2>&1 || { echo "skip: python3 is not installed"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-apply-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/store"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Random edits over a document of the given length; the model's document
# goes to MODEL. Offsets stay on character starts of UTF-8 text.
make_edits() { # FILE EDITS MODEL SEED COUNT
    python3 - "$@" <<'EOF'
import random, sys
src, edits, model, seed, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
doc = bytearray(open(src, 'rb').read())
rnd = random.Random(seed)
def starts(d):
    return [i for i in range(len(d) + 1) if i == len(d) or (d[i] & 0xC0) != 0x80]
pieces = ["x", "YZ", "\n", "\u00e9", "\u20ac!", "tab\t"]
with open(edits, 'w') as out:
    for _ in range(count):
        s = starts(doc)
        if len(doc) == 0 or rnd.random() < 0.55:
            at = rnd.choice(s)
            data = rnd.choice(pieces).encode()
            out.write("i %d %s\n" % (at, data.hex()))
            doc[at:at] = data
        else:
            i = rnd.randrange(len(s) - 1)
            j = min(len(s) - 1, i + rnd.randint(1, 4))
            out.write("d %d %d\n" % (s[i], s[j] - s[i]))
            del doc[s[i]:s[j]]
open(model, 'wb').write(bytes(doc))
EOF
}

printf 'h\xc3\xa9llo w\xe2\x82\xacrld\nsecond line\nthird\n' > "$work/text.txt"
head -c 300 /dev/urandom > "$work/binary.bin"
: > "$work/empty.txt"

run_case() { # NAME FILE SEED COUNT OPTIONS...
    local name="$1" file="$2" seed="$3" count="$4"
    shift 4
    make_edits "$file" "$work/$name.edits" "$work/$name.model" "$seed" "$count"
    if ! "$tool" apply "$@" "--storage=$work/store" "$file" "$work/$name.edits" "$work/$name.out" \
            > "$work/$name.log" 2>&1; then
        fail "$name: apply failed: $(cat "$work/$name.log")"
        return
    fi
    cmp -s "$work/$name.model" "$work/$name.out" || fail "$name: output differs from the model"
    grep -q '^apply_seconds: ' "$work/$name.log" || fail "$name: no apply_seconds"
    grep -q '^write_seconds: ' "$work/$name.log" || fail "$name: no write_seconds"
    grep -Eq '^window: [0-9a-f]{32}$' "$work/$name.log" || fail "$name: no window id"
}

run_case text_cache_on "$work/text.txt" 1 300 --mode=text --cache=on
run_case text_cache_off "$work/text.txt" 2 150 --mode=text --cache=off
run_case hex_cache_on "$work/binary.bin" 3 300 --mode=hex --cache=on
run_case hex_cache_off "$work/binary.bin" 4 100 --mode=hex --cache=off
run_case empty_file "$work/empty.txt" 5 100 --mode=text
# Nothing of an unstashed window stays in the change store.
[ -z "$(ls -A "$work/store")" ] || fail "unstashed windows left files: $(ls -A "$work/store")"

# Bad lines: status 2, the line named, OUT not written.
bad_case() { # NAME EXPECTED_LINE EDIT_LINES...
    local name="$1" line="$2"
    shift 2
    printf '%s\n' "$@" > "$work/$name.edits"
    rm -f "$work/$name.out"
    "$tool" apply --mode=text "--storage=$work/store" "$work/text.txt" "$work/$name.edits" "$work/$name.out" \
        > "$work/$name.log" 2>&1
    local status=$?
    [ "$status" -eq 2 ] || fail "$name: status $status, expected 2"
    grep -q "$name.edits:$line:" "$work/$name.log" || fail "$name: line $line not named: $(cat "$work/$name.log")"
    [ ! -e "$work/$name.out" ] || fail "$name: OUT was written"
}
bad_case bad_verb 2 "i 0 41" "x 1 2"
bad_case bad_hex 1 "i 0 4"
bad_case past_end_insert 1 "i 41 41"
bad_case past_end_delete 2 "i 0 41" "d 30 12"
bad_case inside_character 1 "i 2 41"
bad_case inside_character_end 1 "d 0 2"
bad_case missing_field 1 "d 3"

# Stash and reload: read --session gives the stashed document back.
make_edits "$work/text.txt" "$work/stash.edits" "$work/stash.model" 7 80
cp "$work/text.txt" "$work/stashed.txt"
touch -d '2 minutes ago' "$work/stashed.txt"
if "$tool" apply --mode=text --cache=on --stash "--storage=$work/store" "$work/stashed.txt" "$work/stash.edits" \
        "$work/stash.out" > "$work/stash.log" 2>&1; then
    id="$(awk '/^window: / {print $2}' "$work/stash.log")"
    "$tool" read --mode=text "--storage=$work/store" "--session=$id" "$work/stashed.txt" "$work/reload.out" \
        > "$work/reload.log" 2>&1 || fail "reload failed: $(cat "$work/reload.log")"
    cmp -s "$work/stash.model" "$work/reload.out" || fail "reloaded document differs from the model"

    # The file changes after the stash: refused without --force.
    touch -d '1 minute' "$work/stashed.txt"
    if "$tool" read --mode=text "--storage=$work/store" "--session=$id" "$work/stashed.txt" "$work/old.out" \
            > "$work/old.log" 2>&1; then
        fail "records older than the file were loaded without --force"
    fi
    grep -q 'modified' "$work/old.log" || fail "no message for records older than the file: $(cat "$work/old.log")"
    "$tool" read --mode=text "--storage=$work/store" "--session=$id" --force "$work/stashed.txt" \
        "$work/forced.out" > "$work/forced.log" 2>&1 || fail "--force did not load: $(cat "$work/forced.log")"
    cmp -s "$work/stash.model" "$work/forced.out" || fail "forced reload differs from the model"
else
    fail "apply --stash failed: $(cat "$work/stash.log")"
fi

# A stash read back with the cache off (a settings file makes it so), any
# number of times, then with the cache on: the stashed document each time.
mkdir -p "$work/resume"
printf 'helloworld' > "$work/resume/doc.txt"
touch -d '2 minutes ago' "$work/resume/doc.txt"
printf 'i 2 58595a\nd 8 1\n' > "$work/resume/edits.txt"
if "$tool" apply --mode=text --cache=on --stash "--storage=$work/store" "$work/resume/doc.txt" \
        "$work/resume/edits.txt" "$work/resume/applied.out" > "$work/resume/apply.log" 2>&1; then
    id="$(awk '/^window: / {print $2}' "$work/resume/apply.log")"
    ! cmp -s "$work/resume/doc.txt" "$work/resume/applied.out" || fail "the resume edits changed nothing"
    resume() { # NAME SETTINGS: reads the session with that settings file (none when empty)
        mkdir -p "$work/resume/$1/.ostrel"
        [ -z "$2" ] || printf '%s' "$2" > "$work/resume/$1/.ostrel/ostrelConfig.json"
        HOME="$work/resume/$1" "$tool" read --mode=text "--storage=$work/store" "--session=$id" \
            "$work/resume/doc.txt" "$work/resume/$1.out" > "$work/resume/$1.log" 2>&1 &&
            cmp -s "$work/resume/applied.out" "$work/resume/$1.out"
    }
    resume cache_off_1 '{}' || fail "first cache-off resume: $(cat "$work/resume/cache_off_1.out")"
    resume cache_off_2 '{}' || fail "second cache-off resume: $(cat "$work/resume/cache_off_2.out")"
    resume cache_on '' || fail "cache-on resume after them: $(cat "$work/resume/cache_on.out")"

    # A damaged record refuses the whole stash: status not 0, the reason
    # named, no half-loaded document.
    record="$work/store/$id/s1-2.oxl"
    cp "$record" "$work/resume/record.saved"
    truncate -s 32 "$record"
    if HOME="$work/resume/cache_on" "$tool" read --mode=text "--storage=$work/store" "--session=$id" \
            "$work/resume/doc.txt" "$work/resume/damaged.out" > "$work/resume/damaged.log" 2>&1; then
        fail "a damaged stash was read: $(cat "$work/resume/damaged.out")"
    fi
    grep -q "Can't load changes for window : $id" "$work/resume/damaged.log" ||
        fail "no message for a damaged stash: $(cat "$work/resume/damaged.log")"
    cp "$work/resume/record.saved" "$record"
else
    fail "apply --stash of the resume case failed: $(cat "$work/resume/apply.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "apply tool: all checks passed"
