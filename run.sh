#!/usr/bin/env bash
# Builds and starts the settings utility.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
fabrisk_setup
fabrisk_build build/release all -DCMAKE_BUILD_TYPE=Release
if [ ! -x build/release/src/app/fabrisk-config ]; then
    echo "fabrisk-config is not built yet: the settings utility does not exist in this tree." >&2
    exit 2
fi
exec build/release/src/app/fabrisk-config "$@"
