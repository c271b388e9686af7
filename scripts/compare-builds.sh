#!/bin/sh
# Builds two commits in temporary worktrees and compares what they show and
# print for two whole sales and the reports: the screen cells before every key
# of a nine-item taxed sale and of a sale with a new customer, the invoices,
# the shop's files after them, reports A-D as printed from the menu's report
# functions, and `kassavander report A|B|C|D` on that shop.
#
#   scripts/compare-builds.sh COMMIT_A COMMIT_B
#
# The dumper (scripts/compare-builds/whole_sale_dump.cpp) is copied into each
# worktree's tests and run there as WholeSaleDump.*. Exit status 0 when every
# file is equal. KV_JOBS sets the build's parallel jobs (default 4); KV_KEEP=1
# keeps the worktrees and dumps.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 COMMIT_A COMMIT_B" >&2
  exit 2
fi

repo=$(git rev-parse --show-toplevel)
dumper="$repo/scripts/compare-builds/whole_sale_dump.cpp"
jobs=${KV_JOBS:-4}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")

cleanup() {
  for side in a b; do
    if [ -d "$scratch/tree-$side" ]; then
      git -C "$repo" worktree remove --force "$scratch/tree-$side" 2>/dev/null || true
    fi
  done
  if [ "${KV_KEEP:-0}" != 1 ]; then
    rm -rf "$scratch"
  else
    echo "kept in $scratch"
  fi
}
trap cleanup EXIT

# Builds one commit and writes its dump into $scratch/dump-SIDE.
dump() {
  side=$1
  commit=$2
  tree="$scratch/tree-$side"
  out="$scratch/dump-$side"
  git -C "$repo" worktree add --detach --quiet "$tree" "$commit"
  cp "$dumper" "$tree/tests/zz_whole_sale_dump_test.cpp"
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    >"$scratch/cmake-$side.log" 2>&1
  if ! cmake --build "$tree/build" -j"$jobs" --target kvtests kassavander \
    >"$scratch/build-$side.log" 2>&1; then
    tail -n 30 "$scratch/build-$side.log" >&2
    echo "$commit does not build" >&2
    exit 1
  fi
  mkdir -p "$out"
  KV_DUMP_DIR="$out" "$tree/build/kvtests" --gtest_filter='WholeSaleDump.*' \
    >"$scratch/dump-$side.log" 2>&1 || {
    cat "$scratch/dump-$side.log" >&2
    echo "the dump of $commit failed" >&2
    exit 1
  }
  shop="$scratch/shop-$side"
  for report in A B C D; do
    rm -rf "$shop"
    cp -R "$out/shop" "$shop"
    customer=
    [ "$report" = A ] && customer=--customer=C100
    (cd "$scratch" && "$tree/build/kassavander" report "$report" $customer "$shop") \
      >"$out/command-report-$report.txt" 2>&1 || echo "exit $?" >>"$out/command-report-$report.txt"
  done
  rm -rf "$out/shop" "$shop"
  echo "$side: $(git -C "$repo" rev-parse --short "$commit")"
}

dump a "$1"
dump b "$2"

status=0
for file in $(cd "$scratch/dump-a" && ls); do
  if cmp -s "$scratch/dump-a/$file" "$scratch/dump-b/$file"; then
    echo "equal    $file ($(wc -c <"$scratch/dump-a/$file") bytes)"
  else
    echo "DIFFERS  $file"
    status=1
  fi
done
for file in $(cd "$scratch/dump-b" && ls); do
  [ -e "$scratch/dump-a/$file" ] || { echo "ONLY IN B $file"; status=1; }
done
[ $status -eq 0 ] && echo "all equal" || echo "the builds differ"
exit $status
