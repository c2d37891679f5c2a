#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the web test's fixture folder: one file of every kind the viewer shows, made by the
Linux `dosgfx import` from pictures drawn here, with properties the demo set lacks (a PCK of three
pages, a DAT to scroll far, a GRF from true colour with its own palette, an SPK with transparent
pixels, a lower-case name, a file that does not load), and two palette files of their own.

    make_fixture.py DIR --dosgfx PATH
"""
import argparse
import os
import subprocess
import sys

from PIL import Image


def palette(seed):
    """256 colours as JASC-PAL lines of 8-bit values, different for each seed."""
    colours = []
    for i in range(256):
        colours.append(((i * 7 + seed * 40) % 256, (i * 3 + seed * 90) % 256, (255 - i + seed * 17) % 256))
    return colours


def write_jasc(path, colours):
    with open(path, "w", newline="\r\n") as f:
        f.write("JASC-PAL\n0100\n256\n")
        for r, g, b in colours:
            f.write("%d %d %d\n" % (r, g, b))


def indexed(width, height, pixel, colours):
    """An indexed picture whose pixel (x, y) is pixel(x, y), with the palette `colours`."""
    im = Image.new("P", (width, height))
    im.putdata([pixel(x, y) for y in range(height) for x in range(width)])
    flat = [c for rgb in colours for c in rgb]
    im.putpalette(flat)
    return im


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--dosgfx", required=True)
    args = parser.parse_args()
    args.dosgfx = os.path.abspath(args.dosgfx)
    out = os.path.abspath(args.dir)
    pictures = os.path.join(out, "pictures")
    os.makedirs(pictures, exist_ok=True)
    p1 = palette(1)
    write_jasc(os.path.join(out, "paleta1.pal"), p1)
    write_jasc(os.path.join(out, "paleta2.pal"), palette(2))

    def save(name, im):
        path = os.path.join(pictures, name)
        im.save(path)
        return path

    def run(*arguments):
        result = subprocess.run([args.dosgfx, "import"] + list(arguments), cwd=out,
                                capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit("make_fixture: dosgfx import %s: %s" % (" ".join(arguments), result.stderr))

    run("-o", "SCREEN.SCR", save("screen.png", indexed(
        320, 200, lambda x, y: (x // 10 + y // 10 * 32) % 250, p1)))
    run("-o", "SMALL.OBR", save("small.png", indexed(37, 23, lambda x, y: (x * y) % 256, p1)))
    run("-o", "tiny.obr", save("tiny.png", indexed(5, 3, lambda x, y: 200 + x + y, p1)))
    run("-o", "TALL.DAT", save("tall.png", indexed(32, 450, lambda x, y: (y // 3 + x // 4) % 256, p1)))
    spk = indexed(320, 120, lambda x, y: 255 if (x // 16 + y // 16) % 3 == 0 else (x + y) % 200, p1)
    run("-o", "WIDE.SPK", save("wide.png", spk))
    own = Image.new("RGB", (64, 48))
    own.putdata([((x * 4) % 256, (y * 5) % 256, (x * y) % 256) for y in range(48) for x in range(64)])
    run("-o", "OWN.GRF", save("own.png", own))
    sprites = []
    for n in range(130):
        height = 4 + n % 9
        sprites.append(save("many-%03d.png" % n, indexed(
            31, height, lambda x, y, n=n: 255 if (x + y + n) % 7 == 0 else (n * 2 + x) % 250, p1)))
    run("-o", "MANY.PCK", *sprites)
    with open(os.path.join(out, "BROKEN.OBR"), "wb") as f:
        f.write(b"\x07\x00not a picture")
    for name in os.listdir(pictures):
        os.remove(os.path.join(pictures, name))
    os.rmdir(pictures)


if __name__ == "__main__":
    main()
