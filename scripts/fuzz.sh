#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ in a clang build of their own
# (build-fuzz/, -DKV_FUZZ=ON: libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, all at once.
# A crash, a sanitizer report or a hang fails the script; the input that
# caused it is kept in build-fuzz/artifacts/.
#
# The monkey test (random keys into the whole program) runs beside them
# with an existing test binary; KV_MONKEY_KEYS (keys per seed, default
# 50000) and KV_MONKEY_FIRST_SEED..KV_MONKEY_LAST_SEED (default 1..4) set
# its length, KV_TESTS the binary (default build-sanitize/ or build/kvtests).
#
#   bash scripts/fuzz.sh [seconds per target, default 15]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
out=build-fuzz
mkdir -p "$out/artifacts"

targets=()
for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
cmake -S . -B "$out" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DKV_FUZZ=ON \
  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$out" -j"$(nproc)" --target "${targets[@]}"

# Seeds: a few inputs of each kind, so the runs start from meaningful ones.
seed() {  # target, file name, bytes (printf format)
  mkdir -p "$out/corpus/$1"
  # shellcheck disable=SC2059
  printf "$3" > "$out/corpus/$1/seed-$2"
}
seed data_reader_fuzz customers '\x00"A100","Name",1 Elm St,"Springfield","IL","62701",,,\r\n'
seed data_reader_fuzz sales '\x55"A100","03-15-1993",20,1.2,21.2\r\n"B",x,.5,0,1.5D+16\r\n'
seed data_reader_fuzz config '\xa5Shop\r\n1000\r\nN\r\n1\r\n1\r\n0.0725\r\n\x1a'
seed read_field_fuzz text '\x00\x05\x0aA100 "quoted", more\r'
seed read_field_fuzz number '\x01\x17\x4f-1.5D+3\x00\x4b\x00\x53 7\r'
seed read_field_fuzz integer '\x02\x18\x00abc\r99999\r\x00\x52 12\x08\r'
seed format_using_fuzz money '\x0a$##,###.##\x00\x02\x80\x00\x00\x00\x00\x00\x00\xf0\x3f'
seed format_using_fuzz text '\x0d\\  \\ & ###.#\x01\x03abc\x00\x03\x01\x01x'
seed mask_format_fuzz mask '\x00\x07 1234.5#,###.##'
seed mask_format_fuzz exponent '\x00\x08 1.5D+16**$###,###,###,###,###,###.##'
seed mask_format_fuzz value '\x01\x02\x66\x66\x66\x66\x66\x66\x05\x40'

# Runs every target at once; each fails on its own.
pids=()
for name in "${targets[@]}"; do
  "./$out/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" "$out/corpus/$name" \
    >"$out/$name.log" 2>&1 &
  pids+=($!)
done

# Beside them, the monkey test of the fault tests at length: random keys into
# every screen of the whole program, for a range of seeds, with the test
# binary of the sanitizer build when there is one.
monkey_tests=${KV_TESTS:-}
for candidate in build-sanitize/kvtests build/kvtests; do
  if [ -z "$monkey_tests" ] && [ -x "$candidate" ]; then monkey_tests=$candidate; fi
done
monkey_pid=
if [ -n "$monkey_tests" ]; then
  KV_MONKEY_KEYS=${KV_MONKEY_KEYS:-50000} \
  KV_MONKEY_FIRST_SEED=${KV_MONKEY_FIRST_SEED:-1} \
  KV_MONKEY_LAST_SEED=${KV_MONKEY_LAST_SEED:-4} \
    "$monkey_tests" --gtest_filter='FaultTest.RandomKeysIntoEveryScreenLeaveWholeFiles' \
    >"$out/monkey.log" 2>&1 &
  monkey_pid=$!
else
  echo "monkey: no test binary (build/kvtests) yet, not run"
fi
failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$')
    echo "fuzz $name: ${runs:-?} inputs, no crash"
  else
    failed=1
    echo "fuzz $name: FAILED (log $out/$name.log)"
    tail -n 40 "$out/$name.log"
  fi
done
if [ -n "$monkey_pid" ]; then
  if wait "$monkey_pid"; then
    echo "monkey ($monkey_tests): ${KV_MONKEY_KEYS:-50000} keys for seeds" \
      "${KV_MONKEY_FIRST_SEED:-1} to ${KV_MONKEY_LAST_SEED:-4}, files whole"
  else
    failed=1
    echo "monkey: FAILED (log $out/monkey.log)"
    tail -n 40 "$out/monkey.log"
  fi
fi
exit "$failed"
