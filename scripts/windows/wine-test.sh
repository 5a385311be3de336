#!/bin/sh
# Runs one Windows program under Wine for CTest (the build's cross-compiling emulator). When the
# program is the one that starts a Wine session, the session's services (services.exe,
# explorer.exe, ...) keep its output handles open after it has ended, and CTest, waiting for
# the end of the output, would wait for them until the test's time runs out. The output goes
# through a pipe of its own here, read until the program has ended.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/out"
cat "$dir/out" &
reader=$!
wine "$@" >"$dir/out" 2>&1
code=$?
# What the program wrote is in the pipe already; a moment to read it, then no more waiting.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  kill -0 "$reader" 2>/dev/null || break
  sleep 0.1
done
kill "$reader" 2>/dev/null
exit "$code"
