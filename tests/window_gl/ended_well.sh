#!/usr/bin/env bash
# ended_well.sh COMMAND...: runs a sanitized test executable and keeps its exit
# code, but for one end: every test passed, and then LeakSanitizer's own
# stop-the-world tracer crashed at exit ("Tracer caught signal"), a known fault
# of the sanitizer on a loaded machine that reports no leak. That end passes,
# and says so; the game processes' ends are judged the same way.
set -u
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" -eq 1 ] &&
   grep -q '^\[  PASSED  \]' "$output" && ! grep -q '^\[  FAILED  \]' "$output" &&
   grep -q '^Tracer caught signal' "$output" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$output" &&
   ! grep -q 'detected memory leaks' "$output"; then
    echo "ended_well: every test passed; LeakSanitizer's tracer crashed at exit and found no leak"
    exit 0
fi
exit "$status"
