#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark of the folder import, side by side in one hyperfine run: `dosgfx import
# -o GAME OUT` of 512 exported SCR pictures whose PNGs were all edited (with Pillow, as indexed
# PNGs), against one ImageMagick `convert F.png -depth 8 gray:F` per picture; the same folder
# import with -j 1; and the folder import of the same 512 pictures when nothing changed since (the
# sidecars record every PNG as it is).
#   bench/folder_import.sh [BUILD_DIR]      (default: build)
# Targets: the changed folder at least 20x faster per picture than ImageMagick; the unchanged
# folder within 50 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dosgfx="$build/dosgfx"
for tool in "$dosgfx" /usr/bin/convert /usr/bin/hyperfine /usr/bin/python3; do
  [ -x "$tool" ] || { echo "folder_import.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 512 different 320 x 200 pictures of bands, blocks and scattered dots, exported; then every PNG
# edited: a block of another colour painted into it, saved again as an indexed PNG.
/usr/bin/python3 - <<'PY'
import os
os.mkdir('game')
for n in range(512):
    rows = []
    for y in range(200):
        rows.append(bytes(((x // (4 + n % 5)) + (y // 3) * 3 + n * 11) % 64
                          + 64 * ((x * y + n) // 5000 % 3)
                          + (128 if (x * 7 + y * 13 + n) % 23 == 0 else 0) & 255
                          for x in range(320)))
    with open('game/P%03d.SCR' % n, 'wb') as f:
        f.write(b''.join(rows))
PY
cp "$root/samples/paleta1.pal" .
"$dosgfx" export -o exported game >/dev/null
cp -a game game-orig
/usr/bin/python3 - <<'PY'
import glob
from PIL import Image
for n, path in enumerate(sorted(glob.glob('exported/*.png'))):
    im = Image.open(path)
    im.load()
    for y in range(20 + n % 50, 80 + n % 50):
        for x in range(40 + n % 100, 140 + n % 100):
            im.putpixel((x, y), (n * 7 + x) % 256)
    im.save(path)
PY
mkdir -p im
# The unchanged case: a folder import has brought the sidecars up to date.
cp -a exported settled
cp -a game-orig game-settled
"$dosgfx" import -o game-settled settled >/dev/null
restore='rm -rf out game && cp -a exported out && cp -a game-orig game'

echo "== whole-process time, 512 SCR pictures (hyperfine, medians) =="
hyperfine -N --warmup 1 --runs 10 --export-json times.json \
  --prepare "bash -c '$restore'" --command-name "dosgfx folder import, 512 changed" \
    "$dosgfx import -o game out" \
  --prepare "bash -c '$restore'" --command-name "dosgfx folder import -j 1, 512 changed" \
    "$dosgfx import -j 1 -o game out" \
  --prepare true --command-name "ImageMagick, one convert per picture" \
    "bash -c 'for f in exported/*.png; do /usr/bin/convert \$f -depth 8 gray:im/\${f#exported/}.raw; done'" \
  --prepare true --command-name "dosgfx folder import, nothing changed" \
    "$dosgfx import -o game-settled settled" \
  >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }

# The imported games are what the PNGs show, and the unchanged one was left alone.
cmp -s game/P000.SCR game-orig/P000.SCR && { echo "folder_import.sh: P000.SCR was not imported" >&2; exit 1; }
cmp -s game-settled/P511.SCR game/P511.SCR || { echo "folder_import.sh: the imports differ" >&2; exit 1; }

/usr/bin/python3 - <<'PY'
import json
r = {x['command']: x for x in json.load(open('times.json'))['results']}
m = {k: v['median'] for k, v in r.items()}
for name, t in m.items():
    print(f"{name:<42} {t * 1000:>10.1f} ms  (min {r[name]['min'] * 1000:.1f}, max {r[name]['max'] * 1000:.1f})")
changed = m['dosgfx folder import, 512 changed']
im = m['ImageMagick, one convert per picture']
settled = m['dosgfx folder import, nothing changed']
print(f"per picture: dosgfx {changed / 512 * 1000:.3f} ms, ImageMagick {im / 512 * 1000:.3f} ms")
print(f"changed folder: {im / changed:.1f}x faster per picture than ImageMagick (target at least "
      f"20x: {'met' if im / changed >= 20 else 'NOT met'})")
print(f"unchanged folder: {settled * 1000:.1f} ms (target within 50 ms: "
      f"{'met' if settled <= 0.050 else 'NOT met'})")
PY
