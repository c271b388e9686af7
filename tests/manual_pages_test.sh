#!/usr/bin/env bash
# The manual pages as installed: man and groff format each without a
# warning, each has the sections a reader looks for, and kassavander(1)
# names the help text where this install put it.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
check() {  # page, sections it must have
  local page="$prefix/share/man/$1" messages
  shift
  [ -f "$page" ] || { echo "not installed: $page"; failed=1; return; }
  messages=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  messages+=$'\n'$(zcat "$page" | groff -ww -man -Tutf8 2>&1 >/dev/null)
  [ -z "${messages//$'\n'/}" ] || { echo "$page:"; echo "$messages"; failed=1; }
  for section in NAME "$@"; do
    zcat "$page" | grep -qx "\.SH \"*$section\"*" || { echo "$page: no $section"; failed=1; }
  done
}
check man1/kassavander.1.gz SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" \
  EXAMPLES "SEE ALSO"
for command in report export backup restore reprint verify; do
  check "man1/kassavander-$command.1.gz" SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES \
    "SEE ALSO"
done
check man1/tillconf.1.gz SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"
check man5/kassavander.5.gz DESCRIPTION EXAMPLES "SEE ALSO"
zcat "$prefix/share/man/man1/kassavander.1.gz" | grep -qF "$prefix/share/kassavander/manual.doc" ||
  { echo "kassavander(1) does not name $prefix/share/kassavander/manual.doc"; failed=1; }
[ -f "$prefix/share/kassavander/manual.doc" ] || { echo "manual.doc not installed"; failed=1; }
exit "$failed"
