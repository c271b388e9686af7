#!/usr/bin/env bash
# The Debian package as a maintainer builds it (dpkg-buildpackage -us -uc -b
# on a copy of the source): it builds, lintian finds no error and no warning
# in it, it installs (into a private root with its own package database)
# with its files and dependencies, and the installed tillconf and kassavander
# set up and start a fresh shop directory, whose Help shows the installed
# help text.
#
#   bash tests/package_test.sh SOURCEDIR BUILDDIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
socket="kvpkg-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/install-deps.sh"; exit 1; }
done
# The source without its builds, its history and what a package build leaves.
mkdir "$work/kassavander"
tar -C "$source" --exclude=./.git --exclude='./build*' --exclude='./obj-*' --exclude=./demo-shop \
  --exclude=./debian/kassavander --exclude=./debian/.debhelper --exclude=./debian/files \
  --exclude='./debian/*.substvars' --exclude='./debian/*.log' --exclude=./debian/debhelper-build-stamp \
  -cf - . | tar -C "$work/kassavander" -xf -
(cd "$work/kassavander" && DEB_BUILD_OPTIONS="parallel=4" dpkg-buildpackage -us -uc -b \
  >"$work/build.log" 2>&1) || { tail -50 "$work/build.log"; exit 1; }
deb=$(ls "$work"/kassavander_*.deb)

# Depends is computed from the binaries, with versions.
dpkg-deb -f "$deb" Depends > "$work/depends"
for library in libc6 libncursesw6 libstdc++6; do
  grep -Fq "$library (>= " "$work/depends" ||
    { echo "Depends lacks a versioned $library: $(cat "$work/depends")"; exit 1; }
done
dpkg-deb -c "$deb" > "$work/contents"
for f in ./usr/bin/kassavander ./usr/bin/tillconf ./usr/share/kassavander/manual.doc \
         ./usr/share/man/man1/kassavander.1.gz ./usr/share/man/man1/tillconf.1.gz \
         ./usr/share/man/man1/kassavander-report.1.gz ./usr/share/man/man1/kassavander-export.1.gz \
         ./usr/share/man/man1/kassavander-backup.1.gz ./usr/share/man/man1/kassavander-restore.1.gz \
         ./usr/share/man/man1/kassavander-reprint.1.gz ./usr/share/man/man1/kassavander-verify.1.gz \
         ./usr/share/man/man5/kassavander.5.gz ./usr/share/doc/kassavander/copyright \
         ./usr/share/doc/kassavander/changelog.gz; do
  grep -q " $f\$" "$work/contents" || { echo "missing in package: $f"; exit 1; }
done
# The README, with the whole guide to the devices and CUPS (compressed, as
# Debian keeps a large document).
grep -Eq " ./usr/share/doc/kassavander/README\.md(\.gz)?\$" "$work/contents" ||
  { echo "missing in package: ./usr/share/doc/kassavander/README.md"; exit 1; }
# The CUPS client for tillconf's queue options, and the PDF queue for a trial.
[ "$(dpkg-deb -f "$deb" Recommends)" = "cups-client" ] ||
  { echo "Recommends is not cups-client: $(dpkg-deb -f "$deb" Recommends)"; exit 1; }
[ "$(dpkg-deb -f "$deb" Suggests)" = "printer-driver-cups-pdf" ] ||
  { echo "Suggests is not printer-driver-cups-pdf: $(dpkg-deb -f "$deb" Suggests)"; exit 1; }

# Clean also of the informational and pedantic tags (overrides say why).
if ! lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" > "$work/lintian" 2>&1 ||
   grep -Eq '^[EWIP]: ' "$work/lintian"; then
  echo "lintian reports:"; cat "$work/lintian"; exit 1
fi

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --force-not-root --force-depends --force-script-chrootless --root="$root" \
  --admindir="$root/var/lib/dpkg" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
dpkg --admindir="$root/var/lib/dpkg" -s kassavander | grep -q "Status: install ok installed"

shop="$work/shop"
mkdir -p "$shop"
(cd "$shop" && "$root/usr/bin/tillconf" --batch --name="Package Test Shop" --message="Hello" >/dev/null)
grep -q "Package Test Shop" "$shop/posdata.cfg"

command -v tmux >/dev/null || { echo "tmux missing: the start is not tried"; exit 0; }
pane() { tmux -L "$socket" capture-pane -p -t kv; }
# Waits up to twenty seconds for the pane to show a text.
waitFor() {
  deadline=$(($(date +%s) + 20))
  until pane | grep -qF -- "$1"; do
    if [ "$(date +%s)" -gt "$deadline" ]; then
      echo "not shown: $1"; pane; exit 1
    fi
    sleep 0.05
  done
}
tmux -L "$socket" -f /dev/null new-session -d -s kv -x 80 -y 25 \
  "'$root/usr/bin/kassavander' '$shop'; echo EXITED:\$?; sleep 30"
tmux -L "$socket" set -g escape-time 0
waitFor "Kassavander v3.1t"
tmux -L "$socket" send-keys -t kv x
waitFor "[H]elp"
# Help with no manual.doc in the shop directory: the installed one.
tmux -L "$socket" send-keys -t kv h
waitFor "[ MANUAL.DOC ]"
waitFor "KASSAVANDER  -  HELP FOR THE SHOP"
ls "$shop" | grep -qi '^manual\.doc$' && { echo "a help text appeared in the shop"; exit 1; }
tmux -L "$socket" send-keys -t kv Escape
waitFor "[H]elp"
tmux -L "$socket" send-keys -t kv Escape
waitFor "EXITED:0"
# The work without the screen, on the data files the start made.
"$root/usr/bin/kassavander" export "$shop" | grep -q "^code,name,date,total_sales,taxes,total"
echo "package test passed"
