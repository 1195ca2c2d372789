#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: deps.sh build|package|test
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libncurses-dev libfmt-dev)
if [ "${1:-build}" = package ] || [ "${1:-build}" = test ]; then
  packages+=(dpkg-dev file binutils)
fi
if [ "${1:-build}" = test ]; then
  packages+=(libgtest-dev googletest clang libclang-rt-14-dev python3 python3-pyte tmux inetutils-telnetd telnet socat mount groff-base man-db faketime tzdata time util-linux strace lintian ansilove)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq >/dev/null || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq >/dev/null || true
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Please run as root: apt-get install -y ${missing[*]}" >&2
  exit 1
fi
