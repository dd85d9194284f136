#!/usr/bin/env bash
# ThreadSanitizer over everything that starts threads: the tests of the side thread, of the
# searches that share their reads on two threads, of the document stage and of the runs of the
# executable, then the executable itself over generated game folders with each thread plan (one
# CPU gives the one-thread plan, two the two-thread plan), with and without -a1. Fails on the
# first race the sanitizer reports, or on a run that ends otherwise than in one of the tool's
# outcomes.
# Usage: scripts/tsan.sh [FOLDERS]   (default 40 generated game folders)
set -euo pipefail
cd "$(dirname "$0")/.."

# The sanitizer keeps its own map of memory: the arenas' reservation is left out.
build=${TSAN_BUILD_DIR:-build-tsan}
folders=${1:-40}
scripts/install-deps.sh libtsan2
cmake -S . -B "$build" -DTAMBLOR_WERROR=ON -DTAMBLOR_SANITIZE_THREAD=ON -DTAMBLOR_XML_ARENA=OFF \
  -DTAMBLOR_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tamblor tamblor_tests tamblor_locator_difftest make_generated_game \
  sample_game >/dev/null
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
start=$SECONDS

"$build/tests/tamblor_tests" --gtest_brief=1 \
  --gtest_filter='LoadSourceDocuments.*:LocateEach.*:TSideThread.*:TTamblorRun.*:TSampleGame.*:TBadInput.TheNewestArchive*'
"$build/tests/tamblor_locator_difftest" "$folders"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exe=$(realpath "$build/tamblor")
cpus=$(nproc)
plans=("0")
if [ "$cpus" -ge 2 ]; then plans+=("0,1"); else echo "tsan: one CPU, so no run of the two-thread plan"; fi
runs=0
for seed in $(seq 1 "$folders"); do
  game="$work/game$seed"
  "$build/tests/support/make_generated_game" "$game" "$seed"
  for cpu_list in "${plans[@]}"; do
    for add_on in "" "-a1"; do
      status=0
      # shellcheck disable=SC2086 # -a1 or nothing
      taskset -c "$cpu_list" "$exe" $add_on "$game" "$work/out.lua" >"$work/stdout" 2>"$work/stderr" || status=$?
      runs=$((runs + 1))
      if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
        echo "tsan: seed $seed, CPUs $cpu_list ${add_on:-without -a1}: exit $status" >&2
        cat "$work/stderr" >&2
        exit 1
      fi
    done
  done
  rm -rf "$game"
done
# The generated folders' copies are seldom XML: the sample game gives whole runs on each plan.
sample=$(realpath "$build/sample/Kestrava")
for cpu_list in "${plans[@]}"; do
  taskset -c "$cpu_list" "$exe" "$sample" "$work/out.lua"
  cmp "$work/out.lua" tests/expected/sample-IDs.lua
  taskset -c "$cpu_list" "$exe" -a1 "$sample" "$work/out.lua"
  cmp "$work/out.lua" tests/expected/sample-Addon.IDs.lua
  runs=$((runs + 2))
done
echo "tsan: $runs runs of the tool over $folders generated game folders and the sample game, each thread plan;" \
  "no race ($((SECONDS - start)) s)"
