#!/usr/bin/env bash
# Runs the tamblor executable under valgrind's memcheck over one case of every outcome (the
# banner, success, the folder message, the output-file message, a generation error) and a few
# hostile inputs; fails on any invalid access or leak, or on an outcome other than expected.
set -euo pipefail
cd "$(dirname "$0")/.."

# A build whose XML engine takes every block from the system allocator, so that valgrind sees
# each block come and go and the documents are freed before the exit.
build=${VALGRIND_BUILD_DIR:-build-valgrind}
scripts/install-deps.sh valgrind
cmake -S . -B "$build" -DTAMBLOR_XML_ARENA=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tamblor sample_game >/dev/null
exe=$(realpath "$build/tamblor")
sample=$(realpath "$build/sample/Kestrava")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder_message="Не найдена или не указана папка Kestrava."
output_message="Невозможно создать или не указан выходной lua-файл."
empty_skills="<Table_HeroSkill_SkillID><objects/></Table_HeroSkill_SkillID>"
types() { printf '%s<Base><SharedClasses><Item><TypeName>TownType</TypeName><Entries><Item><Name>%s</Name><Value>1</Value></Item></Entries></Item></SharedClasses></Base>\n' "${2:-}" "$1"; }

# A game folder named $1 whose loose types.xml is $2 (and skills table $3).
loose_game() {
  mkdir -p "$work/$1/data/GameMechanics/RefTables"
  printf '%s' "$2" >"$work/$1/data/types.xml"
  printf '%s' "${3:-$empty_skills}" >"$work/$1/data/GameMechanics/RefTables/Skills.xdb"
}

loose_game good "$(types TOWN_A)"
loose_game generation-error "$(types 'TOWN_<!-- c -->A')"
loose_game not-well-formed "<Base><SharedClasses></Base>"
laughs='<!DOCTYPE Base [<!ENTITY l0 "ha">'
for i in $(seq 1 20); do laughs+="<!ENTITY l$i \"$(for _ in 1 2 3 4 5 6 7 8 9 10; do printf '&l%d;' $((i - 1)); done)\">"; done
loose_game laughs "$laughs]>$(types '&l20;')"
loose_game deep "<Base>$(printf '<a>%.0s' $(seq 1 100000))$(printf '</a>%.0s' $(seq 1 100000))</Base>"
printf 'SECRET' >"$work/secret.txt"
loose_game external-entity "<!DOCTYPE Base [<!ENTITY s SYSTEM \"$work/secret.txt\">]>$(types '&s;')"
# Damaged archives newer than a good one, from the fuzz seeds; the good one must win.
mkdir -p "$work/archives/data"
cp fuzz/corpus/Locate/seed-deflated-and-stored.pak "$work/archives/data/good.pak"
touch -d 2024-01-01 "$work/archives/data/good.pak"
for bad in wrong-crc encrypted inflates-past-size method-12 local-name-differs; do
  cp "fuzz/corpus/Locate/seed-$bad.pak" "$work/archives/data/$bad.pak"
done
printf 'not an archive' >"$work/archives/data/text.pak"
: >"$work/archives/data/empty.pak"

failed=0
# check NAME EXPECTED_EXIT EXPECTED_STDOUT_LINE ARGS...: an empty line expected means no output.
check() {
  local name=$1 expected_exit=$2 expected_stdout=$3
  shift 3
  local code=0 ok=1
  (cd "$work" && valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible "$exe" "$@") >"$work/stdout" 2>"$work/stderr" || code=$?
  [ "$code" -eq "$expected_exit" ] || ok=0
  if [ -n "$expected_stdout" ]; then
    grep -qxF -- "$expected_stdout" "$work/stdout" || ok=0
  else
    [ ! -s "$work/stdout" ] || ok=0
  fi
  if [ "$ok" -eq 1 ]; then
    echo "valgrind $name: clean"
  else
    failed=1
    echo "valgrind $name: FAILED (exit $code, expected $expected_exit)"
    cat "$work/stdout" "$work/stderr"
  fi
}

check banner 0 " Примеры:"
check sample-game 0 "" "$sample" sample.lua
check sample-game-add-on 0 "" -a1 "$sample" sample-add-on.lua
check folder-message 1 "$folder_message" "$work/missing" out.lua
check output-file-message 1 "$output_message" "$work/good" "$work/missing/out.lua"
check generation-error 1 "" "$work/generation-error" out.lua
check not-well-formed 1 "$folder_message" "$work/not-well-formed" out.lua
check entity-expansion 1 "$folder_message" "$work/laughs" out.lua
check deep-nesting 1 "$folder_message" "$work/deep" out.lua
check external-entity 1 "$folder_message" "$work/external-entity" external.lua
if grep -qs SECRET "$work/external.lua" "$work/stdout" "$work/stderr"; then
  failed=1
  echo "valgrind external-entity: a file outside the document reached the output"
fi
check damaged-archives 0 "" "$work/archives" archives.lua
if ! grep -q "TOWN_A = 0" "$work/archives.lua"; then
  failed=1
  echo "valgrind damaged-archives: the good archive's copy was not used"
fi
exit "$failed"
