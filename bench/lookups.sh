#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark of `dosgfx list` and `dosgfx check` on directories where every lookup
# misses: 3,000 and 30,000 OBR files without a paleta1.pal (list looks for it in the current
# directory and beside the files), and as many PCK files without TABs (check and list look for
# each TAB). Side by side in one hyperfine run, with the same OBR directories holding a
# paleta1.pal for comparison. Linear time means 10 times the files take about 10 times as long.
#   bench/lookups.sh [BUILD_DIR]      (default: build)
# Target: 30,000 files take at most 15 times as long as 3,000, for each command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dosgfx="$build/dosgfx"
for tool in "$dosgfx" /usr/bin/hyperfine; do
  [ -x "$tool" ] || { echo "lookups.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
import os
obr = bytes([0, 4, 0, 2]) + bytes(range(8))  # a 4 x 2 OBR
pck = bytes([0, 0xFF])                         # one empty record; its TAB is missing
for n in (3000, 30000):
    for kind, data in (("obr", obr), ("pck", pck)):
        d = "%s%d" % (kind, n)
        os.mkdir(d)
        for i in range(n):
            with open("%s/F%05d.%s" % (d, i, kind.upper()), "wb") as f:
                f.write(data)
    d = "pal%d" % n
    os.mkdir(d)
    for i in range(n):
        with open("%s/F%05d.OBR" % (d, i), "wb") as f:
            f.write(obr)
    with open(d + "/paleta1.pal", "w") as f:
        f.write("JASC-PAL\r\n0100\r\n256\r\n" + "0 0 0\r\n" * 256)
PY

echo "== whole-process time (hyperfine, medians; no palette file in the current directory) =="
# list and check exit 2 for the PCKs (their TABs are missing): -i takes that as expected.
hyperfine -N -i --warmup 1 --runs 5 --export-json times.json \
  --command-name "list 3000 OBR, no palette" "$dosgfx list obr3000" \
  --command-name "list 30000 OBR, no palette" "$dosgfx list obr30000" \
  --command-name "list 3000 OBR, palette beside" "$dosgfx list pal3000" \
  --command-name "list 30000 OBR, palette beside" "$dosgfx list pal30000" \
  --command-name "check 3000 PCK, no TAB" "$dosgfx check pck3000" \
  --command-name "check 30000 PCK, no TAB" "$dosgfx check pck30000" \
  --command-name "list 3000 PCK, no TAB" "$dosgfx list pck3000" \
  --command-name "list 30000 PCK, no TAB" "$dosgfx list pck30000" \
  >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }

/usr/bin/python3 - <<'PY'
import json
r = {x['command']: x for x in json.load(open('times.json'))['results']}
for name, x in r.items():
    print(f"{name:<36} {x['median'] * 1000:>10.1f} ms  (min {x['min'] * 1000:.1f}, max {x['max'] * 1000:.1f})")
for what in ("list OBR, no palette", "list OBR, palette beside", "check PCK, no TAB",
             "list PCK, no TAB"):
    verb, rest = what.split(" ", 1)
    kind, tail = rest.split(",", 1)
    small = r[f"{verb} 3000 {kind},{tail}"]['median']
    large = r[f"{verb} 30000 {kind},{tail}"]['median']
    print(f"ratio 30000 / 3000, {what}: {large / small:.1f}x (target at most 15x)")
PY
