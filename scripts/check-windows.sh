#!/usr/bin/env bash
# Compiles the Windows platform layer and every source that does not include a third-party
# header with the mingw-w64 cross compiler (syntax and types only), so that the Windows build
# cannot silently rot on a Linux-only CI.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh g++-mingw-w64-x86-64-posix
sources=()
for source in src/*.cpp; do
  case $source in
    src/Platform-posix.cpp) ;;                                  # the other platform
    *) grep -q -E '#include <(libxml|zlib)' "$source" || sources+=("$source") ;;
  esac
done
x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion \
  -Wno-sign-conversion -Werror -DTAMBLOR_VERSION='"0"' -Isrc "${sources[@]}"
echo "Windows sources compile: ${sources[*]}"
