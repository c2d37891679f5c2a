#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A true-colour picture of many colours for comparing builds' colour mapping: a sky, skin tones,
a corner of near-black browns, and a little noise from a fixed generator, so that every mapping's
arithmetic (OKLab, CIEDE2000, the carried error, the own palette) is exercised.

    smooth_picture.py OUT.png
"""
import sys


def smooth_picture(path, width=160, height=100):
    from PIL import Image
    im = Image.new("RGB", (width, height))
    seed = 12345
    pixels = []
    for y in range(height):
        for x in range(width):
            seed = (seed * 1103515245 + 12345) % 2147483648
            noise = seed % 9 - 4
            if x < width // 4 and y > height * 6 // 10:
                c = (18 + x // 4 + noise, 12 + y % 7, 8 + noise // 2)
            elif y < height // 2:
                c = (70 + y + noise, 120 + y + x // 8, 230 - y // 2 + noise)
            else:
                c = (200 + x // 8 + noise, 150 + y // 3, 120 + x // 16 + noise)
            pixels.append(tuple(max(0, min(255, v)) for v in c))
    im.putdata(pixels)
    im.save(path)


if __name__ == "__main__":
    smooth_picture(sys.argv[1])
