#!/usr/bin/env bash
# Runs the terminal tests that draw text (the wrapper's print, the main
# window's rows, the rows scrolled, the exit box) under valgrind's
# memcheck: no drawing may read or write outside the text it is given. The terminal library is not
# built with the sanitizers, so only valgrind sees a read past a run's end
# inside it.
# Usage: bash terminal_output_memcheck_test.sh PATH_TO_OSTREL_BINARY
set -u
binary="${1:?usage: terminal_output_memcheck_test.sh PATH_TO_OSTREL_BINARY}"
tests="$(cd "$(dirname "$binary")" && pwd)/tests/test_screen"
[ -x "$tests" ] || { echo "missing $tests" >&2; exit 1; }
command -v valgrind >/dev/null 2>&1 || { echo "skip: valgrind is not installed"; exit 0; }
if nm "$tests" 2>/dev/null | grep -q '__asan_init\|__tsan_init'; then
    echo "skip: valgrind cannot run a sanitizer build"
    exit 0
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
filter='*NCursesWrapperTest*:*NCursesMainWindowDecoratorTest*:*NCursesExitWindowDecoratorTest*:*ScreenScrollTest*'
valgrind --leak-check=no --log-file="$log" "$tests" --gtest_filter="$filter" >/dev/null 2>&1
status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the tests failed under valgrind (status $status)"
    exit 1
fi
# One block per error, blank-line separated; only the terminal library's
# accesses count (valgrind also reports the vector reads of the C library's
# own string compares, which are no fault).
bad="$(awk 'BEGIN { RS = "==[0-9]+== \n" } /Invalid (read|write)/ && /libncursesw/' "$log")"
if [ -n "$bad" ]; then
    echo "FAIL: the terminal library touched memory outside the text it was given:"
    head -40 <<<"$bad"
    exit 1
fi
echo "ok: the drawing tests touch only their own memory under valgrind"
