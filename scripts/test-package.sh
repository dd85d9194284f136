#!/usr/bin/env bash
# The Linux release, as a user meets it: lints the man page; builds the Debian package with
# make-deb.sh, configured without GoogleTest (the tool needs no test framework), checks its
# Depends and SHA256SUMS, lints it, installs it with apt, runs the installed tamblor from PATH
# on the sample game against the expected files, finds its man page, removes it and checks that
# nothing of it is left; then `cmake --install` into a scratch prefix must install exactly the tool, its man
# page and its documents; and install-deps.sh must say the right thing without root, sudo or
# apt. Needs root (or sudo) for apt; leaves the system as it found it.
# Usage: scripts/test-package.sh   (PACKAGE_BUILD_DIR, build-package by default)
# "check && check || fail" fails when either check does, as meant here.
# shellcheck disable=SC2015
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${PACKAGE_BUILD_DIR:-build-package}")
start=$SECONDS

scripts/install-deps.sh dpkg-dev file lintian man-db mandoc

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "test-package: installing the package needs root; run this script as root" >&2
    exit 1
  fi
}
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"; }
fail() {
  echo "test-package: $*" >&2
  exit 1
}

work=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 1 ] && apt_get purge tamblor >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- the man page: neither mandoc nor groff may have a word to say ---------------------
lint=$(mandoc -Tlint -W style doc/tamblor.1 2>&1 || true)
lint+=$(groff -k -ww -z -t -man -Tutf8 doc/tamblor.1 2>&1 || true)
[ -z "$lint" ] || fail "the man page does not lint clean:"$'\n'"$lint"
echo "man page: mandoc -Tlint and groff -ww clean"

# --- the package through make-deb.sh, configured without GoogleTest -----------------------
# The tests stay in the build, but GoogleTest is not to be found: the tool needs no test framework.
deb=$(DEB_BUILD_DIR=$build scripts/make-deb.sh -DTAMBLOR_TESTS=AUTO -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  2>"$work/make-deb.log") || fail "make-deb.sh failed:"$'\n'"$(tail -40 "$work/make-deb.log")"
[ "$(grep -c "GoogleTest not found: the unit tests are left out" "$work/make-deb.log")" = 1 ] ||
  fail "a configure without GoogleTest did not say once that the unit tests are left out"
[ ! -e "$build/tests/tamblor_tests" ] || fail "a configure without GoogleTest still built the unit tests"
ctest_out=$(ctest --test-dir "$build" 2>&1) && fail "ctest passed on a build without the unit tests"
grep -q "1 tests failed out of 1" <<<"$ctest_out" && grep -q "unit-tests-not-built" <<<"$ctest_out" ||
  fail "ctest on a build without the unit tests did not run the one failing test:"$'\n'"$ctest_out"
cmake -S . -B "$work/tests-on" -DTAMBLOR_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null 2>&1 &&
  fail "an explicit -DTAMBLOR_TESTS=ON without GoogleTest did not fail the configure"
echo "configured and built without GoogleTest: ctest runs the one test that says so; ON fails the configure"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ "$deb" = "$build/tamblor_${version}_$(dpkg --print-architecture).deb" ] && [ -f "$deb" ] ||
  fail "make-deb.sh printed $deb, not the package of version $version in $build"
(cd "$build" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS beside the package does not match it"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, SHA256SUMS beside it"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libxml2' <<<"$depends" || fail "the package does not depend on libxml2"
grep -q 'libdeflate0' <<<"$depends" || fail "the package does not depend on libdeflate0"
echo "Depends: libxml2 and libdeflate0 among them"

# Infos are shown and pass; errors and warnings fail.
code=0
# lintian leaves scratch files in TMPDIR; they go with the scratch folder.
TMPDIR=$work lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || code=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$code" -eq 0 ] || fail "lintian found errors or warnings"
echo "lintian: no error, no warning"

# --- install it, run it from PATH, remove it --------------------------------------------
# The installed package is the machine's, not this run's: a second run on the same machine
# waits here for the first to remove it.
if exec 9>>/tmp/tamblor-test-package.lock; then
  if ! flock -n 9; then
    echo "test-package: another run on this machine has the package installed; waiting for it to finish"
    flock -w 900 9 || fail "another run held the package lock for 15 minutes"
  fi
fi
if dpkg-query -W -f='${Status}' tamblor 2>/dev/null | grep -q "install ok installed"; then
  fail "a tamblor package is already installed; remove it first (apt-get purge tamblor)"
fi
apt_get install "$deb" >/dev/null
installed=1
hash -r
[ "$(command -v tamblor)" = /usr/bin/tamblor ] || fail "the installed tamblor is not the one on PATH"
sample=$build/sample/Kestrava
(cd "$work" && tamblor "$sample" IDs.lua && tamblor -a1 "$sample" Addon.IDs.lua) ||
  fail "the installed tamblor failed on the sample game"
cmp "$work/IDs.lua" tests/expected/sample-IDs.lua || fail "the installed tamblor wrote other bytes"
cmp "$work/Addon.IDs.lua" tests/expected/sample-Addon.IDs.lua ||
  fail "the installed tamblor wrote other bytes with -a1"
# Read whole before it is searched: grep -q leaves at the first match, and the lines after it
# would meet a closed pipe, which the tool rightly reports as a failure.
banner=$(tamblor) || fail "the installed banner ends with exit $?"
grep -qxF " Version $version" <<<"$banner" || fail "the installed banner does not carry version $version"
[ "$(man -w tamblor)" = /usr/share/man/man1/tamblor.1.gz ] || fail "man -w tamblor: $(man -w tamblor 2>&1)"
echo "installed: tamblor from PATH writes the expected files, man -w finds its page"

dpkg -L tamblor >"$work/owned"
apt_get purge tamblor >/dev/null
installed=0
left=()
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  # A folder may stay when another package owns it too; nothing else may.
  if [ -d "$path" ]; then
    dpkg -S "$path" >/dev/null 2>&1 || left+=("$path")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$work/owned"
[ ${#left[@]} -eq 0 ] || fail "left behind after removal: ${left[*]}"
! dpkg-query -W tamblor >/dev/null 2>&1 || fail "dpkg still knows the removed package"
echo "removed: none of its $(wc -l <"$work/owned") paths left"

# --- cmake --install into a scratch prefix ----------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . ! -type d | sort) >"$work/installed"
printf '%s\n' ./bin/tamblor ./share/doc/tamblor/LICENSE ./share/doc/tamblor/README.md \
  ./share/man/man1/tamblor.1 | diff - "$work/installed" || fail "cmake --install installed other files"
(cd "$work" && "$prefix/bin/tamblor" "$sample" prefix.lua) && cmp "$work/prefix.lua" tests/expected/sample-IDs.lua ||
  fail "the tamblor that cmake --install installed does not write the expected file"
# man finds the pages of a prefix from its bin folder on PATH, as the README tells.
[ "$(PATH="$prefix/bin:$PATH" man -w tamblor)" = "$prefix/share/man/man1/tamblor.1" ] ||
  fail "man does not find the page installed under the prefix"
echo "cmake --install: the tool, its man page, README and LICENSE, nothing else"

# --- install-deps.sh as a user meets it -------------------------------------------------
# A PATH of just what the script needs: apt is there, sudo is not.
# The user is nobody, who runs a copy of the script in the scratch folder, which it can reach
# (a clone in root's home it could not).
bin=$work/bin
mkdir -p "$bin"
chmod 755 "$work"
cp scripts/install-deps.sh "$work/install-deps.sh"
for tool in bash grep id dpkg-query apt-get; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
out=$(PATH=$bin bash scripts/install-deps.sh 2>&1) || fail "install-deps.sh failed with every package present: $out"
[ -z "$out" ] || fail "install-deps.sh said something with every package present: $out"
as_user="the apt-get line for root when sudo is missing or refuses"
if [ "$(id -u)" -ne 0 ]; then
  as_user="as another user skipped: switching to one needs root"
elif ! runuser -u nobody -- test -r "$work/install-deps.sh"; then
  as_user="as another user skipped: nobody cannot reach $work"
else
  # Without sudo, and with a sudo that refuses the user: the line to run as root, exit 1.
  for sudo in none refusing; do
    [ "$sudo" = refusing ] && printf '#!/bin/sh\necho "not in the sudoers file" >&2\nexit 1\n' >"$bin/sudo" &&
      chmod 755 "$bin/sudo"
    code=0
    out=$(runuser -u nobody -- /usr/bin/env -C "$work" PATH="$bin" bash install-deps.sh tamblor-absent-package 2>&1) ||
      code=$?
    [ "$code" -eq 1 ] && grep -qxF "apt-get install --no-install-recommends tamblor-absent-package" <<<"$out" ||
      fail "install-deps.sh as a user, sudo $sudo: exit $code, not the apt-get line to run as root: $out"
  done
  rm "$bin/sudo"
fi
rm "$bin/apt-get" "$bin/dpkg-query"
# The packages it names, whole and --build-only (with an extra one): the build's in both, the
# tests' only in the first, and never the switch itself.
for run in "all:libgtest-dev lua5.4 python3-lxml libxml2-utils:" "build-only:file:libgtest-dev lua5.4 python3-lxml libxml2-utils --build-only"; do
  IFS=: read -r kind wanted unwanted <<<"$run"
  args=()
  [ "$kind" = build-only ] && args=(--build-only file)
  out=$(PATH=$bin bash scripts/install-deps.sh "${args[@]}" 2>&1) ||
    fail "install-deps.sh ${args[*]} without apt failed: $out"
  names=$(tail -n1 <<<"$out" | tr ' ' '\n')
  for package in cmake g++ libxml2-dev libdeflate-dev zlib1g-dev $wanted; do
    grep -qxF -- "$package" <<<"$names" || fail "install-deps.sh ${args[*]} without apt did not name $package: $out"
  done
  for package in $unwanted; do
    ! grep -qxF -- "$package" <<<"$names" || fail "install-deps.sh ${args[*]} without apt named $package: $out"
  done
done
echo "install-deps.sh: silent with every package present, names the packages without apt, $as_user"
echo "test-package: passed in $((SECONDS - start)) s"
