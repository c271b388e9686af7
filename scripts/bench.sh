#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build-bench/) and runs every
# one, printing its figures. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The report benchmark's peers, each named: mawk and gawk.
for awk in mawk gawk; do
  if ! command -v "$awk" >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$awk"
  fi
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKV_BENCHMARKS=ON >/dev/null
benches=()
for f in bench/*.cpp; do benches+=("$(basename "$f" .cpp)"); done
cmake --build build-bench -j"$(nproc)" --target "${benches[@]}"

for bench in "${benches[@]}"; do
  echo
  echo "==== $bench"
  "build-bench/$bench"
done
