#!/bin/sh
# Builds the benchmarks when needed and prints their table.
#   bench/run.sh            the full run (several minutes)
#   bench/run.sh --quick    tiny sizes, only to check that everything runs
# Further arguments go to tessaro_bench (e.g. --only 4,5). BUILD_DIR picks the build folder.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-"$ROOT/build-bench"}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target tessaro_bench -j2 >/dev/null
exec "$BUILD_DIR/bench/tessaro_bench" "$@"
