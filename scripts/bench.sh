#!/usr/bin/env bash
# Builds the benchmarks in a Release build (build-bench/) and runs every
# one, printing its figures. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKV_BENCHMARKS=ON >/dev/null
benches=()
for f in bench/*.cpp; do benches+=("$(basename "$f" .cpp)"); done
cmake --build build-bench -j"$(nproc)" --target "${benches[@]}"

for bench in "${benches[@]}"; do
  echo
  echo "==== $bench"
  "build-bench/$bench"
done
