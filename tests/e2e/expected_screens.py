# SPDX-License-Identifier: GPL-3.0-or-later
"""What the viewer's screen must hold, worked out from the picture and palette files themselves:
the file layouts decoded independently of the viewer, drawn the way the page view draws them."""

WIDTH, HEIGHT = 320, 200
BACKGROUND = 255


def read(path):
    with open(path, "rb") as f:
        return f.read()


def jasc_palette(path):
    """The 768 8-bit values of a JASC-PAL file written with single spaces (as the demo set is)."""
    lines = [l.strip() for l in open(path, newline="").read().splitlines()]
    while lines and lines[0] in ("JASC-PAL", "0100", "256"):
        lines.pop(0)
    values = []
    for line in lines:
        if line:
            values.extend(int(v) & 0xFF for v in line.split(" ")[:3])
    return values[:768]


def dac_colours(palette8):
    """The colours the monitor shows for 8-bit palette values: 6 bits in the DAC, widened again."""
    out = []
    for v in palette8:
        d = v >> 2
        out.append((d << 2) | (d >> 4))
    return out


class Sprite:
    def __init__(self, width, height, pixels, top=0):
        self.width, self.height, self.pixels, self.top = width, height, bytes(pixels), top


def decode_scr(data):
    return [Sprite(320, 200, data[:64000])]


def decode_obr(data):
    w, h = data[0] << 8 | data[1], data[2] << 8 | data[3]
    return [Sprite(w, h, data[4:4 + w * h])]


def decode_grf(data):
    w, h = ((data[0] << 8 | data[1]) + 1) & 0xFFFF, ((data[2] << 8 | data[3]) + 1) & 0xFFFF
    return [Sprite(w, h, data[773:773 + w * h])], list(data[5:773])


def decode_dat(data, tile_width):
    h = len(data) // tile_width
    return [Sprite(tile_width, h, data[:tile_width * h])]


def decode_spk(data):
    out, i = bytearray(), 0
    while i + 1 < len(data):
        code = data[i] | data[i + 1] << 8
        i += 2
        if code == 0xFFFD:
            break
        count = 2 * (data[i] | data[i + 1] << 8)
        i += 2
        if code == 0xFFFF:
            out += bytes([BACKGROUND]) * count
        elif code == 0xFFFE:
            out += data[i:i + count]
            i += count
    h = len(out) // 320
    return [Sprite(320, h, out[:320 * h])]


def decode_pck(data, tab):
    """Each record: top offset, runs "FE n" of n - 1 transparent pixels and then literals up to the
    next FE or FF, FF at the end (which, ending a run, adds one transparent pixel)."""
    sprites = []
    for k in range(len(tab) // 2):
        i = tab[2 * k] | tab[2 * k + 1] << 8
        top, i = data[i], i + 1
        out = bytearray()
        while data[i] != 0xFF:
            assert data[i] == 0xFE
            n = data[i + 1]
            i += 2
            run = bytearray([BACKGROUND]) * max(n - 1, 0)
            while data[i] not in (0xFE, 0xFF):
                run.append(data[i])
                i += 1
            if data[i] == 0xFF:
                run.append(BACKGROUND)
            out += run
        h = len(out) // 31
        sprites.append(Sprite(31, h, out[:31 * h], top))
    return sprites


def draw(frame, sprite, x, y, first_row=0):
    """Opaque, anchored at the top-left corner, clipped at the right and bottom edges."""
    y += sprite.top
    if x < 0 or y < 0 or x > 319 or y > 199:
        return
    w = min(sprite.width, 320 - x)
    for r in range(sprite.height):
        if y + r > 199:
            break
        s = (first_row + r) * sprite.width
        frame[(y + r) * 320 + x:(y + r) * 320 + x + w] = sprite.pixels[s:s + w]


def picture_frame(sprite, first_row=0):
    frame = bytearray([BACKGROUND]) * 64000
    draw(frame, sprite, 0, 0, first_row)
    return bytes(frame)


def pck_page_frame(sprites, page):
    frame = bytearray([BACKGROUND]) * 64000
    base = page * 60
    for r in range(6):
        for c in range(10):
            i = base + 10 * r + c
            if i >= len(sprites):
                return bytes(frame)
            draw(frame, sprites[i], 32 * c, 33 * r)
    return bytes(frame)


def screen_of(directory, name, page=0, first_row=0):
    """The frame (64,000 bytes) and, for a GRF, its own 8-bit palette (else None)."""
    import os
    data = read(os.path.join(directory, name))
    upper = name.upper()
    if upper.endswith(".PCK"):
        tab = read(os.path.join(directory, name[:name.index(".")] + ".TAB"))
        return pck_page_frame(decode_pck(data, tab), page), None
    if upper.endswith(".SPK"):
        return picture_frame(decode_spk(data)[0]), None
    if upper.endswith(".GRF"):
        sprites, palette = decode_grf(data)
        return picture_frame(sprites[0], first_row), palette
    if upper.endswith(".OBR"):
        return picture_frame(decode_obr(data)[0]), None
    if upper.endswith(".SCR"):
        return picture_frame(decode_scr(data)[0]), None
    width = {"INTERWIN.DAT": 160, "DETBLOB.DAT": 16}.get(upper, 32)
    return picture_frame(decode_dat(data, width)[0], first_row), None
