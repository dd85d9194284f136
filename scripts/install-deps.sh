#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when missing: nothing
# at all when every one is present. As root it runs apt-get itself, otherwise through sudo;
# with neither it prints the apt-get line to run as root and exits 1. Without apt it names
# the packages to get and leaves the rest to the build.
# With --build-only, just what building the tool and the sample game needs: no test framework,
# no Lua, no Python, no xmllint.
# Usage: scripts/install-deps.sh [--build-only] [extra package...]
set -euo pipefail

packages=(cmake g++ make pkg-config libxml2-dev libdeflate-dev zlib1g-dev)
if [ "${1:-}" = --build-only ]; then
  shift
else
  packages+=(libgtest-dev lua5.4 python3 python3-lxml libxml2-utils)
fi
packages+=("$@")

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  echo "install-deps: no apt here; install these (Debian's names) with your system's tools:" >&2
  echo "  ${packages[*]}" >&2
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

ask_root() {
  echo "install-deps: these packages are missing: ${missing[*]}" >&2
  echo "install-deps: run this as root, then run the script again:" >&2
  echo "apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || ask_root
  sudo=(sudo)
fi

# Other apt users on the machine make apt wait for its lock instead of failing.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq)
echo "install-deps: installing ${missing[*]}${sudo:+ (through sudo)}; updating the package lists first"
if ! "${apt[@]}" update || ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null; then
  # A sudo that refuses this user fails here too.
  [ ${#sudo[@]} -eq 0 ] && exit 1
  ask_root
fi
echo "install-deps: installed ${missing[*]}"
