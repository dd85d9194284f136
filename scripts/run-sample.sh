#!/usr/bin/env bash
# Installs what is missing, builds, and writes IDs.lua (and Addon.IDs.lua) from the bundled
# sample game folder.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --build-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tamblor sample_game
build/tamblor build/sample/Kestrava IDs.lua
build/tamblor -a1 build/sample/Kestrava Addon.IDs.lua
echo "Wrote IDs.lua and Addon.IDs.lua from the sample game in build/sample/Kestrava with build/tamblor."
