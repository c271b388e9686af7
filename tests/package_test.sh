#!/usr/bin/env bash
# The Debian package: it builds, installs (into a private root with its own
# package database) with its files and dependencies, and the installed
# tillconf and kassavander set up and start a fresh shop directory.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
socket="kvpkg-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/kassavander_*.deb)
dpkg-deb -f "$deb" Depends > "$work/depends"
grep -q libncursesw6 "$work/depends"
dpkg-deb -c "$deb" > "$work/contents"
for f in ./usr/bin/kassavander ./usr/bin/tillconf ./usr/share/man/man1/kassavander.1 \
         ./usr/share/man/man1/tillconf.1 ./usr/share/kassavander/manual.doc; do
  grep -q " $f\$" "$work/contents" || { echo "missing in package: $f"; exit 1; }
done

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --force-not-root --force-depends --force-script-chrootless --root="$root" \
  --admindir="$root/var/lib/dpkg" -i "$deb" >/dev/null
dpkg --admindir="$root/var/lib/dpkg" -s kassavander | grep -q "Status: install ok installed"

shop="$work/shop"
mkdir -p "$shop"
(cd "$shop" && "$root/usr/bin/tillconf" --batch --name="Package Test Shop" --message="Hello" >/dev/null)
grep -q "Package Test Shop" "$shop/posdata.cfg"

command -v tmux >/dev/null || { echo "tmux missing: the start is not tried"; exit 0; }
tmux -L "$socket" -f /dev/null new-session -d -s kv -x 80 -y 25 \
  "cd '$shop' && '$root/usr/bin/kassavander'; echo EXITED:\$?; sleep 30"
tmux -L "$socket" set -g escape-time 0
seen=""
for _ in $(seq 400); do
  if tmux -L "$socket" capture-pane -p -t kv | grep -q "Kassavander v3.1t"; then seen=yes; break; fi
  sleep 0.05
done
[ -n "$seen" ] || { echo "title screen not shown"; tmux -L "$socket" capture-pane -p -t kv; exit 1; }
tmux -L "$socket" send-keys -t kv x
sleep 0.3
tmux -L "$socket" send-keys -t kv Escape
for _ in $(seq 400); do
  if tmux -L "$socket" capture-pane -p -t kv | grep -q "EXITED:0"; then
    echo "package test passed"
    exit 0
  fi
  sleep 0.05
done
echo "the program did not end"; tmux -L "$socket" capture-pane -p -t kv; exit 1
