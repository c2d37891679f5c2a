#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# man_pages_test.sh MAN_DIR VERSION: every manual page formats without a warning (groff -ww and
# man --warnings) and names the version it describes in its title line.
set -uo pipefail
dir=$1
version=$2
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
shopt -s nullglob
pages=("$dir"/*.1)
[ ${#pages[@]} -gt 0 ] || { echo "no manual pages in $dir"; exit 1; }
bad=0
for page in "${pages[@]}"; do
  name=$(basename "$page")
  out=$( { groff -ww -z -man "$page"; MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >/dev/null; } 2>&1)
  if [ -n "$out" ]; then echo "$name: $out"; bad=1; fi
  grep -q "^\.TH .*\"dosgfx $version\"" "$page" || { echo "$name: its title line does not name dosgfx $version"; bad=1; }
done
echo "${#pages[@]} manual pages checked"
exit $bad
