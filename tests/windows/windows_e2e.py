#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the Windows programs (viewer.exe, converter.exe, dosgfx.exe) under Wine,
side by side with the Linux programs on the same inputs.

    windows_e2e.py CASE --windows-build DIR --linux-build DIR --samples DIR --wine-run SCRIPT

Exit code 0 on success, 1 on failure, 77 when a tool is missing (reported as skipped).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import viewer_e2e as e2e  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from smooth_picture import smooth_picture  # noqa: E402
from viewer_e2e import Failure, check, expect  # noqa: E402

SKIP = 77


class Skip(Exception):
    pass


class Programs:
    """The Linux and the Windows form of each program, both run as a list of arguments."""

    def __init__(self, args, work, prefix="wineprefix"):
        self.prefix = os.path.join(args.windows_build, prefix)
        self.wine_run = args.wine_run
        self.windows_build = args.windows_build
        self.linux_build = args.linux_build
        # The viewer tests start a program by one path; this one runs viewer.exe under Wine.
        self.viewer_exe = os.path.join(work, "viewer-exe")
        with open(self.viewer_exe, "w") as f:
            f.write("#!/bin/sh\nexec '%s' '%s' '%s' \"$@\"\n" % (
                self.wine_run, self.prefix, os.path.join(self.windows_build, "viewer.exe")))
        os.chmod(self.viewer_exe, 0o755)

    def warm_up(self, display=None):
        """Starts Wine's server and its system processes with no standard streams of ours: they
        outlive a program, and would otherwise hold its output pipes open for a second or two
        after it ended. The server then stays for 10 s after the last program. With `display`,
        the server is started afresh on that X display (Wine's desktop keeps the display that its
        server started with)."""
        env = dict(utf8_environment(), WINEPREFIX=self.prefix)
        if display is not None:
            env["DISPLAY"] = display.name
            subprocess.run(["wineserver", "-k"], env=env, timeout=60, capture_output=True)
            subprocess.run(["wineserver", "-w"], env=env, timeout=60, capture_output=True)
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, env=env)
        subprocess.run(self.windows("converter") + ["--version"], timeout=120, **quiet)
        subprocess.run(["wineserver", "-p10"], timeout=60, **quiet)

    def linux(self, name):
        return [os.path.join(self.linux_build, name)]

    def windows(self, name):
        return [self.wine_run, self.prefix, os.path.join(self.windows_build, name + ".exe")]


def utf8_environment():
    # Wine takes the command line in the locale's encoding: UTF-8, so names reach it as they are.
    return dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", DISPLAY="")


def run(command, cwd):
    r = subprocess.run(command, cwd=cwd, capture_output=True, timeout=60, env=utf8_environment())
    return r.returncode, r.stdout, r.stderr


def tree(directory):
    """Every file under `directory` (hidden ones too) with its bytes."""
    found = {}
    for root, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, directory)] = f.read()
    return found


def same_run(programs, name, arguments, inputs, work, label, compare_stderr=True):
    """Runs the Linux and the Windows program on copies of the same directory and checks that
    both give the same exit code, output and files."""
    results = []
    for side, command in (("linux", programs.linux(name)), ("windows", programs.windows(name))):
        directory = os.path.join(work, "%s-%s" % (label, side))
        shutil.copytree(inputs, directory)
        code, out, err = run(command + arguments, directory)
        results.append((code, out, err, tree(directory)))
    (lc, lo, le, lt), (wc, wo, we, wt) = results
    check(lc == wc, "%s: exit code %d on Linux, %d on Windows (%r)" % (label, lc, wc, we))
    check(lo == wo, "%s: standard output differs: %r / %r" % (label, lo, wo))
    if compare_stderr:
        check(le == we, "%s: standard error differs: %r / %r" % (label, le, we))
    check(sorted(lt) == sorted(wt), "%s: files differ: %s / %s" % (label, sorted(lt), sorted(wt)))
    for f in lt:
        check(lt[f] == wt[f], "%s: %s differs" % (label, f))
    return lc, lt


# ---------------------------------------------------------------------------------------------
# BMP inputs, written by real tools (Pillow, ImageMagick) and cut or altered from them.

def bmp_corpus(directory, samples):
    from PIL import Image
    os.makedirs(directory)
    shutil.copy(os.path.join(samples, "convert.bmp"), directory)

    def picture(width, height, mode="P"):
        im = Image.new(mode, (width, height))
        im.putdata([(x * 7 + y * 13 + 5) % 256 for y in range(height) for x in range(width)])
        if mode == "P":
            im.putpalette([(i * k) % 256 for i in range(256) for k in (1, 3, 7)])
        return im

    for width, height in ((1, 1), (3, 5), (150, 100), (320, 200), (321, 200), (320, 201)):
        picture(width, height).save(os.path.join(directory, "P%dX%d.BMP" % (width, height)))
    picture(64, 40, "L").save(os.path.join(directory, "grey.bmp"))
    picture(20, 10).convert("RGB").save(os.path.join(directory, "rgb.bmp"))
    # ImageMagick: RLE8 and 4-bit colour, and an 8-bit BMP2 (core header).
    magick = shutil.which("convert")
    if magick is not None:
        source = os.path.join(directory, "P150X100.BMP")
        for name, options in (("rle8.bmp", ["-type", "palette", "-compress", "RLE", "BMP3:"]),
                              ("four.bmp", ["-colors", "16", "-type", "palette", "-depth", "4",
                                            "BMP3:"]),
                              ("core.bmp", ["-type", "palette", "BMP2:"])):
            out = options[-1] + os.path.join(directory, name)
            subprocess.run([magick, source] + options[:-1] + [out], check=True,
                           capture_output=True, timeout=60)
    # Top-down rows: the same picture with a negative height and its rows in the other order.
    with open(os.path.join(directory, "P3X5.BMP"), "rb") as f:
        data = bytearray(f.read())
    offset = int.from_bytes(data[10:14], "little")
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = (int.from_bytes(data[18:22], "little") + 3) // 4 * 4
    rows = [data[offset + r * stride: offset + (r + 1) * stride] for r in range(height)]
    data[22:26] = (-height).to_bytes(4, "little", signed=True)
    data[offset:] = b"".join(reversed(rows))
    with open(os.path.join(directory, "topdown.bmp"), "wb") as f:
        f.write(data)
    # Cut short in the rows, in the colour table and in the header; not a BMP; empty.
    with open(os.path.join(directory, "P150X100.BMP"), "rb") as f:
        whole = f.read()
    for name, size in (("cutrows.bmp", len(whole) - 7), ("cuttable.bmp", 200),
                       ("cuthead.bmp", 30)):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(whole[:size])
    with open(os.path.join(directory, "text.bmp"), "wb") as f:
        f.write(b"not a picture\r\n")
    open(os.path.join(directory, "empty.bmp"), "wb").close()
    return sorted(os.listdir(directory))


def case_converter(args, programs, work):
    """converter.exe against converter on BMPs of real tools and broken ones: the same OBR and
    GRF bytes, the same refusals, the same messages, nothing left behind."""
    corpus = os.path.join(work, "corpus")
    names = bmp_corpus(corpus, args.samples)
    converted = refused = 0
    for name in names + ["missing.bmp"]:
        for mode in ([], ["G"]):
            label = "%s%s" % (name, " G" if mode else "")
            # One input per run, so that each run's files are its own.
            single = os.path.join(work, "in-" + label.replace(" ", "_"))
            os.makedirs(single)
            if os.path.exists(os.path.join(corpus, name)):
                shutil.copy(os.path.join(corpus, name), single)
            code, files = same_run(programs, "converter", [name] + mode, single, work,
                                   label.replace(" ", "_"))
            if code == 0:
                converted += 1
                check(len(files) == 2, "%s: converted, but the files are %s" % (label, sorted(files)))
            else:
                refused += 1
    check(converted >= 10 and refused >= 10,
          "too few of either kind: %d converted, %d refused" % (converted, refused))
    # An existing output is replaced; the names take the separators of the host.
    pics = os.path.join(work, "nested")
    os.makedirs(os.path.join(pics, "art"))
    shutil.copy(os.path.join(corpus, "P150X100.BMP"), os.path.join(pics, "art", "house.bmp"))
    with open(os.path.join(pics, "art", "house.OBR"), "wb") as f:
        f.write(b"old output")
    same_run(programs, "converter", ["art/house.bmp"], pics, work, "nested")
    code, _, _ = run(programs.windows("converter") + ["art\\house.bmp", "G"], pics)
    check(code == 0, "converter.exe art\\house.bmp G: exit code %d" % code)
    check(os.path.exists(os.path.join(pics, "art", "house.GRF")),
          "a backslash did not separate the directory on Windows")
    print("converter: %d conversions and %d refusals the same on Linux and Windows" %
          (converted, refused))


def case_converter_names(args, programs, work):
    """Names that are not ASCII go through converter.exe as they are (UTF-8 in, UTF-8 out)."""
    inputs = os.path.join(work, "names")
    os.makedirs(inputs)
    for name in ("obr\u00e1zek.bmp", "\u753b\u50cf.bmp", "\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148.bmp"):
        shutil.copy(os.path.join(args.samples, "convert.bmp"), os.path.join(inputs, name))
        code, files = same_run(programs, "converter", [name, "G"], inputs, work,
                               "name-%d" % len(name))
        check(code == 0, "%s: exit code %d" % (name, code))
        stem = name.split(".")[0]
        check(stem + ".GRF" in files, "%s: no %s.GRF among %s" % (name, stem, sorted(files)))


def case_dosgfx(args, programs, work):
    """dosgfx.exe against dosgfx: list, check, export and import give the same bytes."""
    demo = os.path.join(work, "demo")
    os.makedirs(demo)
    e2e.demo_copy(args.samples, demo)
    for label, arguments in (("list", ["list", "."]), ("list-json", ["list", "--json", "."]),
                             ("check", ["check", "."]),
                             ("export", ["export", "-o", "out", "."]),
                             ("export-j4", ["export", "-j", "4", "-o", "out", "."]),
                             ("export-one", ["export", "-o", "out", "ROBOTS.PCK"]),
                             ("missing", ["export", "-o", "out", "NONE.SPK"])):
        same_run(programs, "dosgfx", arguments, demo, work, "dosgfx-" + label)
    # Import, from what export wrote and from pictures of real tools (true colour is mapped onto
    # the palette, with and without dithering).
    exported = os.path.join(work, "dosgfx-export-linux")
    from PIL import Image
    Image.open(os.path.join(exported, "out", "NEBULA.GRF.png")).convert("RGB").save(
        os.path.join(exported, "nebula-rgb.png"))
    # A picture of many colours: every mapping's arithmetic must give the same indices with
    # Windows' maths library as with Linux's.
    smooth_picture(os.path.join(exported, "smooth.png"))
    for label, arguments in (
            ("import-smooth-none", ["import", "--dither", "none", "-o", "S1.OBR", "smooth.png"]),
            ("import-smooth-fs", ["import", "--dither", "floyd-steinberg", "-o", "S2.OBR",
                                  "smooth.png"]),
            ("import-smooth-ordered", ["import", "--dither", "ordered", "-o", "S3.OBR",
                                       "smooth.png"]),
            ("import-smooth-bayer", ["import", "--dither", "bayer", "-o", "S4.OBR", "smooth.png"]),
            ("import-smooth-rgb", ["import", "--match", "rgb", "--dither", "floyd-steinberg",
                                   "-o", "S5.OBR", "smooth.png"]),
            ("import-smooth-own", ["import", "-o", "S6.GRF", "smooth.png"]),
            ("import-smooth-own-none", ["import", "--dither", "none", "-o", "S7.GRF",
                                        "smooth.png"]),
            ("import-pck", ["import", "-o", "BACK.PCK", "out/ROBOTS.PCK.json"]),
            ("import-scr", ["import", "-o", "BACK.SCR", "out/SUNSET.SCR.png"]),
            ("import-grf", ["import", "-o", "BACK.GRF", "nebula-rgb.png"]),
            ("import-obr-dither", ["import", "--dither", "floyd-steinberg", "-o", "BACK.OBR",
                                   "nebula-rgb.png"])):
        code, _ = same_run(programs, "dosgfx", arguments, exported, work, "dosgfx-" + label)
        check(code == 0, "dosgfx %s: exit code %d" % (" ".join(arguments), code))


class Drive:
    """A drive letter of the Wine prefix that leads to a directory of ours, so that a path from
    the root of the current drive (\\R4.SCR) stays in the test's directory. The letter is one that
    the prefix does not use yet; it is removed at the end."""

    def __init__(self, prefix):
        devices = os.path.join(prefix, "dosdevices")
        os.makedirs(devices, exist_ok=True)
        for letter in "yxwvutsrqponmlkjihgfed":
            self.link = os.path.join(devices, letter + ":")
            try:
                os.symlink("/nonexistent", self.link)
            except FileExistsError:
                continue
            self.letter = letter.upper() + ":"
            return
        raise Skip("no free drive letter in the Wine prefix")

    def lead_to(self, directory):
        fresh = self.link + ".new"
        os.symlink(directory, fresh)
        os.replace(fresh, self.link)

    def remove(self):
        os.unlink(self.link)


# Windows paths and the Linux paths of the same files: (label, working directory, Windows
# arguments, Linux arguments, runs). {D} is the drive letter that leads to the inputs' copy, {L}
# the Linux copy's path. Each gives the exit code, the files and (after the Windows arguments are
# put back as the Linux ones, and '\\' as '/') the output of dosgfx.
PATH_CASES = [
    ("list-backslash-palette", ".", ["list", "s\\ROBOT.OBR"], ["list", "s/ROBOT.OBR"], 1),
    ("list-drive-root", ".", ["list", "{D}\\R5.SCR"], ["list", "{L}/R5.SCR"], 1),
    ("list-drive-slash", ".", ["list", "{d}/s/ROBOT.OBR"], ["list", "{L}/s/ROBOT.OBR"], 1),
    ("list-drive-relative", "sub", ["list", "{D}R6.SCR"], ["list", "R6.SCR"], 1),
    ("list-current-root", "sub", ["list", "\\R5.SCR"], ["list", "{L}/R5.SCR"], 1),
    ("list-folder", ".", ["list", "s\\"], ["list", "s/"], 1),
    ("list-drive-current", "sub", ["list", "{D}"], ["list", "./"], 1),
    ("list-drive-root-folder", "sub", ["list", "{D}\\"], ["list", "{L}/"], 1),
    ("check-backslash", ".", ["check", "s4\\ROBOT.OBR"], ["check", "s4/ROBOT.OBR"], 1),
    ("export-backslash", ".", ["export", "-o", "o4", "s4\\ROBOT.OBR"],
     ["export", "-o", "o4", "s4/ROBOT.OBR"], 1),
    ("export-outdir-backslashes", ".", ["export", "-o", "o5\\deep\\", "s\\ROBOT.OBR"],
     ["export", "-o", "o5/deep/", "s/ROBOT.OBR"], 1),
    ("export-drive-outdir", "sub", ["export", "-o", "{D}\\o7", "R6.SCR"],
     ["export", "-o", "{L}/o7", "R6.SCR"], 1),
    ("export-drive-current-outdir", "sub", ["export", "-o", "{D}", "R6.SCR"],
     ["export", "-o", "./", "R6.SCR"], 1),
    ("import-folder-backslash", ".", ["import", "-o", "BACK.PCK", "out\\ROBOTS.PCK.d"],
     ["import", "-o", "BACK.PCK", "out/ROBOTS.PCK.d"], 1),
    ("import-folder-trailing", ".", ["import", "-o", "BACK.PCK", "out\\ROBOTS.PCK.d\\"],
     ["import", "-o", "BACK.PCK", "out/ROBOTS.PCK.d/"], 1),
    ("import-tab-beside", ".", ["import", "-o", "a.b\\X.PCK", "out\\ROBOTS.PCK.json"],
     ["import", "-o", "a.b/X.PCK", "out/ROBOTS.PCK.json"], 1),
    ("import-current-root", "sub", ["import", "-o", "\\R4.SCR", "\\out\\SUNSET.SCR.png"],
     ["import", "-o", "{L}/R4.SCR", "{L}/out/SUNSET.SCR.png"], 1),
    ("import-drive-relative", "sub", ["import", "-o", "{D}R7.SCR", "..\\out\\SUNSET.SCR.png"],
     ["import", "-o", "R7.SCR", "../out/SUNSET.SCR.png"], 1),
    # An existing output of import's own is replaced, run after run.
    ("import-twice", ".", ["import", "-o", "BACK.SCR", "out\\SUNSET.SCR.png"],
     ["import", "-o", "BACK.SCR", "out/SUNSET.SCR.png"], 2),
    ("import-twice-pck", ".", ["import", "-o", "a.b\\X.PCK", "out\\ROBOTS.PCK.d"],
     ["import", "-o", "a.b/X.PCK", "out/ROBOTS.PCK.d"], 2),
]


def path_inputs(directory, samples, programs):
    """The files of the path cases: pictures in folders, a palette beside one of them only, and
    an export of SUNSET.SCR and ROBOTS.PCK (by the Linux dosgfx)."""
    os.makedirs(directory)
    for folder in ("s", "s4", "sub", "a.b"):
        os.makedirs(os.path.join(directory, folder))
    for target in ("s/ROBOT.OBR", "s4/ROBOT.OBR"):
        shutil.copy(os.path.join(samples, "ROBOT.OBR"), os.path.join(directory, target))
    shutil.copy(os.path.join(samples, "paleta2.pal"), os.path.join(directory, "s", "paleta1.pal"))
    shutil.copy(os.path.join(samples, "SUNSET.SCR"), os.path.join(directory, "R5.SCR"))
    shutil.copy(os.path.join(samples, "SUNSET.SCR"), os.path.join(directory, "sub", "R6.SCR"))
    export = os.path.join(directory, "export")
    os.makedirs(export)
    for name in ("SUNSET.SCR", "ROBOTS.PCK", "ROBOTS.TAB", "paleta1.pal"):
        shutil.copy(os.path.join(samples, name), export)
    code, _, err = run(programs.linux("dosgfx") + ["export", "-o", "../out", "SUNSET.SCR",
                                                    "ROBOTS.PCK"], export)
    check(code == 0, "the export for the path cases failed: %r" % err)
    # The palette goes along with the export (the sidecars name it), for import to compare with.
    shutil.copy(os.path.join(export, "paleta1.pal"), os.path.join(directory, "out"))
    shutil.rmtree(export)


def failed_cases(rows, body):
    """Runs body(row) for each row; the failures of the rows, each cut to a few lines' length."""
    failures = []
    for row in rows:
        try:
            body(row)
        except Failure as failure:
            text = str(failure)
            failures.append(text if len(text) < 400 else text[:400] + "...")
    return failures


def check_cases(failures):
    check(not failures, "\n  ".join(["these cases failed:"] + failures))


def case_dosgfx_paths(args, programs, work):
    """dosgfx.exe with backslashes, drive letters, a drive's current directory and the root of
    the current drive does what dosgfx does with the same files named by '/' paths."""
    inputs = os.path.join(work, "paths")
    path_inputs(inputs, args.samples, programs)
    drive = Drive(programs.prefix)

    def one(row):
        label, cwd, windows_args, linux_args, runs = row
        sides = {}
        for side in ("linux", "windows"):
            sides[side] = os.path.join(work, "%s-%s" % (label, side))
            shutil.copytree(inputs, sides[side])
        drive.lead_to(sides["windows"])
        fill = {"{D}": drive.letter, "{d}": drive.letter.lower(), "{L}": sides["linux"]}

        def filled(arguments):
            out = []
            for a in arguments:
                for key, value in fill.items():
                    a = a.replace(key, value)
                out.append(a)
            return out

        wargs, largs = filled(windows_args), filled(linux_args)
        results = {}
        for side, command, arguments in (("linux", programs.linux("dosgfx"), largs),
                                         ("windows", programs.windows("dosgfx"), wargs)):
            for _ in range(runs):
                code, out, err = run(command + arguments, os.path.join(sides[side], cwd))
            results[side] = (code, out, err, tree(sides[side]))
        (lc, lo, le, lt), (wc, wo, we, wt) = results["linux"], results["windows"]
        check(lc == 0, "%s: dosgfx %s: exit code %d (%r)" % (label, largs, lc, le))
        check(wc == lc, "%s: dosgfx.exe %s: exit code %d, not %d (%r)" % (label, wargs, wc, lc,
                                                                         we))

        def as_linux(text):
            text = text.decode("utf-8")
            for w, l in sorted(zip(wargs, largs), key=lambda p: -len(p[0])):
                text = text.replace(w, l)
            # Paths that dosgfx formed from a drive's path.
            for letter in (drive.letter, drive.letter.lower()):
                for separator in ("/", "\\"):
                    text = text.replace(letter + separator, sides["linux"] + "/")
            return text.replace("\\", "/")

        check(as_linux(wo) == lo.decode("utf-8"),
              "%s: the output differs: %r / %r" % (label, wo.decode(), lo.decode()))
        check(we == b"", "%s: dosgfx.exe wrote to standard error: %r" % (label, we))
        check(sorted(wt) == sorted(lt), "%s: files differ: %s" % (label,
                                                                 sorted(set(wt) ^ set(lt))))
        for f in lt:
            check(lt[f] == wt[f], "%s: %s differs" % (label, f))

    try:
        check_cases(failed_cases(PATH_CASES, one))
    finally:
        drive.remove()
    print("dosgfx-paths: every case the same with Windows paths")


# Inputs of export whose names differ only in case (one file on Windows), and a pair that differs
# otherwise; with both separators.
CASE_PAIRS = [
    ("a/robot.obr", "b/ROBOT.OBR", True),
    ("a\\Robot.Obr", "b\\rOBOT.oBR", True),
    ("a/\u00e4pfel.obr", "b\\\u00c4PFEL.OBR", True),
    ("a/\u0434\u043e\u043c.obr", "b/\u0414\u041e\u041c.OBR", True),
    ("a/ROBOT.OBR", "b/ROBOTS.OBR", False),
]

# Sidecar "file" names that leave the sidecar's folder on Windows ({D}: the current drive), and
# one with a backslash that stays inside.
OUTSIDE_NAMES = ["..\\secret.png", "ROBOTS.PCK.d\\..\\..\\secret.png", "\\secret.png",
                 "{D}\\secret.png", "{D}secret.png", "...\\secret.png", ". .\\secret.png",
                 "ROBOTS.PCK.d\\000.png:stream", "../secret.png"]
INSIDE_NAME = "ROBOTS.PCK.d\\000.png"


def case_dosgfx_names(args, programs, work):
    """Names on Windows: inputs whose names differ only in case collide (the later one is an
    output failure, the first keeps its outputs), and a sidecar naming a file outside its folder
    by either separator is refused with the reason Linux gives for '../'."""

    def collision(row):
        first, second, collide = row
        directory = os.path.join(work, "case-%s-%s" % (first, second)).replace("\\", "_")
        for name in (first, second):
            path = os.path.join(directory, name.replace("\\", "/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copy(os.path.join(args.samples, "ROBOT.OBR"), path)
        code, out, err = run(programs.windows("dosgfx") + ["export", "-o", "o", first, second],
                             directory)
        written = sorted(os.listdir(os.path.join(directory, "o")))
        stem = first.replace("\\", "/").split("/")[-1]
        if collide:
            check(code == 3, "%s and %s: exit code %d, not 3 (%r)" % (first, second, code, err))
            expected = "dosgfx: %s: its outputs would replace those of %s: not written" % (
                second, first)
            check(expected in err.decode("utf-8"), "%s and %s: %r" % (first, second, err))
            check(written == [stem + ".json", stem + ".png"],
                  "%s and %s: the outputs are %s" % (first, second, written))
            with open(os.path.join(directory, "o", stem + ".json"), encoding="utf-8") as f:
                check(json.load(f)["source"] == stem, "%s: the sidecar is another's" % first)
        else:
            check(code == 0 and len(written) == 4,
                  "%s and %s: exit code %d, outputs %s (%r)" % (first, second, code, written, err))
        # On Linux the two names are two files, and both are exported.
        code, _, err = run(programs.linux("dosgfx") + ["export", "-o", "linux",
                                                       first.replace("\\", "/"),
                                                       second.replace("\\", "/")], directory)
        check(code == 0 and len(os.listdir(os.path.join(directory, "linux"))) == 4,
              "dosgfx on Linux: %s and %s: exit code %d (%r)" % (first, second, code, err))

    inputs = os.path.join(work, "names")
    path_inputs(inputs, args.samples, programs)
    shutil.copy(os.path.join(inputs, "out", "ROBOTS.PCK.d", "000.png"),
                os.path.join(inputs, "secret.png"))
    drive = Drive(programs.prefix)
    refusal = "\"file\" must be a path inside the sidecar's directory"

    def sidecar_name(template):
        directory = os.path.join(work, "sidecar-%d" % len(os.listdir(work)))
        shutil.copytree(inputs, directory)
        drive.lead_to(directory)
        name = template.replace("{D}", drive.letter)
        sidecar_path = os.path.join(directory, "out", "ROBOTS.PCK.json")
        with open(sidecar_path, encoding="utf-8") as f:
            sidecar = json.load(f)
        sidecar["images"][0]["file"] = name
        with open(sidecar_path, "w", encoding="utf-8") as f:
            json.dump(sidecar, f)
        code, _, err = run(programs.windows("dosgfx") + ["import", "-o", "X.PCK",
                                                         "out/ROBOTS.PCK.json"], directory)
        if template == INSIDE_NAME:
            check(code == 0, "sidecar file %r: exit code %d (%r)" % (name, code, err))
            return
        check(code == 2 and refusal in err.decode("utf-8"),
              "sidecar file %r: exit code %d (%r)" % (name, code, err))
        check(not os.path.exists(os.path.join(directory, "X.PCK")),
              "sidecar file %r: X.PCK was written" % name)
        if name == "../secret.png":
            code, _, err = run(programs.linux("dosgfx") + ["import", "-o", "L.PCK",
                                                           "out/ROBOTS.PCK.json"], directory)
            check(code == 2 and refusal in err.decode("utf-8"),
                  "dosgfx on Linux: sidecar file %r: exit code %d (%r)" % (name, code, err))

    try:
        check_cases(failed_cases(CASE_PAIRS, collision) +
                    failed_cases(OUTSIDE_NAMES + [INSIDE_NAME], sidecar_name))
    finally:
        drive.remove()
    print("dosgfx-names: case collisions and sidecar names as expected")


def case_dosgfx_interrupt(args, programs, work):
    """Ctrl+C in the console of a running dosgfx.exe export: the run ends, and no temporary file
    is left behind; every output written is whole. The console is a pseudo-terminal (script),
    whose Ctrl+C Wine delivers as the console event."""
    import select
    import time
    from PIL import Image
    if shutil.which("script") is None:
        raise Skip("script (util-linux) missing")
    inputs = os.path.join(work, "many")
    os.makedirs(inputs)
    shutil.copy(os.path.join(args.samples, "paleta1.pal"), inputs)
    count = 120
    for i in range(count):
        for ext in ("PCK", "TAB"):
            shutil.copy(os.path.join(args.samples, "ROBOTS." + ext),
                        os.path.join(inputs, "R%03d.%s" % (i, ext)))
    command = " ".join("'%s'" % a for a in programs.windows("dosgfx") + ["export", "-o", "out", "."])
    env = dict(utf8_environment(), WINEPREFIX=programs.prefix)
    process = subprocess.Popen(["script", "-qec", command, "/dev/null"], cwd=inputs, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        # Ctrl+C once the first outputs are there (the lines on the console come at the end).
        out = os.path.join(inputs, "out")
        deadline = time.monotonic() + 60
        while not (os.path.isdir(out) and len(os.listdir(out)) >= 4):
            check(time.monotonic() < deadline, "no outputs from dosgfx.exe")
            check(process.poll() is None, "dosgfx.exe ended before the interrupt")
            time.sleep(0.05)
        process.stdin.write(b"\x03")  # Ctrl+C, typed on the terminal
        process.stdin.flush()
        # The terminal stays open (an end of its input would reach the program too) until the
        # program has ended and its output is read.
        while True:
            check(time.monotonic() < deadline + 60, "dosgfx.exe did not end after Ctrl+C")
            ready, _, _ = select.select([process.stdout], [], [], 1.0)
            if ready and os.read(process.stdout.fileno(), 65536) == b"":
                break
        process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    sidecars = [n for n in os.listdir(out) if n.endswith(".json")]
    check(len(sidecars) < count, "the export finished before Ctrl+C reached it")
    left = [os.path.join(root, n) for root, _, names in os.walk(out) for n in names
            if n.startswith(".dosgfx-")]
    check(not left, "temporary files left behind: %s" % left)
    for root, _, names in os.walk(out):
        for n in names:
            if n.endswith(".png"):
                with Image.open(os.path.join(root, n)) as im:
                    im.load()  # a cut PNG fails here
    print("dosgfx-interrupt: stopped after %d of %d files, nothing temporary left" %
          (len(sidecars), count))


def case_help(args, programs, work):
    """--help and --version print the same bytes; a missing display is one line and code 1."""
    for name, arguments in (("viewer", ["--help"]), ("viewer", ["--version"]),
                            ("converter", ["--help"]), ("converter", ["--version"]),
                            ("dosgfx", ["--help"]), ("dosgfx", ["--version"])):
        lc, lo, _ = run(programs.linux(name) + arguments, work)
        wc, wo, _ = run(programs.windows(name) + arguments, work)
        check(lc == wc == 0, "%s %s: exit codes %d and %d" % (name, arguments, lc, wc))
        check(lo == wo, "%s %s: %r / %r" % (name, arguments, lo, wo))


def case_walk(args, programs, work, display):
    """The walk through the demo set of the Linux end-to-end tests, with viewer.exe: every kind,
    every key, the palette switch, screenshots that never replace a file, Esc with code 0."""
    e2e.case_walk(argparse.Namespace(samples=args.samples, viewer=programs.viewer_exe),
                  display, work)


# The keys of the side-by-side run, with the screen each one leads to.
STEPS = [
    ([], "INTERWIN.DAT", "paleta1.pal", 0, 0),
    (["plus", "plus"], "INTERWIN.DAT", "paleta1.pal", 0, 2),
    (["Down"], "TILES.DAT", "paleta1.pal", 0, 0),
    (["Down"], "EMBLEM.SPK", "paleta1.pal", 0, 0),
    (["Down"], "ROBOTS.PCK", "paleta1.pal", 0, 0),
    (["Right", "space"], "ROBOTS.PCK", "paleta2.pal", 1, 0),
    (["Down"], "ROBOT.OBR", "paleta2.pal", 0, 0),
    (["Down"], "NEBULA.GRF", None, 0, 0),
    (["Down"], "SUNSET.SCR", "paleta2.pal", 0, 0),
]


def screens(display, viewer, directory):
    """The screenshots (pixels, palette, PNG bytes) after each step of STEPS."""
    shots = []
    v = e2e.Viewer(display, viewer, directory, [".", "/v"])
    try:
        for keys, name, palette_file, page, row in STEPS:
            if keys:
                v.keys(*keys)
            frame, palette8 = expect(directory, name, palette_file, page, row)
            v.wait_for_screen(name, frame, palette8)
            pixels, palette = v.screenshot()
            with open(v.shot_path(v.shots), "rb") as f:
                shots.append((pixels, palette, f.read()))
        v.keys("Escape")
        code = v.end()
        check(code == 0, "Esc ended %s with exit code %d" % (viewer, code))
    finally:
        v.kill()
    return shots


def case_same_screens(args, programs, work, display):
    """The Linux viewer and viewer.exe after the same keys: their F12 screenshots have the same
    pixels and the same palette."""
    results = []
    for side, viewer in (("linux", programs.linux("viewer")[0]),
                         ("windows", programs.viewer_exe)):
        directory = os.path.join(work, "screens-" + side)
        os.makedirs(directory)
        e2e.demo_copy(args.samples, directory)
        results.append(screens(display, viewer, directory))
    identical_files = 0
    for step, (linux, windows) in enumerate(zip(*results)):
        check(linux[0] == windows[0], "step %d: the pixels differ" % step)
        check(linux[1] == windows[1], "step %d: the palettes differ" % step)
        identical_files += linux[2] == windows[2]
    print("same-screens: %d screenshots the same in pixels and palette, %d also byte for byte"
          % (len(STEPS), identical_files))


def case_desktop(args, programs, work, display):
    """viewer.exe on the desktop: the title names what is shown after Down, Right and Space; F5
    after dosgfx import replaced the file on screen shows the new picture; a file dropped on the
    window (XDND, which Wine hands to the window as a drop of files) is viewed as the file
    parameter; with --watch an import over the file on screen shows without a key."""
    from urllib.parse import quote
    directory = os.path.join(work, "desktop")
    other = os.path.join(work, "other")
    os.makedirs(directory)
    os.makedirs(other)
    e2e.demo_copy(args.samples, directory)
    e2e.demo_copy(args.samples, other)
    tools = argparse.Namespace(dosgfx=programs.linux("dosgfx")[0])
    p1 = "paleta1.pal"
    display.run("xdotool", "mousemove", "0", "0")  # off the window: the title names the file
    v = e2e.Viewer(display, programs.viewer_exe, directory, [".", "/v"])
    try:
        for keys, want in (([], "INTERWIN.DAT, paleta1.pal"),
                           (["Down", "Down", "Down"], "ROBOTS.PCK, page 1 of 2, paleta1.pal"),
                           (["Right"], "ROBOTS.PCK, page 2 of 2, paleta1.pal"),
                           (["space"], "ROBOTS.PCK, page 2 of 2, paleta2.pal")):
            if keys:
                v.keys(*keys)
            # Wine sets _NET_WM_NAME from the window's text; its WM_NAME is in the locale's form.
            e2e.wait_for_title(display, v.window, "viewer \u2014 ./" + want, ("_NET_WM_NAME",))
        v.keys("space", "Down")
        v.wait_for_screen("ROBOT.OBR", *expect(directory, "ROBOT.OBR", p1))
        e2e.edited_import(tools, directory, "ROBOT.OBR")
        v.keys("F5")
        v.wait_for_screen("the imported ROBOT.OBR after F5", *expect(directory, "ROBOT.OBR", p1))
        drop = os.path.join(os.path.dirname(programs.linux("viewer")[0]), "tests", "e2e",
                            "xdnd-drop")
        if os.path.exists(drop):
            uri = "file://" + quote(os.path.join(other, "NEBULA.GRF")) + "\r\n"
            result = display.run(drop, v.window, uri)
            check(result.returncode == 0, "the drop failed: " + result.stderr)
            v.wait_for_screen("the dropped NEBULA.GRF", *expect(other, "NEBULA.GRF"))
            v.keys("Down")
            v.wait_for_screen("SUNSET.SCR of the dropped file's directory",
                              *expect(other, "SUNSET.SCR", p1))
        else:
            print("desktop: no xdnd-drop in the Linux build: the drop is not tested")
        v.keys("Escape")
        check(v.end(timeout=20) == 0, "Esc did not end viewer.exe with exit code 0")
    finally:
        v.kill()
    v = e2e.Viewer(display, programs.viewer_exe, directory, ["--watch", "SUNSET.SCR", "/v"])
    try:
        v.wait_for_screen("SUNSET.SCR with --watch", *expect(directory, "SUNSET.SCR", p1))
        e2e.edited_import(tools, directory, "SUNSET.SCR")
        v.wait_for_screen("the imported SUNSET.SCR without a key",
                          *expect(directory, "SUNSET.SCR", p1))
        v.keys("Escape")
        check(v.end(timeout=20) == 0, "Esc did not end viewer.exe --watch with exit code 0")
    finally:
        v.kill()

def case_dosgfx_loop(args, programs, work):
    """The loop with a changed source: export, the game files change, export again over the
    existing sidecars (which are replaced), a PNG edited and one sprite added, then a folder
    import back into the game's directory. dosgfx.exe does what dosgfx does, step by step."""
    from PIL import Image
    game = os.path.join(work, "loop")
    os.makedirs(game)
    for name in ("ROBOT.OBR", "ROBOTS.PCK", "ROBOTS.TAB", "SUNSET.SCR", "paleta1.pal",
                 "convert.bmp"):
        shutil.copy(os.path.join(args.samples, name), game)

    def edit(directory):
        # One pixel of the OBR and a copy of the last sprite as an added one.
        path = os.path.join(directory, "out", "ROBOT.OBR.png")
        with Image.open(path) as im:
            im.load()
            im.putpixel((0, 0), (im.getpixel((0, 0)) + 1) % 250)
            im.save(path)
        folder = os.path.join(directory, "out", "ROBOTS.PCK.d")
        names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
        shutil.copy(os.path.join(folder, names[-1]),
                    os.path.join(folder, "%03d.png" % (int(names[-1][:-4]) + 1)))

    steps = [
        ("export", ["export", "-o", "out", "ROBOT.OBR", "ROBOTS.PCK", "SUNSET.SCR"], 0),
        ("change the OBR", ["import", "-o", "ROBOT.OBR", "convert.bmp"], 0),
        ("change the PCK", ["import", "-o", "ROBOTS.PCK", "out/ROBOTS.PCK.d"], 0),
        ("export again", ["export", "-o", "out", "ROBOT.OBR", "ROBOTS.PCK", "SUNSET.SCR"], 0),
        ("export once more", ["export", "-o", "out", "ROBOT.OBR", "ROBOTS.PCK", "SUNSET.SCR"],
         0),
        ("edit", None, None),
        ("folder import", ["import", "-o", ".", "out"], 0),
        ("folder import again", ["import", "-o", ".", "out"], 0),
    ]
    sides = {}
    for side in ("linux", "windows"):
        sides[side] = os.path.join(work, "loop-" + side)
        shutil.copytree(game, sides[side])
    failures = []
    for label, arguments, want in steps:
        if arguments is None:
            for directory in sides.values():
                edit(directory)
            continue
        results = {}
        for side, command in (("linux", programs.linux("dosgfx")),
                              ("windows", programs.windows("dosgfx"))):
            code, out, err = run(command + arguments, sides[side])
            results[side] = (code, out.replace(b"\\", b"/"), err, tree(sides[side]))
        (lc, lo, le, lt), (wc, wo, we, wt) = results["linux"], results["windows"]
        if lc != want or wc != want:
            failures.append("%s: exit code %d on Linux, %d on Windows, not %d (%r / %r)" % (
                label, lc, wc, want, le, we))
        if lo != wo:
            failures.append("%s: standard output differs: %r / %r" % (label, lo, wo))
        differing = sorted(set(lt) ^ set(wt)) + sorted(f for f in lt if f in wt and lt[f] != wt[f])
        if differing:
            failures.append("%s: files differ: %s" % (label, differing))
        if failures:
            break
    check_cases(failures)
    # The sidecars record what is on disk, and the game files are the edited ones.
    with open(os.path.join(sides["windows"], "out", "ROBOTS.PCK.json"), encoding="utf-8") as f:
        sidecar = json.load(f)
    check(len(sidecar["images"]) == len(os.listdir(os.path.join(sides["windows"], "out",
                                                                 "ROBOTS.PCK.d"))),
          "the PCK's sidecar does not record the added sprite")
    # A bare drive as GAMEDIR is that drive's current directory: a game file gone from it is
    # written again, and the others are left unchanged.
    drive = Drive(programs.prefix)
    try:
        drive.lead_to(sides["windows"])
        os.remove(os.path.join(sides["windows"], "SUNSET.SCR"))
        code, out, err = run(programs.windows("dosgfx") + ["import", "-o", drive.letter, "out"],
                             sides["windows"])
        check(code == 0 and b"1 imported (1 new), 2 unchanged" in out,
              "import -o %s out: exit code %d (%r / %r)" % (drive.letter, code, out, err))
        check(tree(sides["windows"]) == tree(sides["linux"]),
              "import -o %s out: the files are not those of Linux" % drive.letter)
    finally:
        drive.remove()
    print("dosgfx-loop: export over changed sources and the folder import as on Linux")


# The cases that open windows: one Wine prefix of their own, whose server they start on their
# display, one case at a time (ctest RESOURCE_LOCK).
WINDOW_CASES = ("walk", "same-screens", "desktop")

CASES = {"converter": case_converter, "converter-names": case_converter_names,
         "dosgfx": case_dosgfx, "dosgfx-interrupt": case_dosgfx_interrupt,
         "dosgfx-paths": case_dosgfx_paths, "dosgfx-names": case_dosgfx_names,
         "dosgfx-loop": case_dosgfx_loop,
         "help": case_help,
         "walk": case_walk,
         "same-screens": case_same_screens, "desktop": case_desktop}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--windows-build", required=True)
    parser.add_argument("--linux-build", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--wine-run", required=True)
    args = parser.parse_args()
    args.windows_build = os.path.abspath(args.windows_build)
    args.linux_build = os.path.abspath(args.linux_build)
    args.wine_run = os.path.abspath(args.wine_run)
    args.samples = os.path.abspath(args.samples)
    needed = ["wine", "python3"]
    if args.case in WINDOW_CASES:
        needed += ["Xvfb", "xdotool", "xset"]
    missing = [tool for tool in needed if shutil.which(tool) is None]
    if missing:
        print("skipped: %s missing" % ", ".join(missing))
        return SKIP
    for path in (os.path.join(args.linux_build, "converter"),
                 os.path.join(args.windows_build, "converter.exe")):
        if not os.path.exists(path):
            print("skipped: %s missing" % path)
            return SKIP
    with tempfile.TemporaryDirectory(prefix="dosgfx-windows-e2e-") as work:
        try:
            if args.case in WINDOW_CASES:
                display = e2e.Display()
                try:
                    programs = Programs(args, work, "wineprefix-display")
                    programs.warm_up(display)
                    CASES[args.case](args, programs, work, display)
                finally:
                    display.close()
            else:
                programs = Programs(args, work)
                programs.warm_up()
                CASES[args.case](args, programs, work)
        except Failure as failure:
            print("FAILED: %s" % failure)
            return 1
        except Skip as why:
            print("skipped: %s" % why)
            return SKIP
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
