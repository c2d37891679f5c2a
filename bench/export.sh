#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark of `dosgfx export` on a directory of 512 SCR pictures, side by side in
# one hyperfine run with: the same export with -j 8; libpng alone encoding the same 512 pictures
# with the same settings (png-alone); one ImageMagick `convert -size 320x200 -depth 8 gray:F F.png`
# per picture. Then the peak resident size of the export at -j 1, and a check that -j 1 and -j 8
# wrote the same bytes.
#   bench/export.sh [BUILD_DIR]      (default: build)
# Targets: -j 1 at most 1.3 x libpng alone; at least 5 x faster than ImageMagick; -j 8 at least
# 5 x faster than -j 1; peak resident size under 16 MiB at -j 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dosgfx="$build/dosgfx"
alone="$build/bench/png-alone"
for tool in "$dosgfx" "$alone" /usr/bin/convert /usr/bin/hyperfine /usr/bin/time; do
  [ -x "$tool" ] || { echo "export.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 512 different 320 x 200 pictures of bands, blocks and scattered dots (neither noise nor flat).
python3 - <<'PY'
import os
os.mkdir('in')
for n in range(512):
    buf = bytearray(64000)
    for y in range(200):
        for x in range(320):
            v = ((x // (4 + n % 5)) + (y // 3) * 3 + n * 11) % 64 + 64 * ((x * y + n) // 5000 % 3)
            if (x * 7 + y * 13 + n) % 23 == 0:
                v += 128
            buf[y * 320 + x] = v % 256
    with open('in/P%03d.SCR' % n, 'wb') as f:
        f.write(buf)
PY
mkdir -p alone im

echo "== whole-process time, 512 SCR pictures (hyperfine, medians) =="
hyperfine -N --warmup 1 --runs 7 --export-json times.json \
  --command-name "dosgfx export -j 1" "$dosgfx export -j 1 -o j1 in" \
  --command-name "dosgfx export -j 8" "$dosgfx export -j 8 -o j8 in" \
  --command-name "libpng alone" "$alone alone $(ls in/*.SCR | tr '\n' ' ')" \
  --command-name "ImageMagick, one convert per picture" \
  "bash -c 'for f in in/*.SCR; do convert -size 320x200 -depth 8 gray:\$f im/\${f#in/}.png; done'" \
  >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }

python3 - <<'PY'
import json
r = {x['command']: x for x in json.load(open('times.json'))['results']}
m = {k: v['median'] for k, v in r.items()}
j1, j8 = m['dosgfx export -j 1'], m['dosgfx export -j 8']
alone, im = m['libpng alone'], m['ImageMagick, one convert per picture']
for name, t in m.items():
    print(f"{name:<40} {t * 1000:>10.1f} ms  (min {r[name]['min'] * 1000:.1f}, max {r[name]['max'] * 1000:.1f})")
print(f"-j 1 / libpng alone: {j1 / alone:.2f}x (target at most 1.3x)")
print(f"ImageMagick / -j 1: {im / j1:.1f}x (target at least 5x)")
print(f"-j 1 / -j 8: {j1 / j8:.1f}x (target at least 5x)")
PY

echo "== the same bytes for -j 1 and -j 8 =="
if diff -r j1 j8 >/dev/null; then echo "identical: yes"; else echo "identical: NO"; fi

echo "== peak resident size (/usr/bin/time -v) =="
rm -rf rss
/usr/bin/time -v "$dosgfx" export -j 1 -o rss in >/dev/null 2>time.log
kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' time.log)
echo "dosgfx export -j 1, 512 SCR: peak ${kib} KiB (target under 16 MiB = 16384 KiB)"
