#!/usr/bin/env bash
# The Windows leg: cross-builds libxml2, libdeflate and GoogleTest for 64-bit Windows with
# mingw-w64 into the build folder (once; a second run reuses them), builds the whole project with
# its default options and warnings as errors, and runs the whole test suite under wine with a
# Russian locale, as a Windows of the game's home would run it.
# Then the tests labelled "locale" under a German system, and the tables of names under a
# Chinese one.
# Usage: scripts/test-windows.sh   (WINDOWS_BUILD_DIR, build-windows by default;
#        WINDOWS_SKIP_TESTS=1 builds only; WINDOWS_DEPS_ONLY=1 makes the libraries and stops)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${WINDOWS_BUILD_DIR:-build-windows}")
jobs=${WINDOWS_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
toolchain=$root/cmake/mingw-w64-x86_64.cmake
deps=$build/deps
start=$SECONDS

scripts/install-deps.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 locales \
  dpkg-dev patch xz-utils zip unzip bsdutils

# The system's code pages under wine follow LANG; without the locale wine silently falls back
# to English ones, so the three the legs need are made here (and each leg's first test checks
# the code page it runs on): Russian (1251), German (1252), Chinese (936).
for wanted in ru_RU de_DE zh_CN; do
  if ! locale -a 2>/dev/null | grep -qix "$wanted.utf8"; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo localedef -i "$wanted" -f UTF-8 "$wanted.UTF-8"
  fi
done

mkdir -p "$deps"
# Debian's own source packages, fetched through a private apt state whose source entries are the
# host's, with deb-src in place of deb; the host's apt setup is left alone. The state is made
# once per run, by the first library that needs it.
apt_dir=$build/apt
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
apt_ready=""
# fetch_source PACKAGE DIR: unpacks Debian's source package PACKAGE into DIR (made anew).
fetch_source() {
  if [ -z "$apt_ready" ]; then
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    for sources in /etc/apt/sources.list.d/*.sources; do
      [ -f "$sources" ] || continue
      sed -e 's/^Types:.*$/Types: deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
    done
    if [ -f /etc/apt/sources.list ]; then
      sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
    else
      : >"$apt_dir/sources.list"
    fi
    apt-get "${apt_options[@]}" update -qq
    apt_ready=1
  fi
  rm -rf "$apt_dir/download/$1" "$2"
  mkdir -p "$apt_dir/download/$1"
  (cd "$apt_dir/download/$1" && apt-get "${apt_options[@]}" source --download-only -qq "$1")
  dpkg-source -x "$apt_dir/download/$1/$1"_*.dsc "$2" >/dev/null
}

if [ ! -f "$deps/libxml2.done" ]; then
  rm -rf "$build/libxml2-build"
  fetch_source libxml2 "$build/libxml2-src"
  cmake -S "$build/libxml2-src" -B "$build/libxml2-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF \
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_ZLIB=ON -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_MODULES=OFF >/dev/null
  cmake --build "$build/libxml2-build" -j"$jobs" >/dev/null
  cmake --install "$build/libxml2-build" >/dev/null
  touch "$deps/libxml2.done"
fi

# libdeflate from Debian's own source package too, its static library alone (its Makefile's
# install would also build the DLL and the gzip program), named as the linker and CMake look
# for it (for MinGW the Makefile names it libdeflatestatic.lib); the package file is made from
# the package's own template, as that install makes it.
if [ ! -f "$deps/libdeflate.done" ]; then
  fetch_source libdeflate "$build/libdeflate-src"
  make -C "$build/libdeflate-src" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
    STATIC_LIB_SUFFIX=.a libdeflate.a >/dev/null
  mkdir -p "$deps/include" "$deps/lib/pkgconfig"
  install -m644 "$build/libdeflate-src/libdeflate.h" "$deps/include/"
  install -m644 "$build/libdeflate-src/libdeflate.a" "$deps/lib/"
  version=$(sed -n -E 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]+"([^"]+)".*/\1/p' \
    "$build/libdeflate-src/libdeflate.h")
  sed -e "s|@PREFIX@|$deps|" -e "s|@LIBDIR@|$deps/lib|" -e "s|@INCDIR@|$deps/include|" \
    -e "s|@VERSION@|$version|" "$build/libdeflate-src/libdeflate.pc.in" >"$deps/lib/pkgconfig/libdeflate.pc"
  touch "$deps/libdeflate.done"
fi

# GoogleTest from the sources Debian's googletest package installs.
if [ ! -f "$deps/googletest.done" ]; then
  rm -rf "$build/googletest-build"
  cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$build/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$build/googletest-build" >/dev/null
  touch "$deps/googletest.done"
fi
echo "Windows libraries ready in $deps ($((SECONDS - start)) s)"
[ -n "${WINDOWS_DEPS_ONLY:-}" ] && exit 0

# A private wine prefix, started once and warmed up with one process before anything runs in
# parallel (eight processes at once on a fresh server can hang); its server is stopped on exit.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k >/dev/null 2>&1 || true  # a server left behind by an interrupted run
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
mkdir -p "$WINEPREFIX"  # the server refuses to start for a prefix folder that does not exist
wineserver -p
timeout 300 wineboot -i >/dev/null 2>&1
timeout 120 wine cmd /c exit >/dev/null 2>&1
# What runs under wine sees a Russian Windows: its ANSI and OEM code pages follow LANG.
russian=(env LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 TAMBLOR_EXPECT_ANSI_CODE_PAGE=1251)
german=(env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 TAMBLOR_EXPECT_ANSI_CODE_PAGE=1252)
chinese=(env LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 TAMBLOR_EXPECT_ANSI_CODE_PAGE=936)

# The project's options as a user's configure has them, so that what a Windows build leaves out
# by default (the benchmarks) stays left out; only warnings become errors. The benchmarks'
# entry is dropped from the cache, where a folder of a run that still switched them off keeps
# it, so that each configure takes the default anew.
cmake -S . -B "$build/tamblor" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$deps" \
  -DTAMBLOR_WINDOWS_DEPS="$deps" -DTAMBLOR_WERROR=ON -UTAMBLOR_BENCH >/dev/null
timeout 900 cmake --build "$build/tamblor" -j"$jobs"
[ -n "${WINDOWS_SKIP_TESTS:-}" ] && exit 0
# wine itself now and then fails a process start (system error 1359) or ends a test early with no
# output; a test that fails is run once more, so that only a failure that repeats fails the leg
# (ctest still prints the first failure's output).
leg_start=$SECONDS
timeout 1200 "${russian[@]}" ctest --test-dir "$build/tamblor" --output-on-failure -j"$jobs" --timeout 120 \
  --repeat until-pass:2
echo "Russian system (1251/866), the whole suite: $((SECONDS - leg_start)) s"
# Every Windows must write what Linux writes: the tests of arguments, paths, listings and console
# text (label "locale") again on a German system, and the tables of names on a Chinese one, where
# a character may hold a backslash byte in the code page.
leg_start=$SECONDS
timeout 1200 "${german[@]}" ctest --test-dir "$build/tamblor" --output-on-failure -j"$jobs" --timeout 120 \
  --repeat until-pass:2 -L locale
echo "German system (1252/850), the tests labelled locale: $((SECONDS - leg_start)) s"
leg_start=$SECONDS
timeout 1200 "${chinese[@]}" ctest --test-dir "$build/tamblor" --output-on-failure -j"$jobs" --timeout 120 \
  --repeat until-pass:2 -R '^(TUnicodePaths[A-Za-z]*|ListFolder|THostileNames)\.'
echo "Chinese system (936), the tables of names: $((SECONDS - leg_start)) s"

# A console window gets the text as Unicode. Started from a terminal, wine gives the program
# a console, and the euro sign of the path, which CP866 lacks, can only arrive through
# WriteConsoleW (the suite checks the bytes of a redirected run).
shown=$(cd "$build" && "${russian[@]}" timeout 120 script -qec "wine '$build/tamblor/tamblor.exe' 'C:\\€ №\\' out.lua" /dev/null || true)
if [[ $shown != *"Не найдена или не указана папка Kestrava."* || $shown != *'C:\€ №\'* ]]; then
  echo "test-windows: the console window did not show the text as written:" >&2
  printf '%s\n' "$shown" | od -c | head -20 >&2
  exit 1
fi
echo "Console window: the folder message and the path C:\\€ №\\ shown as written"

# A run alone on a console of its own (as a double-click makes one; under wine, started from a
# terminal) waits after the banner for a key, here pressed 3 s on; one started by a shell on
# the same console does not wait.
waited() {
  local t0=$SECONDS
  (sleep 3; printf x; sleep 2) | {
    "${russian[@]}" timeout 60 script -qec "$1" /dev/null >"$build/console.txt" 2>&1 || true
    echo "$((SECONDS - t0)) $(grep -c 'Press any key to close this window.' "$build/console.txt" || true)"
  }
}
read -r own_seconds own_prompt < <(waited "wine '$build/tamblor/tamblor.exe'")
read -r shell_seconds shell_prompt < <(waited "wine cmd /c '$build/tamblor/tamblor.exe'")
if [[ $own_prompt != 1 || $own_seconds -lt 3 || $shell_prompt != 0 || $shell_seconds -ge 3 ]]; then
  echo "test-windows: a console of its own: prompt $own_prompt after ${own_seconds}s (1, the key at 3s);" \
    "from a shell: prompt $shell_prompt after ${shell_seconds}s (0, no wait)" >&2
  exit 1
fi
echo "Console window: a run alone on it asked for a key and waited; one from a shell did not"
echo "Windows leg: $((SECONDS - start)) s"
