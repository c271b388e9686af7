#!/usr/bin/env bash
# Installs the Debian packages that are missing: with --build-only those that
# build and run the two programs, otherwise also those of the tests (the
# package test, the manual pages, the terminal test), the benchmarks and the
# fuzz targets.
#
#   bash scripts/install-deps.sh [--build-only]
set -euo pipefail

build_packages=(cmake g++ make libncurses-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev tmux lintian dpkg-dev file
               man-db groff-base less vim clang libclang-rt-14-dev
               pkg-config libvterm-dev time)
case "${1:-}" in
  --build-only) packages=("${build_packages[@]}") ;;
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--build-only]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
