#!/usr/bin/env bash
# Builds Kassavander and starts it in the demo shop directory (demo-shop/),
# which tillconf sets up the first time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --build-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target kassavander tillconf

mkdir -p demo-shop/A:
cd demo-shop
if [ ! -e posdata.cfg ]; then
  ../build/tillconf --batch --name="Corner Computer Shop" --address="12 Main Street, Suite 4" \
    --city=Springfield --state=IL --zip=62701 --phone="(217) 555-0100" --first-invoice=1000 \
    --drawer=N --drawer-port=1 --printer=1 --tax-rate=0.0725 \
    --message="Thank you for your business, come again!"
fi
[ -e manual.doc ] || cp ../manual.doc . 2>/dev/null || true
exec ../build/kassavander
