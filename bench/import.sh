#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark of dosgfx import, side by side in one hyperfine run with ImageMagick:
# an exact import of a 320 x 200 indexed PNG to SCR against `convert in.png -depth 8 gray:out.raw`;
# a true-colour 320 x 200 PNG mapped with Floyd-Steinberg onto the demo palette against
# `convert in.png -dither FloydSteinberg -remap palette.png out.png`; the same mapping with
# --dither none against the exact import.
#   bench/import.sh [BUILD_DIR]      (default: build)
# Targets: exact at least 10x faster than ImageMagick; Floyd-Steinberg at least 5x faster; no
# dither within 2x of the exact import.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dosgfx="$build/dosgfx"
imagemagick=/usr/bin/convert
for tool in "$dosgfx" "$imagemagick" /usr/bin/hyperfine; do
  [ -x "$tool" ] || { echo "import.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/samples/paleta1.pal" .
cp "$root/samples/SUNSET.SCR" .

# The inputs: the demo set's screen exported as an indexed PNG (as a user edits it), a photo-like
# true-colour picture (ImageMagick's fractal plasma, fixed seed, 8 bits per channel) and the demo
# palette as a 256 x 1 PNG for ImageMagick's -remap.
"$dosgfx" export -o . SUNSET.SCR >/dev/null
mv SUNSET.SCR.png indexed.png
"$imagemagick" -seed 7 -size 320x200 plasma:fractal -depth 8 PNG24:photo.png
python3 - <<'PY'
values = [int(v) for v in open('paleta1.pal').read().split()[3:3 + 768]]
open('palette.ppm', 'wb').write(b'P6 256 1 255\n' + bytes(values))
PY
"$imagemagick" palette.ppm palette.png

echo "== whole-process time, 320 x 200 (hyperfine, no shell) =="
hyperfine -N --warmup 20 --min-runs 100 --export-json times.json \
  --command-name "dosgfx exact to SCR" "$dosgfx import -o E.SCR indexed.png" \
  --command-name "ImageMagick to gray raw" "$imagemagick indexed.png -depth 8 gray:out.raw" \
  --command-name "dosgfx Floyd-Steinberg" \
    "$dosgfx import --dither floyd-steinberg -o F.SCR photo.png" \
  --command-name "ImageMagick FS remap" \
    "$imagemagick photo.png -dither FloydSteinberg -remap palette.png out.png" \
  --command-name "dosgfx no dither" "$dosgfx import --dither none -o N.SCR photo.png" \
  >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }

python3 - <<'PY'
import json
r = {x['command']: x['median'] for x in json.load(open('times.json'))['results']}
for name, t in r.items():
    print(f"{name:<26} {t * 1000:>8.3f} ms")
exact = r['ImageMagick to gray raw'] / r['dosgfx exact to SCR']
fs = r['ImageMagick FS remap'] / r['dosgfx Floyd-Steinberg']
none = r['dosgfx no dither'] / r['dosgfx exact to SCR']
print(f"exact import: {exact:.1f}x faster than ImageMagick (target at least 10x: "
      f"{'met' if exact >= 10 else 'NOT met'})")
print(f"Floyd-Steinberg: {fs:.1f}x faster than ImageMagick (target at least 5x: "
      f"{'met' if fs >= 5 else 'NOT met'})")
print(f"no dither: {none:.2f}x the exact import (target within 2x: "
      f"{'met' if none <= 2 else 'NOT met'})")
PY
