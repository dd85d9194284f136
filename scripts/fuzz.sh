#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each of them, side by side, for FUZZ_SECONDS (60 by default) from its committed
# corpus. Fails when any target finds a crash, a leak, a time-out or exhausted memory; the
# input that did it is left in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [target...]   (all targets by default)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(ZipArchive Locate TypesDocument SkillsDocument)

scripts/install-deps.sh clang-14 libclang-rt-14-dev
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTAMBLOR_FUZZ=ON -DTAMBLOR_SANITIZE=ON -DTAMBLOR_TESTS=OFF -DTAMBLOR_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for target in "${targets[@]}"; do
  # New inputs go to a working copy; the committed corpus is only read.
  mkdir -p "$build/corpus/$target"
  flags=(-max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$build/findings/$target-")
  case $target in TypesDocument | SkillsDocument) flags+=(-dict=fuzz/Documents.dict) ;; esac
  "$build/fuzz/fuzz_$target" "${flags[@]}" "$build/corpus/$target" "fuzz/corpus/$target" \
    >"$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -E '^(stat::number_of_executed_units|#[0-9]+.*DONE)' "$build/$target.log" | tr '\n' ' ')"
  else
    failed=1
    echo "fuzz $target: FINDING (see $build/$target.log and $build/findings/)"
    tail -n 60 "$build/$target.log"
  fi
done
exit "$failed"
