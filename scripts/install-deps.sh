#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when missing.
# Usage: scripts/install-deps.sh [extra package...]
set -euo pipefail

packages=(cmake g++ make libxml2-dev zlib1g-dev libgtest-dev lua5.4 python3 python3-lxml "$@")
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
