#!/bin/sh
# Configures and builds into build/ (or $TESSARO_BUILD_DIR); arguments name the targets to build
# (all when none). TESSARO_SANITIZE=ON builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# with Clang and the fuzz targets when clang++ is installed; TESSARO_WERROR=ON (CI) makes
# warnings errors, =OFF makes them warnings again, and unset leaves the folder as it was set up, so
# that a plain build after CI's does not rebuild everything.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${TESSARO_BUILD_DIR:-build}"
CONFIG="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
if [ -n "${TESSARO_WERROR:-}" ]; then
  CONFIG="$CONFIG -DTESSARO_WERROR=$TESSARO_WERROR"
fi
if [ "${TESSARO_SANITIZE:-OFF}" = ON ]; then
  CONFIG="$CONFIG -DTESSARO_SANITIZE=ON"
  if command -v clang++ >/dev/null 2>&1; then
    CONFIG="$CONFIG -DCMAKE_CXX_COMPILER=$(command -v clang++) -DTESSARO_FUZZ=ON"
  fi
fi
# shellcheck disable=SC2086 # CONFIG is a list of options
cmake -S . -B "$BUILD_DIR" $CONFIG >/dev/null
if [ $# -eq 0 ]; then
  cmake --build "$BUILD_DIR" -j"$(nproc)"
else
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target "$@"
fi
