#!/usr/bin/env bash
# Builds the Debian package: installs what building and packaging need (through
# install-deps.sh), configures a Release build with Debian's hardening flags in its own build
# folder, runs cpack, checks that the package depends on the package of every shared library
# the executable links, and writes SHA256SUMS beside it. Everything it says goes to standard
# error; standard output gets one line, the path of the .deb.
# Usage: scripts/make-deb.sh [cmake option...]   (DEB_BUILD_DIR, build-deb by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${DEB_BUILD_DIR:-build-deb}")
jobs=$(nproc)
fail() {
  echo "make-deb: $*" >&2
  exit 1
}

# dpkg-shlibdeps (dpkg-dev) gives the package its Depends; cpack runs it on what `file` calls ELF.
scripts/install-deps.sh --build-only file dpkg-dev >&2
command -v dpkg-shlibdeps >/dev/null ||
  fail "dpkg-shlibdeps (Debian's dpkg-dev) is missing: no package is made without its Depends"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAMBLOR_TESTS=OFF -DTAMBLOR_BENCH=OFF "$@" >&2 ||
  fail "configure failed"
[ -f "$build/CPackConfig.cmake" ] ||
  fail "the configure made no Debian package (its reason is above): no package is made without its Depends"
cmake --build "$build" -j"$jobs" >&2 || fail "build failed"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$build/tamblor_${version}_$(dpkg --print-architecture).deb
rm -f "$deb" "$build/SHA256SUMS"
(cd "$build" && cpack -G DEB) >&2 || fail "cpack failed"
[ -f "$deb" ] || fail "cpack did not write $deb"

# Every library the executable links must come with the package that holds it.
depends=$(dpkg-deb -f "$deb" Depends)
# One package name a line: versions dropped, alternatives apart.
depends_names=$(sed -e 's/([^)]*)//g' -e 's/[,|]/\n/g' <<<"$depends" | tr -d ' ')
owner_of() { # the package that holds a library file, under any of the names usrmerge gives it
  local path real name
  real=$(realpath "$1")
  for path in "$1" "$real"; do
    for name in "$path" "${path#/usr}" "/usr$path"; do
      dpkg-query -S "$name" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return 0
    done
  done
  return 1
}
packaged=$build/tamblor.packaged
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/tamblor >"$packaged"
chmod 755 "$packaged"
# The libraries it names itself (ldd also lists theirs), where the loader finds them.
needed=$(objdump -p "$packaged" | awk '$1 == "NEEDED" { print $2 }')
linked=$(ldd "$packaged" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
rm "$packaged"
[ -n "$needed" ] || fail "the packaged tamblor names no shared library"
for library in $needed; do
  path=$(awk -v library="$library" '$1 == library { print $2 }' <<<"$linked")
  [ -n "$path" ] || { rm -f "$deb"; fail "the loader does not find $library, which tamblor links"; }
  owner=$(owner_of "$path") || { rm -f "$deb"; fail "no installed package holds $path, which tamblor links"; }
  grep -qxF "$owner" <<<"$depends_names" ||
    { rm -f "$deb"; fail "the package does not depend on $owner, which holds $library (Depends: $depends)"; }
done

(cd "$build" && sha256sum "$(basename "$deb")" >SHA256SUMS)
echo "make-deb: $(basename "$deb"), $(stat -c %s "$deb") bytes, Depends: $depends; SHA256SUMS beside it" >&2
echo "$deb"
