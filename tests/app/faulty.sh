# The fault library (tests/support/FaultShim.cpp) for end-to-end scripts:
# source it after the harness, with $ostrel set to the editor.
# faulty NAME SETTINGS...: writes $work/NAME, a wrapper that starts the
# editor with the library and the settings (VARIABLE=VALUE) in its
# environment, and prints its path.
shim="$(dirname "$ostrel")/tests/libostrel_fault_shim.so"
[ -f "$shim" ] || { echo "missing $shim"; exit 1; }
faulty() {
    local name="$1"
    shift
    {
        printf '#!/bin/sh\nexec env LD_PRELOAD=%q ASAN_OPTIONS=%q' "$shim" \
            "${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
        printf ' %q' "$@"
        printf ' %q "$@"\n' "$ostrel"
    } >"$work/$name"
    chmod +x "$work/$name"
    echo "$work/$name"
}
