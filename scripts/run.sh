#!/bin/sh
# Installs what is missing, builds and starts Tessaro.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec "${TESSARO_BUILD_DIR:-build}/app/tessaro"
