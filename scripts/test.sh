#!/usr/bin/env bash
# Builds Kassavander and runs every test: once in the normal build, once
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz
# targets for a bounded time. Every step runs even when an earlier one
# failed; the last line counts the tests of all of them:
#
#   Tests: N passed, M failed, K skipped
#
# and the exit status is 0 only when nothing failed. A build that fails
# counts as one failed test (its tests could not run).
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
skipped=0
jobs=$(nproc)

# Adds a ctest run's counts from its JUnit file to the totals.
count_ctest() {  # junit file
  local file=$1 tests failures skips disabled
  if [ ! -s "$file" ]; then
    echo "no test results in $file"
    failed=$((failed + 1))
    return
  fi
  tests=$(grep -m1 -o 'tests="[0-9]*"' "$file" | grep -o '[0-9]*')
  failures=$(grep -m1 -o 'failures="[0-9]*"' "$file" | grep -o '[0-9]*')
  skips=$(grep -m1 -o 'skipped="[0-9]*"' "$file" | grep -o '[0-9]*')
  disabled=$(grep -m1 -o 'disabled="[0-9]*"' "$file" | grep -o '[0-9]*')
  passed=$((passed + tests - failures - skips - disabled))
  failed=$((failed + failures))
  skipped=$((skipped + skips + disabled))
}

# Configures and builds one tree and runs its tests.
build_and_test() {  # build directory, cmake options...
  local dir=$1
  shift
  rm -f "$dir/ctest.xml"
  if ! cmake -S . -B "$dir" "$@" >/dev/null || ! cmake --build "$dir" -j"$jobs"; then
    echo "build in $dir FAILED"
    failed=$((failed + 1))
    return
  fi
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --output-junit ctest.xml) 2>&1 |
    tee "$dir/ctest.log"
  count_ctest "$dir/ctest.xml"
}

if ! bash scripts/install-deps.sh; then
  echo "installing the packages the tests need FAILED"
  failed=$((failed + 1))
fi

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DBUILD_TESTING=ON

# The fuzz targets, built with clang, each run for a bounded time, and the
# monkey run beside them: each counts as one test.
mkdir -p build-fuzz
bash scripts/fuzz.sh 15 2>&1 | tee build-fuzz/run.log
fuzz_status=${PIPESTATUS[0]}
fuzz_passed=$(grep -cE '^(fuzz [a-z_]+: .*no crash|monkey \(.*files whole)$' build-fuzz/run.log)
fuzz_failed=$(grep -cE '^(fuzz [a-z_]+|monkey): FAILED' build-fuzz/run.log)
if [ "$fuzz_status" -ne 0 ] && [ "$fuzz_failed" -eq 0 ]; then
  fuzz_failed=1  # the fuzz build itself failed
fi
passed=$((passed + fuzz_passed))
failed=$((failed + fuzz_failed))

echo "Tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
