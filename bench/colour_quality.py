#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Quality of dosgfx's colour mapping beside general image tools, on the same pictures and palettes.

    bench/colour_quality.py BUILD [--work DIR] [--crops DIR] [--tools a,b]

Pictures (320 x 200): photos from python3-skimage's data folder (read where Debian installs them,
never copied into the project) and pictures made here (a gradient, a sky, skin tones, a dark
scene, antialiased pixel art, a photo with a transparent part hiding noise). Palettes made here: a
game-like one of ramps of several lengths, 16 ramps of 16 shades, and a poor one (a 64-colour cube
and 192 blacks). Each tool maps every picture onto every palette with each dither; for the own
palette (a GRF from true colour) each tool makes a 256-colour palette of its own.

Figures, over the opaque pixels of each picture, then the mean over the pictures:
- bdE mean and p95: CIEDE2000 between the original and the result after a Gaussian blur of sigma
  1.5 in linear light (how a dithered picture looks from a normal distance);
- SSIM of L* after a blur of sigma 1 in linear light (Gaussian window of sigma 1.5);
- hue flips: the share of pixels whose result has an OKLab chroma above 0.04 and a hue more than
  90 degrees from the original pixel's.

Prints markdown tables on standard output (dosgfx's row first, then the peers), and a last line
"verdict: ..." that names every figure where a peer is better than dosgfx. With --crops, writes
side-by-side crops at 2x (original, then each tool) of the dark scene, the sky and the pixel art
for each palette and dither.
"""
import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
W, H = 320, 200
IM = "/usr/bin/convert"


# ---------------------------------------------------------------------------------------------
# Colour science (sRGB with the D65 white).

def srgb_to_linear(c):
    c = np.asarray(c, dtype=np.float64) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def linear_to_srgb01(c):
    c = np.clip(c, 0.0, 1.0)
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * c ** (1 / 2.4) - 0.055)


def linear_to_lab(lin):
    m = np.array([[0.4124564, 0.3575761, 0.1804375],
                  [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = lin @ m.T
    xyz = xyz / np.array([0.95047, 1.0, 1.08883])
    e = 216 / 24389
    k = 24389 / 27
    f = np.where(xyz > e, np.cbrt(xyz), (k * xyz + 16) / 116)
    L = 116 * f[..., 1] - 16
    a = 500 * (f[..., 0] - f[..., 1])
    b = 200 * (f[..., 1] - f[..., 2])
    return np.stack([L, a, b], axis=-1)


def linear_to_oklab(lin):
    m1 = np.array([[0.4122214708, 0.5363325363, 0.0514459929],
                   [0.2119034982, 0.6806995451, 0.1073969566],
                   [0.0883024619, 0.2817188376, 0.6299787005]])
    m2 = np.array([[0.2104542553, 0.7936177850, -0.0040720468],
                   [1.9779984951, -2.4285922050, 0.4505937099],
                   [0.0259040371, 0.7827717662, -0.8086757660]])
    return np.cbrt(lin @ m1.T) @ m2.T


def ciede2000(lab1, lab2):
    L1, a1, b1 = lab1[..., 0], lab1[..., 1], lab1[..., 2]
    L2, a2, b2 = lab2[..., 0], lab2[..., 1], lab2[..., 2]
    C1 = np.hypot(a1, b1)
    C2 = np.hypot(a2, b2)
    Cm = (C1 + C2) / 2
    G = 0.5 * (1 - np.sqrt(Cm ** 7 / (Cm ** 7 + 25.0 ** 7)))
    a1p, a2p = (1 + G) * a1, (1 + G) * a2
    C1p, C2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dLp = L2 - L1
    dCp = C2p - C1p
    dh = h2p - h1p
    dh = np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh))
    dh = np.where(C1p * C2p == 0, 0, dh)
    dHp = 2 * np.sqrt(C1p * C2p) * np.sin(np.radians(dh) / 2)
    Lm = (L1 + L2) / 2
    Cmp = (C1p + C2p) / 2
    hsum = h1p + h2p
    hm = np.where(np.abs(h1p - h2p) > 180, np.where(hsum < 360, hsum + 360, hsum - 360), hsum) / 2
    hm = np.where(C1p * C2p == 0, hsum, hm)
    T = (1 - 0.17 * np.cos(np.radians(hm - 30)) + 0.24 * np.cos(np.radians(2 * hm))
         + 0.32 * np.cos(np.radians(3 * hm + 6)) - 0.20 * np.cos(np.radians(4 * hm - 63)))
    dtheta = 30 * np.exp(-(((hm - 275) / 25) ** 2))
    Rc = 2 * np.sqrt(Cmp ** 7 / (Cmp ** 7 + 25.0 ** 7))
    Sl = 1 + 0.015 * (Lm - 50) ** 2 / np.sqrt(20 + (Lm - 50) ** 2)
    Sc = 1 + 0.045 * Cmp
    Sh = 1 + 0.015 * Cmp * T
    Rt = -np.sin(np.radians(2 * dtheta)) * Rc
    return np.sqrt((dLp / Sl) ** 2 + (dCp / Sc) ** 2 + (dHp / Sh) ** 2
                   + Rt * (dCp / Sc) * (dHp / Sh))


def gaussian_blur(img, sigma):
    """Separable Gaussian blur of an H x W (x C) array, mirrored at the edges."""
    radius = int(np.ceil(3 * sigma))
    x = np.arange(-radius, radius + 1)
    k = np.exp(-x * x / (2 * sigma * sigma))
    k /= k.sum()
    out = np.asarray(img, dtype=np.float64)
    for axis in (0, 1):
        pad = [(0, 0)] * out.ndim
        pad[axis] = (radius, radius)
        p = np.pad(out, pad, mode="symmetric")
        acc = np.zeros_like(out)
        n = out.shape[axis]
        for i, w in enumerate(k):
            acc += w * np.take(p, np.arange(i, i + n), axis=axis)
        out = acc
    return out


def ssim(x, y, data_range=100.0, sigma=1.5):
    c1 = (0.01 * data_range) ** 2
    c2 = (0.03 * data_range) ** 2
    mx, my = gaussian_blur(x, sigma), gaussian_blur(y, sigma)
    sxx = gaussian_blur(x * x, sigma) - mx * mx
    syy = gaussian_blur(y * y, sigma) - my * my
    sxy = gaussian_blur(x * y, sigma) - mx * my
    return ((2 * mx * my + c1) * (2 * sxy + c2)) / ((mx * mx + my * my + c1) * (sxx + syy + c2))


def figures(original_rgb, result_rgb, mask):
    """bdE mean, bdE p95, SSIM of L*, hue-flip share in per cent, over the pixels in mask.

    Outside the mask the original stands in the result too, so that what a tool leaves under
    transparent pixels does not blur into the figures of the opaque ones."""
    result_rgb = np.where(mask[..., None], result_rgb, original_rgb)
    lo, lr = srgb_to_linear(original_rgb), srgb_to_linear(result_rgb)
    bo = linear_to_lab(gaussian_blur(lo, 1.5))
    br = linear_to_lab(gaussian_blur(lr, 1.5))
    de = ciede2000(bo, br)[mask]
    so = linear_to_lab(gaussian_blur(lo, 1.0))[..., 0]
    sr = linear_to_lab(gaussian_blur(lr, 1.0))[..., 0]
    s = ssim(so, sr)[mask]
    oo, orr = linear_to_oklab(lo), linear_to_oklab(lr)
    chroma = np.hypot(orr[..., 1], orr[..., 2])
    ho = np.arctan2(oo[..., 2], oo[..., 1])
    hr = np.arctan2(orr[..., 2], orr[..., 1])
    dh = np.abs((hr - ho + np.pi) % (2 * np.pi) - np.pi)
    flips = ((chroma > 0.04) & (dh > np.pi / 2))[mask]
    return (float(de.mean()), float(np.percentile(de, 95)), float(s.mean()),
            100.0 * float(flips.mean()))


def oklch_to_rgb8(L, C, h_degrees):
    a = C * np.cos(np.radians(h_degrees))
    b = C * np.sin(np.radians(h_degrees))
    lab = np.stack([L, a, b], axis=-1)
    m2 = np.array([[0.2104542553, 0.7936177850, -0.0040720468],
                   [1.9779984951, -2.4285922050, 0.4505937099],
                   [0.0259040371, 0.7827717662, -0.8086757660]])
    m1 = np.array([[0.4122214708, 0.5363325363, 0.0514459929],
                   [0.2119034982, 0.6806995451, 0.1073969566],
                   [0.0883024619, 0.2817188376, 0.6299787005]])
    lms = (lab @ np.linalg.inv(m2).T) ** 3
    lin = lms @ np.linalg.inv(m1).T
    return np.round(255 * linear_to_srgb01(lin)).astype(np.uint8)


# ---------------------------------------------------------------------------------------------
# Palettes.

def palette_game():
    """Ramps of several lengths that darken towards cooler hues, as game palettes are made."""
    ramps = [  # (count, hue of the light end, hue of the dark end, largest chroma, L range)
        (24, 90, 90, 0.0, (0.08, 0.98)),     # greys
        (16, 70, 30, 0.10, (0.30, 0.92)),    # skin
        (24, 75, 35, 0.11, (0.15, 0.80)),    # browns
        (16, 30, 15, 0.20, (0.20, 0.72)),    # reds
        (16, 65, 40, 0.17, (0.35, 0.88)),    # oranges
        (12, 105, 80, 0.16, (0.45, 0.96)),   # yellows
        (24, 135, 150, 0.16, (0.15, 0.88)),  # greens
        (16, 120, 160, 0.09, (0.12, 0.60)),  # dark greens
        (12, 190, 210, 0.10, (0.25, 0.85)),  # teals
        (16, 230, 245, 0.12, (0.40, 0.93)),  # sky blues
        (24, 260, 275, 0.17, (0.10, 0.75)),  # blues
        (16, 300, 320, 0.14, (0.15, 0.80)),  # purples
        (12, 350, 340, 0.13, (0.40, 0.88)),  # pinks
    ]
    colours = []
    for n, h_light, h_dark, cmax, (l0, l1) in ramps:
        t = np.linspace(0, 1, n)
        L = l0 + (l1 - l0) * t
        C = cmax * np.sin(np.pi * (0.15 + 0.75 * t))
        h = h_dark + (h_light - h_dark) * t
        colours += [tuple(c) for c in oklch_to_rgb8(L, C, h)]
    # The bright ones games keep for effects and the interface.
    extra = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0),
             (0, 255, 255), (255, 0, 255), (128, 0, 0), (0, 128, 0), (0, 0, 128), (128, 128, 0),
             (0, 128, 128), (128, 0, 128), (255, 128, 0), (255, 0, 128), (128, 255, 0),
             (0, 255, 128), (0, 128, 255), (128, 0, 255), (255, 128, 128), (128, 255, 128),
             (128, 128, 255), (64, 32, 0), (32, 16, 8), (8, 8, 24), (255, 200, 64), (64, 0, 0)]
    colours += extra
    assert len(colours) == 256, len(colours)
    return np.array(colours, dtype=np.uint8)


def palette_ramps():
    """A grey ramp and 15 hue ramps, 16 shades each: black, the full colour, white."""
    colours = []
    for r in range(16):
        for k in range(16):
            t = k / 15
            if r == 0:
                colours.append((round(255 * t),) * 3)
                continue
            hue = (r - 1) * 24
            full = np.array(Image.new("HSV", (1, 1), (round(hue * 255 / 360), 255, 255))
                            .convert("RGB").getpixel((0, 0)), dtype=np.float64)
            c = full * (t / 0.5) if t <= 0.5 else full + (255 - full) * ((t - 0.5) / 0.5)
            colours.append(tuple(int(round(v)) for v in c))
    return np.array(colours, dtype=np.uint8)


def palette_poor():
    """A 64-colour cube (levels 0, 85, 170, 255) and 192 blacks."""
    levels = [0, 85, 170, 255]
    colours = [(r, g, b) for r in levels for g in levels for b in levels]
    colours += [(0, 0, 0)] * 192
    return np.array(colours, dtype=np.uint8)


PALETTES = [("game", palette_game), ("ramps", palette_ramps), ("poor", palette_poor)]


# ---------------------------------------------------------------------------------------------
# Pictures.

def photo(name):
    im = Image.open(os.path.join(SKIMAGE_DATA, name)).convert("RGB")
    scale = max(W / im.width, H / im.height)
    im = im.resize((round(im.width * scale + 0.5), round(im.height * scale + 0.5)),
                   Image.LANCZOS)
    left, top = (im.width - W) // 2, (im.height - H) // 2
    return np.array(im.crop((left, top, left + W, top + H)))


def smooth_noise(rng, sigma, shape=(H, W)):
    n = gaussian_blur(rng.standard_normal(shape), sigma)
    return (n - n.mean()) / (n.std() + 1e-12)


def picture_gradient(rng):
    y, x = np.mgrid[0:H, 0:W]
    L = 0.25 + 0.65 * (1 - y / (H - 1))
    h = 360 * x / W
    C = 0.05 + 0.08 * (y / (H - 1))
    return oklch_to_rgb8(L, C, h)


def picture_sky(rng):
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    t = y / 150
    top, horizon = np.array([40, 80, 170.0]), np.array([200, 220, 240.0])
    sky = top + (horizon - top) * np.clip(t, 0, 1)[..., None] ** 0.8
    cloud = np.clip(smooth_noise(rng, 14) * 0.8 - 0.3, 0, 1)[..., None] * (1 - np.clip(t, 0, 1))[..., None]
    sky = sky * (1 - cloud) + np.array([245, 245, 250.0]) * cloud
    hills = 160 + 12 * np.sin(x / 37) + 6 * np.sin(x / 11)
    ground = np.array([40, 70, 35.0]) * (1 - 0.4 * ((y - 160) / 40))[..., None]
    img = np.where((y > hills)[..., None], ground, sky)
    return np.clip(np.round(img), 0, 255).astype(np.uint8)


def picture_skin(rng):
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    img = np.zeros((H, W, 3)) + np.array([70, 50, 45.0]) * (0.6 + 0.4 * x / W)[..., None]
    tones = [(80, 100, 70, 90, (240, 200, 170)), (160, 100, 65, 88, (200, 150, 110)),
             (245, 100, 70, 92, (120, 80, 55))]
    for cx, cy, rx, ry, tone in tones:
        dx, dy = (x - cx) / rx, (y - cy) / ry
        r2 = dx * dx + dy * dy
        inside = r2 < 1
        nz = np.sqrt(np.clip(1 - r2, 0, 1))
        shade = np.clip(0.35 + 0.75 * (-0.4 * dx - 0.3 * dy + 0.85 * nz), 0, 1.15)
        col = np.array(tone, dtype=np.float64) * shade[..., None]
        blush = np.exp(-(((x - cx) / (0.35 * rx)) ** 2 + ((y - cy - 0.2 * ry) / (0.25 * ry)) ** 2))
        col = col + blush[..., None] * np.array([25, -10, -10.0])
        img = np.where(inside[..., None], col, img)
    img += 2.0 * rng.standard_normal((H, W, 3))
    return np.clip(np.round(img), 0, 255).astype(np.uint8)


def picture_dark(rng):
    """A dim room: a dark cup on a dark table, a weak lamp glow, near-black walls."""
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    wall = np.array([14, 14, 22.0]) + np.array([10, 8, 10.0]) * (x / W)[..., None]
    glow = np.exp(-(((x - 250) / 70) ** 2 + ((y - 40) / 50) ** 2))[..., None]
    img = wall + glow * np.array([70, 45, 20.0])
    table = y > 130
    img = np.where(table[..., None], np.array([38, 24, 14.0]) * (1 + 0.3 * glow) +
                   3 * smooth_noise(rng, 2)[..., None], img)
    dx, dy = (x - 140) / 55, (y - 110) / 45
    cup = (dx * dx + dy * dy < 1) & (y > 80)
    shade = np.clip(0.5 + 0.6 * (0.5 - (x - 85) / 110), 0.2, 1.2)
    img = np.where(cup[..., None], np.array([52, 30, 22.0]) * shade[..., None], img)
    coffee = ((x - 140) / 50) ** 2 + ((y - 84) / 9) ** 2 < 1
    img = np.where(coffee[..., None], np.array([28, 16, 10.0]), img)
    highlight = np.exp(-(((x - 112) / 5) ** 2 + ((y - 108) / 16) ** 2))[..., None]
    img = img + highlight * np.array([90, 70, 55.0])
    return np.clip(np.round(img), 0, 255).astype(np.uint8)


def picture_pixel_art(rng):
    """Flat colours and antialiased edges: drawn at 4x, averaged down."""
    s = 4
    y, x = np.mgrid[0:H * s, 0:W * s].astype(np.float64) / s
    img = np.zeros((H * s, W * s, 3)) + np.array([110, 180, 250.0])
    def put(mask, colour):
        nonlocal img
        img = np.where(mask[..., None], np.array(colour, dtype=np.float64), img)
    put(y > 140 + 8 * np.sin(x / 23), (60, 160, 60))
    put(y > 170, (140, 90, 45))
    put((x - 260) ** 2 + (y - 40) ** 2 < 22 ** 2, (255, 215, 0))
    put((np.abs(x - 80) < 8) & (y > 90) & (y < 150), (110, 70, 35))
    put((x - 80) ** 2 / 900 + (y - 80) ** 2 / 500 < 1, (30, 120, 40))
    put((x - 180) ** 2 + (y - 60) ** 2 < 16 ** 2, (255, 255, 255))
    put((x - 200) ** 2 + (y - 55) ** 2 < 20 ** 2, (255, 255, 255))
    put((np.abs(x - 150) + np.abs(y - 130) < 18), (220, 40, 40))
    put((np.abs(x - 150) + np.abs(y - 130) < 8), (250, 200, 160))
    put((y > 100) & (y < 150) & (x > 220) & (x < 300) & (x - 220 > (150 - y) * 0.6), (150, 60, 170))
    img = img.reshape(H, s, W, s, 3).mean(axis=(1, 3))
    return np.clip(np.round(img), 0, 255).astype(np.uint8)


def picture_alpha(rng):
    """A photo in an ellipse; the transparent rest hides bright noise."""
    rgb = photo("chelsea.png")
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    r = np.sqrt(((x - 160) / 140) ** 2 + ((y - 100) / 90) ** 2)
    alpha = np.clip((1 - r) * 90 + 0.5, 0, 1)
    noise = rng.integers(0, 256, (H, W, 3))
    rgb = np.where((alpha < 0.5)[..., None], noise, rgb)
    return np.dstack([rgb, np.round(255 * alpha)]).astype(np.uint8)


PICTURES = [
    ("astronaut", lambda rng: photo("astronaut.png")),
    ("coffee", lambda rng: photo("coffee.png")),
    ("chelsea", lambda rng: photo("chelsea.png")),
    ("rocket", lambda rng: photo("rocket.jpg")),
    ("gradient", picture_gradient),
    ("sky", picture_sky),
    ("skin", picture_skin),
    ("dark", picture_dark),
    ("pixel-art", picture_pixel_art),
    ("alpha-photo", picture_alpha),  # the own palette only: the transparent part hides noise
]
CROP_PICTURES = {"dark": (100, 60, 120, 80), "sky": (150, 100, 120, 80),
                 "pixel-art": (40, 20, 120, 80)}


# ---------------------------------------------------------------------------------------------
# The tools. Each returns the result as H x W x 3 uint8 RGB, or raises.

def run(cmd, **kw):
    p = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if p.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(cmd), p.returncode, p.stderr.strip()))
    return p


def rgb_of(path):
    return np.array(Image.open(path).convert("RGBA"))[..., :3].copy()


class Dosgfx:
    name = "dosgfx"

    def __init__(self, build, work):
        self.exe = os.path.join(build, "dosgfx")
        self.work = work

    def map(self, src, alpha, pal_files, dither):
        out = os.path.join(self.work, "o.GRF")
        cmd = [self.exe, "import", "--dither", dither, "-o", out, src]
        if pal_files:
            cmd[2:2] = ["--palette", pal_files["pal"]]
        if alpha:
            cmd[2:2] = ["--background", "0"]
        run(cmd)
        shutil.rmtree(os.path.join(self.work, "x"), ignore_errors=True)
        run([self.exe, "export", "-o", os.path.join(self.work, "x"), out])
        return rgb_of(os.path.join(self.work, "x", "o.GRF.png"))


def write_palette_files(work, name, colours):
    files = {}
    files["pal"] = os.path.join(work, name + ".pal")
    with open(files["pal"], "w") as f:
        f.write("JASC-PAL\n0100\n256\n" + "".join("%d %d %d\n" % tuple(c) for c in colours))
    files["png"] = os.path.join(work, name + "-pal.png")
    Image.fromarray(colours.reshape(1, 256, 3)).save(files["png"])
    files["gpl"] = name
    files["colours"] = colours
    return files


class ImageMagick:
    name = "ImageMagick"

    def __init__(self, work):
        self.work = work

    def variants(self, dither, own):
        if dither == "floyd-steinberg":
            return [("FloydSteinberg", ["-dither", "FloydSteinberg"]),
                    ("Riemersma", ["-dither", "Riemersma"])]
        if dither == "none":
            return [("none", ["+dither"])]
        if own:
            return []
        return [("o8x8,4", ["-ordered-dither", "o8x8,4", "+dither"]),
                ("o8x8,8", ["-ordered-dither", "o8x8,8", "+dither"])]

    def map(self, src, args, pal_files):
        out = os.path.join(self.work, "im.png")
        if pal_files:
            run([IM, src] + args + ["-remap", pal_files["png"], out])
        else:
            run([IM, src] + args + ["-colors", "256", out])
        return rgb_of(out)


class Pillow:
    name = "Pillow"

    def variants(self, dither, own):
        if dither == "floyd-steinberg":
            return [("quantize FS", Image.Dither.FLOYDSTEINBERG)]
        if dither == "none":
            return [("quantize none", Image.Dither.NONE)]
        return []

    def map(self, src, d, pal_files):
        im = Image.open(src)
        if pal_files:
            p = Image.new("P", (1, 1))
            p.putpalette(pal_files["colours"].reshape(-1).tolist())
            return np.array(im.convert("RGB").quantize(palette=p, dither=d).convert("RGB"))
        if im.mode == "RGBA":
            return np.array(im.quantize(256, method=Image.Quantize.FASTOCTREE, dither=d)
                            .convert("RGB"))
        return np.array(im.quantize(256, dither=d).convert("RGB"))


class LiqColor(ctypes.Structure):
    _fields_ = [("r", ctypes.c_ubyte), ("g", ctypes.c_ubyte), ("b", ctypes.c_ubyte),
                ("a", ctypes.c_ubyte)]


class LiqPalette(ctypes.Structure):
    _fields_ = [("count", ctypes.c_uint), ("entries", LiqColor * 256)]


class Libimagequant:
    """libimagequant with the palette's 256 colours fixed."""
    name = "libimagequant"

    def __init__(self):
        self.lib = ctypes.CDLL("libimagequant.so.0")
        L = self.lib
        L.liq_attr_create.restype = ctypes.c_void_p
        L.liq_image_create_rgba.restype = ctypes.c_void_p
        L.liq_image_create_rgba.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_double]
        L.liq_set_max_colors.argtypes = [ctypes.c_void_p, ctypes.c_int]
        L.liq_image_add_fixed_color.argtypes = [ctypes.c_void_p, LiqColor]
        L.liq_image_quantize.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                         ctypes.POINTER(ctypes.c_void_p)]
        L.liq_set_dithering_level.argtypes = [ctypes.c_void_p, ctypes.c_float]
        L.liq_write_remapped_image.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                               ctypes.c_size_t]
        L.liq_get_palette.restype = ctypes.POINTER(LiqPalette)
        L.liq_get_palette.argtypes = [ctypes.c_void_p]
        for f in ("liq_result_destroy", "liq_image_destroy", "liq_attr_destroy"):
            getattr(L, f).argtypes = [ctypes.c_void_p]

    def variants(self, dither, own):
        if own:
            return []
        if dither == "floyd-steinberg":
            return [("fixed colours, dithering 1.0", 1.0)]
        if dither == "none":
            return [("fixed colours, dithering 0", 0.0)]
        return []

    def map(self, src, level, pal_files):
        L = self.lib
        rgba = np.ascontiguousarray(np.array(Image.open(src).convert("RGBA")))
        attr = L.liq_attr_create()
        L.liq_set_max_colors(attr, 256)
        img = L.liq_image_create_rgba(attr, rgba.ctypes.data, W, H, 0.0)
        for c in pal_files["colours"]:
            L.liq_image_add_fixed_color(img, LiqColor(int(c[0]), int(c[1]), int(c[2]), 255))
        res = ctypes.c_void_p()
        if L.liq_image_quantize(img, attr, ctypes.byref(res)) != 0:
            raise RuntimeError("liq_image_quantize failed")
        L.liq_set_dithering_level(res, level)
        out = np.zeros((H, W), dtype=np.uint8)
        L.liq_write_remapped_image(res, img, out.ctypes.data, out.size)
        pal = L.liq_get_palette(res).contents
        table = np.array([(e.r, e.g, e.b) for e in pal.entries[:pal.count]], dtype=np.uint8)
        L.liq_result_destroy(res)
        L.liq_image_destroy(img)
        L.liq_attr_destroy(attr)
        return table[out]


class Pngquant:
    name = "pngquant"

    def variants(self, dither, own):
        if not own:
            return []
        if dither == "floyd-steinberg":
            return [("256 (default dithering)", [])]
        if dither == "none":
            return [("256 --nofs", ["--nofs"])]
        return []

    def map(self, src, args, pal_files):
        out = src + ".pq.png"
        run(["pngquant", "--force"] + args + ["-o", out, "256", src])
        return rgb_of(out)


class Gimp:
    """GIMP's gimp-image-convert-indexed in one batch session for everything asked of it."""
    name = "GIMP"
    DITHERS = {"floyd-steinberg": [("FS", "CONVERT-DITHER-FS"),
                                   ("FS low bleed", "CONVERT-DITHER-FS-LOWBLEED")],
               "none": [("none", "CONVERT-DITHER-NONE")],
               "ordered": [("positioned", "CONVERT-DITHER-FIXED")]}

    def __init__(self, work):
        self.work = work
        self.profile = os.path.join(work, "gimp-profile")
        for d in ("palettes", "gradients", "brushes", "patterns", "fonts"):
            os.makedirs(os.path.join(self.profile, d), exist_ok=True)
        self.jobs = []

    def variants(self, dither, own):
        if own and dither == "ordered":
            return []
        return self.DITHERS.get(dither, [])

    def add_palette(self, name, colours):
        with open(os.path.join(self.profile, "palettes", name + ".gpl"), "w") as f:
            f.write("GIMP Palette\nName: %s\nColumns: 16\n#\n" % name)
            for i, c in enumerate(colours):
                f.write("%3d %3d %3d\tc%d\n" % (c[0], c[1], c[2], i))

    def queue(self, src, constant, pal_files, out):
        self.jobs.append((src, constant, pal_files["gpl"] if pal_files else None, out))

    def run_all(self):
        if not self.jobs:
            return
        lines = ["(define (bench-convert in out dither kind palette)"
                 " (let* ((img (car (gimp-file-load RUN-NONINTERACTIVE in in))))"
                 " (gimp-image-convert-indexed img dither kind 256 FALSE FALSE palette)"
                 " (file-png-save RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img))"
                 " out out 0 9 0 0 0 0 0) (gimp-image-delete img)))"]
        for src, constant, pal, out in self.jobs:
            kind = "CONVERT-PALETTE-CUSTOM" if pal else "CONVERT-PALETTE-GENERATE"
            lines.append('(bench-convert "%s" "%s" %s %s "%s")' % (src, out, constant, kind,
                                                                    pal or ""))
        env = dict(os.environ, GIMP2_DIRECTORY=self.profile)
        batch = " ".join(lines)
        subprocess.run(["gimp-console", "-i", "-f", "-n", "-b", batch, "-b",
                        "(gimp-quit 0)"], capture_output=True, text=True, env=env, timeout=1800)


# ---------------------------------------------------------------------------------------------

DITHERS = ["floyd-steinberg", "ordered", "none"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--work")
    ap.add_argument("--crops")
    ap.add_argument("--palettes", default="game,ramps,poor,own")
    ap.add_argument("--dithers", default=",".join(DITHERS))
    ap.add_argument("--tools", default="dosgfx,ImageMagick,Pillow,libimagequant,pngquant,GIMP")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = args.work or tempfile.mkdtemp(prefix="colour-quality-")
    os.makedirs(work, exist_ok=True)
    wanted = set(args.tools.split(","))
    started = time.time()

    rng = np.random.default_rng(22)
    pictures = {}
    for name, make in PICTURES:
        arr = make(rng)
        path = os.path.join(work, name + ".png")
        Image.fromarray(arr).save(path)
        pictures[name] = (path, arr)

    peers = []
    if "ImageMagick" in wanted and os.access(IM, os.X_OK):
        peers.append(ImageMagick(work))
    if "Pillow" in wanted:
        peers.append(Pillow())
    if "libimagequant" in wanted:
        try:
            peers.append(Libimagequant())
        except OSError as e:
            print("libimagequant not run: %s" % e, file=sys.stderr)
    if "pngquant" in wanted and shutil.which("pngquant"):
        peers.append(Pngquant())
    gimp = None
    if "GIMP" in wanted and shutil.which("gimp-console"):
        gimp = Gimp(work)
        peers.append(gimp)
    dosgfx = Dosgfx(build, work) if "dosgfx" in wanted else None

    # cases: (palette name or "own", dither) -> list of (tool label, picture, result getter)
    palettes = [(n, write_palette_files(work, n, make())) for n, make in PALETTES]
    if gimp:
        for n, files in palettes:
            gimp.add_palette(n, files["colours"])
    cases = [(n, files, d) for n, files in palettes for d in DITHERS]
    cases += [("own", None, "floyd-steinberg"), ("own", None, "none")]
    cases = [c for c in cases if c[0] in args.palettes.split(",") and
             c[2] in args.dithers.split(",")]
    results = {}  # (palette, dither) -> {label: {picture: rgb}}
    gimp_pending = []
    for pal_name, files, dither in cases:
        own = files is None
        table = results.setdefault((pal_name, dither), {})
        for pic, (path, arr) in pictures.items():
            alpha = arr.shape[2] == 4
            if alpha and not own:
                continue
            if dosgfx:
                table.setdefault("dosgfx --dither %s" % dither, {})[pic] = dosgfx.map(
                    path, alpha, files, dither)
            for peer in peers:
                for variant, how in peer.variants(dither, own):
                    label = "%s %s" % (peer.name, variant)
                    # The peers' results are kept in the work folder: a second run with the same
                    # --work maps only with dosgfx again.
                    kept = os.path.join(work, "peers", "%s-%s-%s-%s.png" % (
                        pal_name, dither, label.replace(" ", "_").replace(",", ""), pic))
                    if os.path.exists(kept):
                        table.setdefault(label, {})[pic] = rgb_of(kept)
                        continue
                    os.makedirs(os.path.dirname(kept), exist_ok=True)
                    if peer is gimp:
                        gimp.queue(path, how, files, kept)
                        gimp_pending.append((table, label, pic, kept))
                        continue
                    try:
                        rgb = peer.map(path, how, files)
                        Image.fromarray(rgb).save(kept)
                        table.setdefault(label, {})[pic] = rgb
                    except (RuntimeError, OSError) as e:
                        print("%s on %s: %s" % (label, pic, e), file=sys.stderr)
    if gimp:
        gimp.run_all()
        for table, label, pic, out in gimp_pending:
            if os.path.exists(out):
                table.setdefault(label, {})[pic] = rgb_of(out)
            else:
                print("%s on %s: no result" % (label, pic), file=sys.stderr)

    # Check that dosgfx's results hold only palette colours.
    for (pal_name, dither), table in results.items():
        if pal_name == "own":
            continue
        colours = {tuple(c) for c in dict(palettes)[pal_name]["colours"]}
        for label, by_pic in table.items():
            for pic, rgb in by_pic.items():
                used = {tuple(c) for c in rgb.reshape(-1, 3)}
                if not used <= colours:
                    print("%s on %s, %s: colours outside the palette" % (label, pic, pal_name),
                          file=sys.stderr)

    verdicts = []
    print("Pictures: %s (320 x 200; the photo with alpha for the own palette only)." %
          ", ".join(pictures))
    print()
    for (pal_name, dither), table in results.items():
        rows = []
        for label, by_pic in table.items():
            if not by_pic:
                continue
            figs = []
            for pic, rgb in by_pic.items():
                arr = pictures[pic][1]
                mask = arr[..., 3] >= 128 if arr.shape[2] == 4 else np.ones((H, W), bool)
                figs.append(figures(arr[..., :3], rgb, mask))
            complete = len(by_pic) == sum(1 for p in pictures.values()
                                          if pal_name == "own" or p[1].shape[2] == 3)
            rows.append((label, np.mean(figs, axis=0), complete))
        title = ("own palette (256 colours made for the picture)" if pal_name == "own"
                 else "%s palette" % pal_name)
        print("#### %s, %s" % (title, dither))
        print()
        print("| tool | bdE mean | bdE p95 | SSIM of L* | hue flips |")
        print("|---|---|---|---|---|")
        shown = []
        for label, f, complete in rows:
            v = (round(f[0], 2), round(f[1], 2), round(f[2], 4), round(f[3], 2))
            shown.append((label, v, complete))
            mark = "" if complete else " (some pictures failed)"
            print("| %s%s | %.2f | %.2f | %.4f | %.2f %% |" % ((label, mark) + v))
        print()
        ours = [s for s in shown if s[0].startswith("dosgfx")]
        if ours:
            _, mine, _ = ours[0]
            for label, v, complete in shown:
                if label.startswith("dosgfx"):
                    continue
                for k, fig in enumerate(("bdE mean", "bdE p95", "SSIM", "hue flips")):
                    better = v[k] > mine[k] if k == 2 else v[k] < mine[k]
                    if better:
                        verdicts.append("%s %s: %s %s (%s against %s)" % (
                            pal_name, dither, label, fig, v[k], mine[k]))
    if args.crops:
        write_crops(args.crops, pictures, results)
    print("Took %.0f s." % (time.time() - started))
    print()
    print("verdict: " + ("dosgfx at least as good as every peer on every figure" if not verdicts
                         else "peers better in %d places: %s" % (len(verdicts),
                                                                   "; ".join(verdicts))))


def write_crops(folder, pictures, results):
    os.makedirs(folder, exist_ok=True)
    for (pal_name, dither), table in results.items():
        labels = [l for l in table if all(p in table[l] for p in CROP_PICTURES)]
        rows = []
        for pic, (x, y, w, h) in CROP_PICTURES.items():
            tiles = [pictures[pic][1][y:y + h, x:x + w, :3]]
            tiles += [table[l][pic][y:y + h, x:x + w] for l in labels]
            gap = np.full((h, 4, 3), 255, np.uint8)
            row = np.concatenate(sum(([t, gap] for t in tiles), [])[:-1], axis=1)
            rows += [row, np.full((4, row.shape[1], 3), 255, np.uint8)]
        sheet = np.concatenate(rows[:-1], axis=0).repeat(2, axis=0).repeat(2, axis=1)
        path = os.path.join(folder, "%s-%s.png" % (pal_name, dither))
        Image.fromarray(sheet).save(path)
        with open(os.path.join(folder, "%s-%s.txt" % (pal_name, dither)), "w") as f:
            f.write("columns: original, " + ", ".join(labels) + "\n")


if __name__ == "__main__":
    sys.exit(main())
