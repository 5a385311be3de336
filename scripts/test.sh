#!/bin/sh
# Installs what is missing, builds and runs every test.
# With --sanitize: the same in build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
# (and the fuzz targets when Clang is installed), where any finding fails its test.
set -eu
cd "$(dirname "$0")/.."
EXCLUDE=""
if [ "${1:-}" = --sanitize ]; then
  export TESSARO_SANITIZE=ON
  export TESSARO_BUILD_DIR="${TESSARO_BUILD_DIR:-build-sanitize}"
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  # Left out: the install tests, which package and install the build (a sanitized build is
  # never shipped), and the benchmarks, whose figures mean nothing there and which run past
  # their time limit under the sanitizers.
  EXCLUDE="-LE install|bench"
fi
./scripts/install-deps.sh
./scripts/build.sh
cd "${TESSARO_BUILD_DIR:-build}"
# shellcheck disable=SC2086 # EXCLUDE is empty or one option with its value
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" $EXCLUDE
