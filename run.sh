#!/usr/bin/env bash
# Builds and starts the settings utility. Without a display it shows the dialog on the headless
# backend, saves a picture of it and of each page under build/pictures, and says where.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
fabrisk_setup
fabrisk_build build/release all -DCMAKE_BUILD_TYPE=Release
if [ ! -x build/release/src/app/fabrisk-config ]; then
    echo "fabrisk-config is not built yet: the settings utility does not exist in this tree." >&2
    exit 2
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${FABRISK_DISPLAY:-}" != sdl ]; then
    export FABRISK_DISPLAY=headless
    export FABRISK_CONFIG_PICTURES="${FABRISK_CONFIG_PICTURES:-$PWD/build/pictures}"
    echo "No display: saving pictures of the dialog in $FABRISK_CONFIG_PICTURES"
fi
exec build/release/src/app/fabrisk-config "$@"
