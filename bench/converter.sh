#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark of the converter: a 320 x 200 8-bit BMP (uncompressed and RLE8) to OBR
# and to GRF, measured side by side in one hyperfine run with ImageMagick doing the same reading job
# (decoding the BMP to raw 8-bit samples), then the converter's peak resident size.
#   bench/converter.sh [BUILD_DIR]      (default: build)
# Targets: at least 10 times faster than ImageMagick; peak resident size under 4 MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
converter="$build/converter"
imagemagick=/usr/bin/convert
for tool in "$converter" "$imagemagick" /usr/bin/hyperfine /usr/bin/time; do
  [ -x "$tool" ] || { echo "converter.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The input: a fixed 320 x 200 picture of 256 colours, as a 40-byte-header BMP without compression,
# and the same picture as ImageMagick's default BMP (124-byte header, RLE8).
python3 - <<'EOF'
import struct
w, h = 320, 200
table = b''.join(bytes([(i * 3) % 256, (i * 5) % 256, (i * 7) % 256, 0]) for i in range(256))
rows = b''.join(bytes(((x // 8) * 3 + (y // 5) * 7 + ((x * y) % 13 == 0)) % 256 for x in range(w))
                for y in reversed(range(h)))
header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
offset = 14 + 40 + len(table)
with open('pic.bmp', 'wb') as f:
    f.write(b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + header + table + rows)
EOF
"$imagemagick" pic.bmp -type palette rle.bmp

echo "== whole-process time, 320 x 200 (hyperfine, no shell) =="
hyperfine -N --warmup 20 --min-runs 200 --export-json times.json \
  --command-name "converter to OBR" "$converter pic.bmp" \
  --command-name "converter to GRF" "$converter pic.bmp g" \
  --command-name "converter RLE8 to OBR" "$converter rle.bmp" \
  --command-name "ImageMagick convert" "$imagemagick pic.bmp -depth 8 gray:out.gray" \
  >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }

python3 - <<'EOF'
import json
results = {r['command']: r for r in json.load(open('times.json'))['results']}
im = results['ImageMagick convert']['median']
print(f"{'command':<24} {'median':>10} {'ImageMagick / this':>20}")
for name, r in results.items():
    print(f"{name:<24} {r['median'] * 1000:>8.3f} ms {im / r['median']:>19.1f}x")
worst = min(im / r['median'] for n, r in results.items() if n.startswith('converter'))
print(f"target at least 10x faster than ImageMagick: {'met' if worst >= 10 else 'NOT met'} "
      f"(slowest converter case {worst:.1f}x)")
EOF

echo "== peak resident size (/usr/bin/time -v) =="
worst_kib=0
for args in "pic.bmp" "pic.bmp g" "rle.bmp"; do
  # shellcheck disable=SC2086
  /usr/bin/time -v "$converter" $args 2>time.log >/dev/null
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' time.log)
  printf '%-24s %6s KiB\n' "converter $args" "$kib"
  [ "$kib" -gt "$worst_kib" ] && worst_kib=$kib
done
/usr/bin/time -v "$imagemagick" pic.bmp -depth 8 gray:out.gray 2>time.log >/dev/null
printf '%-24s %6s KiB\n' "ImageMagick convert" "$(sed -n 's/.*Maximum resident set size (kbytes): *//p' time.log)"
if [ "$worst_kib" -lt 4096 ]; then verdict=met; else verdict="NOT met"; fi
echo "target peak resident size under 4 MiB: $verdict (largest ${worst_kib} KiB)"
