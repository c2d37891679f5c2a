#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark of the memory `dosgfx sheet` needs: the peak resident size
# (/usr/bin/time -v) of a sheet of 300 and of 3,000 OBR files of 160 x 100 pixels, three runs of
# each, interleaved. 300 files are one page (77 rows of 4 cells); 3,000 are ten pages, written one
# after the other, so the peak stays that of one page.
#   bench/sheet.sh [BUILD_DIR]      (default: build)
# Target: the 3,000-file sheet's median peak at most 1.5 times the 300-file sheet's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dosgfx="$build/dosgfx"
for tool in "$dosgfx" /usr/bin/time; do
  [ -x "$tool" ] || { echo "sheet.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
import os
for n in (300, 3000):
    d = "obr%d" % n
    os.mkdir(d)
    for i in range(n):
        with open("%s/P%04d.OBR" % (d, i), "wb") as f:
            f.write(bytes([0, 160, 0, 100]) + bytes((i * 7 + j) % 256 for j in range(16000)))
PY

# One run: "seconds peak_kib pages".
measure() {
  local n=$1 out
  rm -f "sheet$n"*.png
  out=$(/usr/bin/time -f "%e %M" "$dosgfx" sheet -q -o "sheet$n.png" "obr$n" 2>&1 >/dev/null)
  echo "$(tail -n 1 <<<"$out") $(ls "sheet$n"*.png | wc -l)"
}

declare -a small large
for run in 1 2 3; do
  small+=("$(measure 300)")
  large+=("$(measure 3000)")
done
printf '%s\n' "${small[@]}" >small.txt
printf '%s\n' "${large[@]}" >large.txt

/usr/bin/python3 - <<'PY'
import statistics
def load(name):
    rows = [line.split() for line in open(name) if line.strip()]
    return [float(r[0]) for r in rows], [int(r[1]) for r in rows], rows[0][2]
for n, name in ((300, "small.txt"), (3000, "large.txt")):
    seconds, peaks, pages = load(name)
    print(f"sheet of {n} files: {pages} PNG(s), median {statistics.median(seconds):.2f} s, "
          f"median peak {statistics.median(peaks)} KiB (runs: {', '.join(map(str, peaks))})")
_, small, _ = load("small.txt")
_, large, _ = load("large.txt")
ratio = statistics.median(large) / statistics.median(small)
print(f"ratio of peaks 3000 / 300: {ratio:.2f}x (target at most 1.5x)")
PY
