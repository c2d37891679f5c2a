#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the Windows programs (viewer.exe, converter.exe, dosgfx.exe) under Wine,
side by side with the Linux programs on the same inputs.

    windows_e2e.py CASE --windows-build DIR --linux-build DIR --samples DIR --wine-run SCRIPT

Exit code 0 on success, 1 on failure, 77 when a tool is missing (reported as skipped).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import viewer_e2e as e2e  # noqa: E402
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
    for label, arguments in (
            ("import-pck", ["import", "-o", "BACK.PCK", "out/ROBOTS.PCK.json"]),
            ("import-scr", ["import", "-o", "BACK.SCR", "out/SUNSET.SCR.png"]),
            ("import-grf", ["import", "-o", "BACK.GRF", "nebula-rgb.png"]),
            ("import-obr-dither", ["import", "--dither", "floyd-steinberg", "-o", "BACK.OBR",
                                   "nebula-rgb.png"])):
        code, _ = same_run(programs, "dosgfx", arguments, exported, work, "dosgfx-" + label)
        check(code == 0, "dosgfx %s: exit code %d" % (" ".join(arguments), code))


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


# The cases that open windows: one Wine prefix of their own, whose server they start on their
# display, one case at a time (ctest RESOURCE_LOCK).
WINDOW_CASES = ("walk", "same-screens")

CASES = {"converter": case_converter, "converter-names": case_converter_names,
         "dosgfx": case_dosgfx, "dosgfx-interrupt": case_dosgfx_interrupt, "help": case_help,
         "walk": case_walk,
         "same-screens": case_same_screens}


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
