#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process speed of the own palette: `dosgfx import -o P.GRF photo.png` (a GRF from true
# colour without a palette file makes a palette for the picture and maps it) beside pngquant's
# 256 colours of the same picture, in one hyperfine run: wall-clock medians, and CPU time (user +
# system, hyperfine's means) against wall, which shows threads that spin.
#   bench/own_palette.sh [BUILD_DIR]      (default: build)
# Pictures, 320 x 200: ImageMagick's fractal plasma (fixed seed; nearly every pixel its own
# colour) and the astronaut photo of python3-skimage's data, where Debian installs it.
# Targets: at most 40 ms of wall time, CPU at most 1.2 times the wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dosgfx="$build/dosgfx"
imagemagick=/usr/bin/convert
for tool in "$dosgfx" "$imagemagick" /usr/bin/hyperfine /usr/bin/pngquant; do
  [ -x "$tool" ] || { echo "own_palette.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$imagemagick" -seed 7 -size 320x200 plasma:fractal -depth 8 PNG24:plasma.png
names=(plasma)
astronaut=/usr/lib/python3/dist-packages/skimage/data/astronaut.png
if [ -r "$astronaut" ]; then
  "$imagemagick" "$astronaut" -resize 320x320 -gravity center -crop 320x200+0+0 +repage \
    -depth 8 PNG24:astronaut.png
  names+=(astronaut)
fi

args=()
for n in "${names[@]}"; do
  args+=(--command-name "dosgfx own palette, $n" "$dosgfx import -o OWN.GRF $n.png")
  args+=(--command-name "pngquant 256, $n" "/usr/bin/pngquant --force -o $n-pq.png 256 $n.png")
done
hyperfine -N --warmup 5 --min-runs 30 --export-json times.json "${args[@]}" >hyperfine.log 2>&1 ||
  { cat hyperfine.log; exit 1; }

/usr/bin/python3 - <<'PY'
import json
rows = json.load(open('times.json'))['results']
print("%-34s %10s %10s %8s" % ("command", "wall", "CPU", "CPU/wall"))
for r in rows:
    wall, cpu = r['median'] * 1000, (r['user'] + r['system']) * 1000
    print("%-34s %7.1f ms %7.1f ms %7.2fx" % (r['command'], wall, cpu, cpu / wall))
ours = [r for r in rows if r['command'].startswith('dosgfx')]
worst = max(ours, key=lambda r: r['median'])
wall = worst['median'] * 1000
cpu = (worst['user'] + worst['system']) * 1000
print("slowest own palette: %s, %.1f ms wall (target at most 40 ms: %s), CPU %.1f ms = %.2fx "
      "the wall time (target at most 1.2x: %s)" % (
          worst['command'], wall, 'met' if wall <= 40 else 'NOT met', cpu, cpu / wall,
          'met' if cpu <= 1.2 * wall else 'NOT met'))
for r in ours:
    name = r['command'].split(', ')[1]
    peer = [p for p in rows if p['command'] == 'pngquant 256, ' + name][0]
    print("%s: pngquant / dosgfx = %.1fx wall, %.1fx CPU" % (
        name, peer['median'] / r['median'],
        (peer['user'] + peer['system']) / (r['user'] + r['system'])))
PY
