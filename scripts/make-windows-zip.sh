#!/usr/bin/env bash
# Packs the Windows build into tamblor-<version>-win64.zip: tamblor.exe (stripped), README.txt
# (the short guide for Windows users, from packaging/windows), README.md and LICENSE. Builds
# only the tool (and the sample game it is checked on), tests off, in a build folder of its own
# ($WINDOWS_BUILD_DIR/release), with the Windows libraries scripts/test-windows.sh makes.
# Then checks what a user gets: the .exe imports only DLLs every Windows has and none of the
# ANSI file and command-line calls, and run from the unpacked archive under wine on the sample
# game it writes the expected files byte for byte. Only then is SHA256SUMS written beside it.
# Usage: scripts/make-windows-zip.sh   (WINDOWS_BUILD_DIR, build-windows by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${WINDOWS_BUILD_DIR:-build-windows}")
release=$build/release
deps=$build/deps
jobs=${WINDOWS_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
start=$SECONDS
WINDOWS_DEPS_ONLY=1 scripts/test-windows.sh
# The sample game's builder runs under wine, in the leg's prefix (made on first use).
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
timeout 300 wineboot -i >/dev/null 2>&1
cmake -S . -B "$release" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$deps" \
  -DTAMBLOR_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DTAMBLOR_WERROR=ON -DTAMBLOR_TESTS=OFF \
  -DTAMBLOR_BENCH=OFF -DTAMBLOR_FUZZ=OFF >/dev/null
timeout 900 cmake --build "$release" -j"$jobs" --target tamblor sample_game
exe=$release/tamblor.exe
echo "Built $exe ($((SECONDS - start)) s)"

version=$(sed -n -E 's/^project\(tamblor VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "make-windows-zip: no version in CMakeLists.txt" >&2; exit 1; }
name=tamblor-$version-win64
stage=$build/$name
rm -rf "$stage" "$build/$name.zip" "$build/SHA256SUMS"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/tamblor.exe" "$exe"
cp README.md LICENSE "$stage/"
# Notepad of any Windows reads it as UTF-8 only by the byte-order mark, and older ones show the
# lines only with CR LF.
{ printf '\xEF\xBB\xBF'; sed -e 's/\r$//' -e 's/$/\r/' packaging/windows/README.txt; } >"$stage/README.txt"
(cd "$build" && zip -q -r -X "$name.zip" "$name")
echo "Wrote $build/$name.zip"

# What a user unpacks: every file, and the guide as Notepad needs it.
listed=$(unzip -Z1 "$build/$name.zip" | sort | tr '\n' ' ')
expected="$name/ $name/LICENSE $name/README.md $name/README.txt $name/tamblor.exe "
if [ "$listed" != "$expected" ]; then
  echo "make-windows-zip: the archive holds $listed, not $expected" >&2
  exit 1
fi
guide=$(mktemp)
unzip -p "$build/$name.zip" "$name/README.txt" >"$guide"
if [ "$(head -c3 "$guide" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
  echo "make-windows-zip: README.txt does not start with the UTF-8 byte-order mark" >&2
  rm -f "$guide"
  exit 1
fi
# Every line ends in CR LF: as many LF as CR LF, and no CR elsewhere.
lf=$(tr -cd '\n' <"$guide" | wc -c)
cr=$(tr -cd '\r' <"$guide" | wc -c)
crlf=$(grep -c $'\r$' "$guide" || true)
if [ "$lf" -eq 0 ] || [ "$lf" -ne "$crlf" ] || [ "$cr" -ne "$crlf" ] || ! iconv -f UTF-8 -t UTF-8 "$guide" >/dev/null 2>&1 \
  || ! grep -q 'Не найдена или не указана папка Kestrava.' "$guide"; then
  echo "make-windows-zip: README.txt is not UTF-8 text with CR LF line ends and the messages" >&2
  rm -f "$guide"
  exit 1
fi
rm -f "$guide"
echo "README.txt: UTF-8 with a byte-order mark, $lf lines ending in CR LF"

# Only system DLLs: the C and C++ runtimes, libxml2, libdeflate and zlib are inside the .exe.
imports=$(x86_64-w64-mingw32-objdump -p "$stage/tamblor.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
for dll in $imports; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
    *) echo "make-windows-zip: tamblor.exe imports $dll, which not every Windows has" >&2; exit 1 ;;
  esac
done
echo "tamblor.exe imports: ${imports//$'\n'/ }"
# Every name reaches the system through the wide calls: an ANSI one would see the system's code
# page. Named, since the C runtime itself imports other ...A functions.
functions=$(x86_64-w64-mingw32-objdump -p "$stage/tamblor.exe" | awk '/DLL Name:/ {dll = 1} dll && NF >= 3 && $1 ~ /^[0-9a-f]+$/ {print $NF}')
for ansi in CreateFileA FindFirstFileA FindNextFileA GetFileAttributesA GetFileAttributesExA MoveFileExA \
  DeleteFileA SetFileAttributesA GetFinalPathNameByHandleA GetCommandLineA; do
  if grep -qx "$ansi" <<<"$functions"; then
    echo "make-windows-zip: tamblor.exe imports $ansi, which reads names in the system's code page" >&2
    exit 1
  fi
done
grep -qx CreateFileW <<<"$functions" || { echo "make-windows-zip: no import list read from tamblor.exe" >&2; exit 1; }
echo "tamblor.exe imports none of the ANSI file and command-line calls"

# The sample game through the unpacked archive, as a user runs it.
check=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$check"' EXIT
(cd "$check" && unzip -q "$build/$name.zip")
sample=$release/sample/Kestrava
for run in "IDs.lua sample-IDs.lua" "-a1 Addon.IDs.lua sample-Addon.IDs.lua"; do
  read -r -a words <<<"$run"
  set -- "${words[@]}"
  switches=()
  [ $# -eq 3 ] && { switches=("$1"); shift; }
  (cd "$check" && LANG=ru_RU.UTF-8 timeout 120 wine "$name/tamblor.exe" "${switches[@]}" "$sample" "$1" >stdout 2>&1)
  if ! cmp "$check/$1" "$root/tests/expected/$2" || [ -s "$check/stdout" ]; then
    echo "make-windows-zip: ${switches[*]} $1 from the archive differs from tests/expected/$2" >&2
    cat "$check/stdout" >&2
    exit 1
  fi
  echo "sample game ${switches[*]}: $1 as tests/expected/$2"
done
(cd "$build" && sha256sum "$name.zip" >SHA256SUMS)
echo "Wrote $build/SHA256SUMS ($((SECONDS - start)) s)"
