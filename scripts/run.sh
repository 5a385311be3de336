#!/bin/sh
# Installs what is missing, builds and starts Tessaro. Only the application is built: the tests and
# benchmarks are ./scripts/test.sh's.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh tessaro
exec "${TESSARO_BUILD_DIR:-build}/app/tessaro"
