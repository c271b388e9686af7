#!/usr/bin/env bash
# Installs the Debian packages that are missing: with --build-only those that
# build and run the two programs (libssl-dev: the journal's SHA-256); with no option also those the tests need
# (GoogleTest, the package test, the manual pages, the terminal tests, the
# fuzz targets); with --bench those the benchmarks need (Google Benchmark and
# the programs they are measured against).
#
#   bash scripts/install-deps.sh [--build-only | --bench]
set -euo pipefail

build_packages=(cmake g++ make libncurses-dev libssl-dev)
test_packages=(libgtest-dev libgmock-dev tmux lintian dpkg-dev debhelper build-essential file man-db groff-base
               clang libclang-rt-14-dev pkg-config libvterm-dev locales faketime python3)
bench_packages=(libbenchmark-dev less vim mawk gawk time)
case "${1:-}" in
  --build-only) packages=("${build_packages[@]}") ;;
  --bench) packages=("${build_packages[@]}" "${bench_packages[@]}") ;;
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--build-only | --bench]" >&2; exit 2 ;;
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
