#!/usr/bin/env bash
# Builds and starts the settings utility. Without a display it shows the dialog on the headless
# backend, saves a picture of it and of each page under build/pictures, and says where.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
fabrisk_setup
# The utility and the simulated tablet driver (build/release/drivers), not the tests.
fabrisk_build build/release "fabrisk-config wintab32" -DCMAKE_BUILD_TYPE=Release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${FABRISK_DISPLAY:-}" != sdl ]; then
    export FABRISK_DISPLAY=headless
    export FABRISK_CONFIG_PICTURES="${FABRISK_CONFIG_PICTURES:-$PWD/build/pictures}"
    echo "No display: saving pictures of the dialog in $FABRISK_CONFIG_PICTURES"
fi
exec build/release/src/app/fabrisk-config "$@"
