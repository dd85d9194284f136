#!/usr/bin/env bash
# Formats the C++ files of the repository (those git tracks) with clang-format-14 and the
# repository's .clang-format. Options go to clang-format in place of -i: .ci/run checks with
# `scripts/format.sh --dry-run -Werror`.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then set -- -i; fi
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format-14 "$@"
