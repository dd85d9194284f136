#!/usr/bin/env bash
# The Debian package as a new user meets it, on fresh Debian 12 systems: bootstraps a minimal
# bookworm (once; the tree is kept as a tarball in the build folder, so a rerun starts from
# it) and unpacks it twice. In the build copy, a configure without dpkg-dev must make no
# package and say why, make-deb.sh must refuse without dpkg-shlibdeps, and then build the
# package from a copy of this source tree. In the install copy, which has no libxml2 yet, apt
# installs the package with the README's line for root; the installed tamblor must write the
# expected files from the sample game, and once man-db is installed `man tamblor` must show its
# page; then a user with sudo installs it again with the README's line for sudo and runs it.
# Needs root (debootstrap, chroot, mount) and Debian's package mirror.
# Usage: scripts/test-fresh-debian.sh   (FRESH_BUILD_DIR, build-fresh by default;
#        DEBIAN_MIRROR and DEBIAN_SECURITY_MIRROR, by default the ones apt uses here)
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD
work=$(realpath -m "${FRESH_BUILD_DIR:-build-fresh}")
start=$SECONDS
suite=bookworm
tarball=$work/$suite-minbase.tar
build_root=$work/build-root
install_root=$work/install-root

fail() {
  echo "test-fresh-debian: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root: it bootstraps Debian, mounts /proc and runs chroot"
scripts/install-deps.sh --build-only debootstrap

# The first mirror that apt here takes SUITE from, in either format of its sources.
mirror_of() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -E 's/\[[^]]*\]//' "$file" | awk -v suite="$1" '$1 == "deb" && $3 == suite { print $2 }'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && awk -v suite="$1" -v RS= '{
      types = ""; uris = ""; suites = ""
      n = split($0, line, "\n")
      for (i = 1; i <= n; i++) {
        if (line[i] ~ /^Types:/) types = " " substr(line[i], 7) " "
        else if (line[i] ~ /^URIs:/) uris = substr(line[i], 6)
        else if (line[i] ~ /^Suites:/) suites = " " substr(line[i], 8) " "
      }
      if (types ~ / deb / && suites ~ " " suite " ") { split(uris, uri, " "); print uri[1] }
    }' "$file"
  done
  return 0
}
mirror=${DEBIAN_MIRROR:-$(mirror_of "$suite" | head -n1)}
mirror=${mirror:-http://deb.debian.org/debian}
security=${DEBIAN_SECURITY_MIRROR:-$(mirror_of "$suite-security" | head -n1)}
updates=$(mirror_of "$suite-updates" | head -n1)

# --- mounts, and the copies' removal only once nothing is mounted inside them -------------
mounts=()
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  mounts=()
}
trap unmount_all EXIT
trap "exit 130" INT
trap "exit 143" TERM
# What an earlier run killed before its trap left mounted, deepest first.
unmount_below() {
  local target
  findmnt -rn -o TARGET | awk -v dir="$1/" 'index($0 "/", dir) == 1' | sort -r |
    while IFS= read -r target; do umount "$target" 2>/dev/null || umount -l "$target"; done
}
fresh_copy() { # a new copy of the bootstrapped tree at $1, set up to reach the mirror
  unmount_below "$1"
  rm -rf --one-file-system "$1"
  mkdir -p "$1"
  tar -C "$1" --numeric-owner -xpf "$tarball"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  {
    echo "deb $mirror $suite main"
    [ -z "$updates" ] || echo "deb $updates $suite-updates main"
    [ -z "$security" ] || echo "deb $security $suite-security main"
  } >"$1/etc/apt/sources.list"
  mount -t proc proc "$1/proc" || fail "cannot mount /proc in $1"
  mounts+=("$1/proc")
  mount --bind /dev "$1/dev" || fail "cannot bind /dev in $1"
  mounts+=("$1/dev")
  mount --bind /dev/pts "$1/dev/pts" || fail "cannot bind /dev/pts in $1"
  mounts+=("$1/dev/pts")
}
# The home of root in a copy, relative to the copy's top: where the sources and the
# sample game go. Inside the copy the scripts reach it as $HOME.
copy_home=root

# A login's environment, not this script's: a fresh system knows nothing of CI.
in_root() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="/$copy_home" LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# --- the bootstrap, once -----------------------------------------------------------------
mkdir -p "$work"
if [ ! -f "$tarball" ]; then
  echo "test-fresh-debian: bootstrapping a minimal Debian $suite from $mirror"
  unmount_below "$work/bootstrap"
  rm -rf --one-file-system "$work/bootstrap"
  debootstrap --variant=minbase "$suite" "$work/bootstrap" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap failed:"$'\n'"$(tail -20 "$work/debootstrap.log")"
  tar -C "$work/bootstrap" --numeric-owner -cpf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$work/bootstrap"
fi
echo "test-fresh-debian: the fresh system ready after $((SECONDS - start)) s"

# --- build the package in one copy ----------------------------------------------------------
fresh_copy "$build_root"
mkdir -p "$build_root/$copy_home/tamblor"
tar -C "$source_tree" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$build_root/$copy_home/tamblor" -xf -
# shellcheck disable=SC2016 # expanded by the shell inside the copy
in_root "$build_root" bash -euo pipefail -c '
  cd "$HOME/tamblor"
  scripts/install-deps.sh --build-only >/dev/null
  # A fresh system has neither dpkg-dev nor file: the configure makes no package and says so.
  cmake -S . -B /tmp/no-dpkg-dev -DTAMBLOR_TESTS=OFF -DTAMBLOR_BENCH=OFF >/tmp/configure.log 2>&1
  [ "$(grep -c "not found: no Debian package" /tmp/configure.log)" -eq 1 ] &&
    grep -q "dpkg-shlibdeps (dpkg-dev) or file not found: no Debian package" /tmp/configure.log || {
    echo "a configure without dpkg-dev did not say once that it makes no Debian package:" >&2
    cat /tmp/configure.log >&2
    exit 1
  }
  [ ! -e /tmp/no-dpkg-dev/CPackConfig.cmake ] || { echo "a configure without dpkg-dev set up cpack" >&2; exit 1; }
  # Where apt is missing, install-deps.sh only names the packages: make-deb.sh must stop there.
  mkdir /tmp/no-apt
  for tool in /usr/bin/* /usr/sbin/*; do
    case ${tool##*/} in apt-get | dpkg-query) ;; *) ln -sf "$tool" /tmp/no-apt/ ;; esac
  done
  code=0
  PATH=/tmp/no-apt scripts/make-deb.sh >/tmp/no-apt.out 2>&1 || code=$?
  [ "$code" -eq 1 ] && grep -qx "make-deb: dpkg-shlibdeps .*missing: no package is made without its Depends" /tmp/no-apt.out || {
    echo "make-deb.sh without apt and dpkg-dev: exit $code, not the line that it is missing:" >&2
    cat /tmp/no-apt.out >&2
    exit 1
  }
  echo "test-fresh-debian: without dpkg-dev the configure makes no package and make-deb.sh refuses"
  scripts/make-deb.sh >"$HOME/deb-path" 2>"$HOME/make-deb.log" || { tail -40 "$HOME/make-deb.log" >&2; exit 1; }
  tail -n1 "$HOME/make-deb.log"
' || fail "the build copy failed"
deb=$build_root$(cat "$build_root/$copy_home/deb-path")
[ -f "$deb" ] || fail "make-deb.sh printed $(cat "$build_root/$copy_home/deb-path"), which is no file"
(cd "$(dirname "$deb")" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the package"
sample=$build_root/$copy_home/tamblor/build-deb/sample/Kestrava
[ -d "$sample" ] || fail "make-deb.sh built no sample game in $sample"
echo "test-fresh-debian: $(basename "$deb") built in a fresh $suite after $((SECONDS - start)) s"

# --- install it in the other -----------------------------------------------------------------
fresh_copy "$install_root"
for home in "$copy_home/tamblor" home/user/tamblor; do
  mkdir -p "$install_root/$home/build-deb"
  cp "$deb" "$install_root/$home/build-deb/"
done
cp -a "$sample" "$install_root/$copy_home/Kestrava"
cp tests/expected/sample-IDs.lua tests/expected/sample-Addon.IDs.lua "$install_root/$copy_home/"
# shellcheck disable=SC2016 # expanded by the shell inside the copy
in_root "$install_root" bash -euo pipefail -c '
  fail() { echo "$*" >&2; exit 1; }
  ! dpkg-query -W -f="\${Status}" libxml2 2>/dev/null | grep -q "ok installed" ||
    fail "the fresh copy already has libxml2: it would not tell a package without Depends"
  cd "$HOME/tamblor"
  apt-get update -qq
  # The README line for root (-y: no one is there to answer).
  apt-get install -y -qq ./build-deb/tamblor_*_amd64.deb >~/apt.log 2>&1 || { cat ~/apt.log >&2; exit 1; }
  [ "$(command -v tamblor)" = /usr/bin/tamblor ] || fail "tamblor is not on PATH after the install"
  mkdir "$HOME/out" && cd "$HOME/out"
  tamblor "$HOME/Kestrava" IDs.lua || fail "the installed tamblor failed on the sample game"
  tamblor -a1 "$HOME/Kestrava" Addon.IDs.lua || fail "the installed tamblor failed on the sample game with -a1"
  cmp IDs.lua "$HOME/sample-IDs.lua" || fail "the installed tamblor wrote other bytes"
  cmp Addon.IDs.lua "$HOME/sample-Addon.IDs.lua" || fail "the installed tamblor wrote other bytes with -a1"
  echo "test-fresh-debian: installed with apt as root, tamblor writes the expected files"
  apt-get install -y -qq --no-install-recommends man-db >~/apt.log 2>&1 || { cat ~/apt.log >&2; exit 1; }
  [ "$(man -w tamblor)" = /usr/share/man/man1/tamblor.1.gz ] || fail "man -w tamblor: $(man -w tamblor 2>&1)"
  man tamblor 2>&1 | grep -q "write the enumeration values of Kestrava as Lua constants" ||
    fail "man tamblor does not show its page: $(man tamblor 2>&1 | head -5)"
  echo "test-fresh-debian: with man-db, man tamblor shows its page"
  apt-get purge -y -qq tamblor >/dev/null
  # The README line for a user with sudo; the user runs it too.
  apt-get install -y -qq --no-install-recommends sudo >~/apt.log 2>&1 || { cat ~/apt.log >&2; exit 1; }
  useradd -M -d /home/user user
  echo "user ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/user
  chmod 440 /etc/sudoers.d/user
  cp -a "$HOME/Kestrava" "$HOME/sample-IDs.lua" /home/user/
  chown -R user: /home/user
  runuser -u user -- env -i PATH=/usr/bin:/bin HOME=/home/user bash -euo pipefail -c "
    cd ~/tamblor
    sudo apt-get install -y -qq ./build-deb/tamblor_*_amd64.deb >~/apt.log 2>&1 ||
      { cat ~/apt.log >&2; exit 1; }
    cd ~ && tamblor Kestrava IDs.lua && cmp IDs.lua sample-IDs.lua
  " || fail "a user with sudo could not install the package with sudo apt-get and run it"
  echo "test-fresh-debian: installed with sudo apt-get as a user, who runs it"
' || fail "the install copy failed"

unmount_all
rm -rf --one-file-system "$build_root" "$install_root"
echo "test-fresh-debian: passed in $((SECONDS - start)) s"
