#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end tests of the real viewer binary under Xvfb, driven by real key events (xdotool) and
checked through its own screenshots (F12) against what the picture and palette files say.

    viewer_e2e.py CASE --viewer PATH --converter PATH --samples DIR

Exit code 0 on success, 1 on failure, 77 when Xvfb or xdotool is missing (reported as skipped).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import expected_screens as ex  # noqa: E402

SKIP = 77
DEMO_FILES = ["INTERWIN.DAT", "TILES.DAT", "EMBLEM.SPK", "ROBOTS.PCK", "ROBOTS.TAB", "ROBOT.OBR",
              "NEBULA.GRF", "SUNSET.SCR", "paleta1.pal", "paleta2.pal", "convert.bmp"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, condition, timeout=5.0, step=0.02):
    """Polls `condition` until it gives something true, for at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


class Display:
    """A private Xvfb server; the display number is the first free one (Xvfb -displayfd)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not report its display")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.run("xset", "r", "off")  # no auto-repeat: one key word per press

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True,
                              timeout=20)

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.server.kill()


class Viewer:
    """The viewer running in `directory` on `display`, with its window found and focused."""

    def __init__(self, display, binary, directory, args, check_window=True,
                 stderr=subprocess.PIPE, preexec_fn=None):
        self.display, self.directory = display, directory
        self.process = subprocess.Popen([binary] + args, cwd=directory, env=display.env,
                                        stdout=subprocess.PIPE, stderr=stderr,
                                        preexec_fn=preexec_fn)
        self.shots = 0
        if check_window:
            self.window = wait_until("the viewer's window", self.find_window)
            wait_until("the keyboard focus on the viewer's window", self.focus)

    def focus(self):
        self.display.run("xdotool", "windowfocus", "--sync", self.window)
        return self.display.run("xdotool", "getwindowfocus").stdout.strip() == self.window

    def find_window(self):
        check(self.process.poll() is None, "the viewer ended early: " + self.stderr())
        found = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^viewer ")
        return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None

    def stderr(self):
        if self.process.poll() is None or self.process.stderr is None:
            return ""
        return self.process.stderr.read().decode(errors="replace")

    def keys(self, *names):
        result = self.display.run("xdotool", "key", "--delay", "20", *names)
        check(result.returncode == 0, "xdotool key failed: " + result.stderr)

    def shot_path(self, n):
        return os.path.join(self.directory, "viewer-%04d.png" % n)

    def screenshot(self):
        """Presses F12 and returns (pixels, palette) of the screenshot it writes."""
        from PIL import Image
        first = self.shots + 1
        self.keys("F12")

        def written():
            for n in range(first, first + 20):
                if os.path.exists(self.shot_path(n)):
                    try:
                        with Image.open(self.shot_path(n)) as im:
                            im.load()
                            check(im.mode == "P" and im.size == (320, 200),
                                  "screenshot is not 320 x 200 indexed: %s %s" % (im.mode, im.size))
                            return n, im.tobytes(), im.getpalette()[:768]
                    except (OSError, SyntaxError):
                        return None  # still being written
            return None
        n, pixels, palette = wait_until("a screenshot", written)
        self.shots = n
        return pixels, palette

    def wait_for_screen(self, what, frame, palette8, timeout=5.0):
        """Screenshots until the screen shows `frame` in the colours of `palette8` (8-bit file
        values, as the DAC shows them)."""
        colours = ex.dac_colours(palette8)
        last = [None]

        def shown():
            pixels, palette = self.screenshot()
            last[0] = (pixels, palette)
            return pixels == frame and palette == colours
        try:
            wait_until(what, shown, timeout=timeout, step=0.05)
        except Failure:
            pixels, palette = last[0]
            wrong = sum(1 for a, b in zip(pixels, frame) if a != b)
            raise Failure("the screen never showed %s: %d pixels differ, palette %s" %
                          (what, wrong, "matches" if palette == colours else "differs"))

    def end(self, timeout=5.0):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the viewer did not end within %.0f s" % timeout)
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def demo_copy(samples, work):
    for name in DEMO_FILES:
        shutil.copy(os.path.join(samples, name), work)


def expect(directory, name, palette_file=None, page=0, row=0):
    frame, own = ex.screen_of(directory, name, page, row)
    palette = own if own is not None else ex.jasc_palette(os.path.join(directory, palette_file))
    return frame, palette


# ---------------------------------------------------------------------------------------------
# Cases.

def case_walk(args, display, work):
    """Every kind of the demo set, the keys of the viewer, the palette switch, screenshots that
    never replace a file, and Esc."""
    demo_copy(args.samples, work)
    with open(os.path.join(work, "viewer-0001.png"), "wb") as f:
        f.write(b"not mine to replace")
    v = Viewer(display, args.viewer, work, [".", "/v"])
    v.shots = 1
    try:
        p1, p2 = "paleta1.pal", "paleta2.pal"
        v.wait_for_screen("INTERWIN.DAT", *expect(work, "INTERWIN.DAT", p1))
        check(os.path.exists(v.shot_path(2)), "the first screenshot is not viewer-0002.png")
        with open(os.path.join(work, "viewer-0001.png"), "rb") as f:
            check(f.read() == b"not mine to replace", "a screenshot replaced viewer-0001.png")
        v.keys("plus", "plus", "plus", "KP_Add")  # main "+" (Shift+=) and keypad "+" scroll down
        v.wait_for_screen("INTERWIN.DAT from row 4", *expect(work, "INTERWIN.DAT", p1, row=4))
        v.keys("minus", "KP_Subtract")
        v.wait_for_screen("INTERWIN.DAT from row 2", *expect(work, "INTERWIN.DAT", p1, row=2))
        v.keys("Up", "Down")  # Up on the first entry does nothing
        v.wait_for_screen("TILES.DAT", *expect(work, "TILES.DAT", p1))
        v.keys("Down")
        v.wait_for_screen("EMBLEM.SPK", *expect(work, "EMBLEM.SPK", p1))
        v.keys("Down")
        v.wait_for_screen("ROBOTS.PCK page 1", *expect(work, "ROBOTS.PCK", p1, page=0))
        v.keys("Right", "Right", "space")  # the second Right, on the last page, does nothing
        v.wait_for_screen("ROBOTS.PCK page 2 in paleta2", *expect(work, "ROBOTS.PCK", p2, page=1))
        v.keys("Left")
        v.wait_for_screen("ROBOTS.PCK page 1 in paleta2", *expect(work, "ROBOTS.PCK", p2, page=0))
        v.keys("Down")
        v.wait_for_screen("ROBOT.OBR in paleta2", *expect(work, "ROBOT.OBR", p2))
        v.keys("Down")
        v.wait_for_screen("NEBULA.GRF in its own palette", *expect(work, "NEBULA.GRF"))
        v.keys("Down", "Down")  # the palette file read last comes back; Down on the last: nothing
        v.wait_for_screen("SUNSET.SCR in paleta2", *expect(work, "SUNSET.SCR", p2))
        v.keys("space")
        v.wait_for_screen("SUNSET.SCR in paleta1", *expect(work, "SUNSET.SCR", p1))
        v.keys("Escape")
        code = v.end()
        check(code == 0, "Esc ended the viewer with exit code %d" % code)
        check(v.process.stdout.read() == b"", "the viewer printed something")
    finally:
        v.kill()


def case_keypad(args, display, work):
    """Keypad keys with NumLock off carry the cursor words (8, 4, 6, 2 act as Up, Left, Right,
    Down); with NumLock on their digits still carry the arrows' scan codes."""
    demo_copy(args.samples, work)
    v = Viewer(display, args.viewer, work, [".", "/v"])
    try:
        p1 = "paleta1.pal"
        v.wait_for_screen("INTERWIN.DAT", *expect(work, "INTERWIN.DAT", p1))
        v.keys("KP_Down", "KP_Down", "KP_Down")  # NumLock off (Xvfb starts with it off)
        v.wait_for_screen("ROBOTS.PCK", *expect(work, "ROBOTS.PCK", p1, page=0))
        v.keys("KP_Right")
        v.wait_for_screen("ROBOTS.PCK page 2", *expect(work, "ROBOTS.PCK", p1, page=1))
        v.keys("KP_Left", "KP_Up")
        v.wait_for_screen("EMBLEM.SPK", *expect(work, "EMBLEM.SPK", p1))
        v.keys("KP_8")  # xdotool turns NumLock on to type the digit: 0x4838 is still Up
        v.wait_for_screen("TILES.DAT", *expect(work, "TILES.DAT", p1))
        v.keys("KP_2", "KP_2")
        v.wait_for_screen("ROBOTS.PCK again", *expect(work, "ROBOTS.PCK", p1, page=0))
        v.keys("KP_6")
        v.wait_for_screen("ROBOTS.PCK page 2 again", *expect(work, "ROBOTS.PCK", p1, page=1))
    finally:
        v.kill()


def case_layout(args, display, work):
    """On a German layout "+" and "-" sit on other keys (right of the u umlaut, and the US "/"
    key); the characters they type still scroll."""
    demo_copy(args.samples, work)
    result = display.run("setxkbmap", "de")
    if result.returncode != 0:
        print("skipped: setxkbmap de failed: " + result.stderr.strip())
        sys.exit(SKIP)
    v = Viewer(display, args.viewer, work, [".", "/v"])
    try:
        p1 = "paleta1.pal"
        v.wait_for_screen("INTERWIN.DAT", *expect(work, "INTERWIN.DAT", p1))
        v.keys("plus", "plus", "plus")
        v.wait_for_screen("INTERWIN.DAT from row 3", *expect(work, "INTERWIN.DAT", p1, row=3))
        v.keys("minus")
        v.wait_for_screen("INTERWIN.DAT from row 2", *expect(work, "INTERWIN.DAT", p1, row=2))
    finally:
        v.kill()


def case_fades(args, display, work):
    """With the retrace wait on, a page change fades: the monitor shows the steps between the old
    picture and the new one (black or white), and ends on the new one."""
    demo_copy(args.samples, work)
    v = Viewer(display, args.viewer, work, ["."])
    try:
        p1 = ex.jasc_palette(os.path.join(work, "paleta1.pal"))
        first = expect(work, "INTERWIN.DAT", "paleta1.pal")
        v.wait_for_screen("INTERWIN.DAT", *first)
        final_colours = [ex.dac_colours(p1)]
        v.keys("Down")
        between = 0
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            pixels, palette = v.screenshot()
            if pixels == expect(work, "TILES.DAT", "paleta1.pal")[0] and palette in final_colours:
                break
            if palette not in final_colours:
                between += 1  # a colour step of a fade
        else:
            raise Failure("the page change never ended on TILES.DAT")
        check(between >= 2, "only %d fade steps were seen during a page change" % between)
    finally:
        v.kill()


def case_signals(args, display, work):
    """SIGTERM in the middle of a fade (a screenshot shows a palette that is not the final one) and
    SIGINT while waiting for a key end the viewer in order, with exit code 0."""
    demo_copy(args.samples, work)
    for sig, key in ((signal.SIGTERM, "Down"), (signal.SIGINT, None)):
        v = Viewer(display, args.viewer, work, ["."])
        try:
            first = expect(work, "INTERWIN.DAT", "paleta1.pal")
            v.wait_for_screen("INTERWIN.DAT", *first)
            if key:
                final = ex.dac_colours(first[1])  # TILES.DAT is shown in the same palette
                v.keys(key)
                wait_until("a fade step on the screen", lambda: v.screenshot()[1] != final,
                           timeout=3, step=0)
            v.process.send_signal(sig)
            code = v.end(timeout=3)
            check(code == 0, "%s ended the viewer with exit code %d" % (sig.name, code))
            check(v.stderr() == "", "the viewer wrote on stderr: " + v.stderr())
        finally:
            v.kill()


def case_load_signal(args, display, work):
    """SIGTERM in the middle of a long load ends the viewer within 0.2 s: every read of the viewer
    is slowed to 4 ms by strace, so that loading a DAT picture of 1 MiB (256 reads) takes a
    second, and the signal comes a third of a second after the window appeared."""
    for name in ("paleta1.pal", "paleta2.pal"):
        shutil.copy(os.path.join(args.samples, name), work)
    with open(os.path.join(work, "BIG.DAT"), "wb") as f:
        f.write(bytes(range(256)) * 4096)
    process = subprocess.Popen(
        ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=read", "-e",
         "inject=read:delay_exit=4000", os.path.abspath(args.viewer), work, "/v"],
        cwd=work, env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        def window():
            if process.poll() is not None:
                raise Failure("the viewer under strace ended early: " +
                              process.stderr.read().decode(errors="replace"))
            found = display.run("xdotool", "search", "--onlyvisible", "--name", "^viewer ")
            return found.returncode == 0 and found.stdout.split()
        wait_until("the viewer's window", window, timeout=20)
        children = open("/proc/%d/task/%d/children" % (process.pid, process.pid)).read().split()
        check(len(children) == 1, "strace runs %d programs" % len(children))
        time.sleep(0.3)
        os.kill(int(children[0]), signal.SIGTERM)
        sent = time.monotonic()
        code = process.wait(timeout=10)
        took = time.monotonic() - sent
        check(code == 0, "SIGTERM during a load: exit code %d" % code)
        check(took <= 0.2, "SIGTERM during a load took %.2f s to end the viewer" % took)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def case_no_display(args, display, work):
    """Without a display: one line on stderr naming the problem, exit code 1, nothing else."""
    env = {k: val for k, val in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    result = subprocess.run([args.viewer], cwd=work, env=env, capture_output=True, text=True,
                            timeout=20)
    check(result.returncode == 1, "exit code %d, not 1" % result.returncode)
    check(result.stdout == "", "stdout: " + result.stdout)
    lines = result.stderr.splitlines()
    check(len(lines) == 1, "stderr holds %d lines: %r" % (len(lines), result.stderr))
    check(lines[0].startswith("viewer: cannot open a window: no display (DISPLAY is not set)"),
          "stderr: " + lines[0])


def case_help(args, display, work):
    """--help, -h and --version print on stdout and exit 0 without a window (and so without a
    display)."""
    env = {k: val for k, val in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for option, start in (("--help", "Usage: viewer"), ("-h", "Usage: viewer"),
                          ("--version", "viewer ")):
        result = subprocess.run([args.viewer, option], cwd=work, env=env, capture_output=True,
                                text=True, timeout=20)
        check(result.returncode == 0, "%s: exit code %d" % (option, result.returncode))
        check(result.stdout.startswith(start), "%s: stdout %r" % (option, result.stdout[:80]))
        check(result.stderr == "", "%s: stderr %r" % (option, result.stderr))


def broken_pipe():
    """The write end of a pipe whose read end is closed: every write to it fails (EPIPE, or the
    signal SIGPIPE where it is not ignored)."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


def run_with_streams(command, cwd, stdout=None, close=()):
    """Runs `command` with `stdout` as its standard output and the descriptors in `close` closed;
    returns its exit status (negative: the signal that ended it)."""
    def closing():
        for fd in close:
            os.close(fd)
    return subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.DEVNULL, preexec_fn=closing, timeout=20).returncode


def case_streams(args, display, work):
    """Standard streams that are closed at start, or a pipe that nobody reads: no signal ends a
    program, a text that cannot be written gives exit code 1, and a conversion with every standard
    descriptor closed still writes its output and nothing else."""
    shutil.copy(os.path.join(args.samples, "convert.bmp"), work)
    programs = [([args.viewer, "--version"], 0), ([args.viewer, "--help"], 0)]
    if args.converter != "none":
        programs += [([args.converter, "--version"], 0), ([args.converter, "missing.bmp"], 1)]
    for command, code in programs:
        pipe = broken_pipe()
        try:
            status = run_with_streams(command, work, stdout=pipe)
        finally:
            os.close(pipe)
        check(status == 1, "%s into a pipe nobody reads: exit status %d, not 1"
              % (" ".join(command[1:]), status))
        status = run_with_streams(command, work, close=(1,))
        check(status == code, "%s with stdout closed: exit status %d, not %d"
              % (" ".join(command[1:]), status, code))
    if args.converter != "none":
        expected = subprocess.run([args.converter, "convert.bmp"], cwd=work, timeout=20)
        check(expected.returncode == 0, "the converter failed on convert.bmp")
        with open(os.path.join(work, "convert.OBR"), "rb") as f:
            reference = f.read()
        os.remove(os.path.join(work, "convert.OBR"))
        status = run_with_streams([args.converter, "convert.bmp"], work, close=(0, 1, 2))
        check(status == 0, "the converter with fds 0-2 closed: exit status %d" % status)
        with open(os.path.join(work, "convert.OBR"), "rb") as f:
            check(f.read() == reference, "the converter with fds 0-2 closed wrote another OBR")
        check(sorted(os.listdir(work)) == ["convert.OBR", "convert.bmp"],
              "the converter left %s" % sorted(os.listdir(work)))


def case_closed_stderr(args, display, work):
    """Standard error closed, or a pipe that nobody reads: a screenshot that cannot be written
    (its directory is gone) reports on a stderr that is harmless, and the viewer goes on and ends
    on Esc. With fd 2 closed at start, fd 2 is /dev/null, never the window system's connection."""
    demo_copy(args.samples, work)
    for how in ("closed", "broken pipe"):
        cwd = tempfile.mkdtemp(dir=work)
        for name in ("paleta1.pal", "paleta2.pal"):
            shutil.copy(os.path.join(work, name), cwd)
        pipe = broken_pipe() if how == "broken pipe" else None
        v = Viewer(display, args.viewer, cwd, [work, "/v"],
                   stderr=pipe if pipe is not None else subprocess.DEVNULL,
                   preexec_fn=(lambda: os.close(2)) if pipe is None else None)
        if pipe is not None:
            os.close(pipe)
        try:
            if how == "closed":
                target = os.readlink("/proc/%d/fd/2" % v.process.pid)
                check(target == "/dev/null", "fd 2 of the viewer is %s, not /dev/null" % target)
            shutil.rmtree(cwd)
            v.keys("F12", "F12")
            time.sleep(0.3)
            check(v.process.poll() is None,
                  "stderr %s: the viewer ended on a failed screenshot (status %s)"
                  % (how, v.process.returncode))
            v.keys("Escape")
            code = v.end(timeout=3)
            check(code == 0, "stderr %s: Esc ended the viewer with exit code %d" % (how, code))
        finally:
            v.kill()


def case_converted(args, display, work):
    """The demo BMP through the real converter, as OBR and as GRF, then shown by the viewer: the
    OBR in the palette file's colours, the GRF in the BMP's own colour table."""
    from PIL import Image
    for name in ("convert.bmp", "paleta1.pal", "paleta2.pal"):
        shutil.copy(os.path.join(args.samples, name), work)
    for mode in ([], ["GRF"]):
        result = subprocess.run([args.converter, "convert.bmp"] + mode, cwd=work,
                                capture_output=True, timeout=20)
        check(result.returncode == 0, "converter %s: exit code %d" % (mode, result.returncode))
    with Image.open(os.path.join(work, "convert.bmp")) as bmp:
        pixels = bmp.tobytes()
        table = bmp.getpalette()[:768]
    picture = ex.picture_frame(ex.Sprite(150, 100, pixels))
    v = Viewer(display, args.viewer, work, [".", "/v"])
    try:
        v.wait_for_screen("convert.OBR",
                          picture, ex.jasc_palette(os.path.join(work, "paleta1.pal")))
        v.keys("Down")
        v.wait_for_screen("convert.GRF", picture, table)
    finally:
        v.kill()


def capture_window(display, window, path):
    """The window's contents as the X server shows them (ImageMagick's import)."""
    from PIL import Image
    result = display.run("import", "-window", window, path)
    check(result.returncode == 0, "import failed: " + result.stderr)
    with Image.open(path) as im:
        return im.convert("RGB")


def letterbox(width, height):
    if width * 3 > height * 4:
        w, h = round(height * 4 / 3), height
    else:
        w, h = width, round(width * 3 / 4)
    return (width - w) // 2, (height - h) // 2, w, h


def case_window(args, display, work):
    """The window shows the screen at 4:3 in the middle of black bars, crisp: at the centre of each
    of the 320 x 200 pixels the window holds exactly that pixel's DAC colour."""
    if shutil.which("import") is None:
        print("skipped: ImageMagick's import is not installed")
        sys.exit(SKIP)
    demo_copy(args.samples, work)
    v = Viewer(display, args.viewer, work, [".", "/v"])
    try:
        frame, palette8 = expect(work, "INTERWIN.DAT", "paleta1.pal")
        v.wait_for_screen("INTERWIN.DAT", frame, palette8)
        colours = ex.dac_colours(palette8)
        display.run("xdotool", "windowmove", "--sync", v.window, "0", "0")
        for width, height in ((1200, 700), (700, 1000)):
            display.run("xdotool", "windowsize", "--sync", v.window, str(width), str(height))
            shot = os.path.join(work, "window.png")

            def drawn():
                im = capture_window(display, v.window, shot)
                if im.size != (width, height):
                    return None
                x0, y0, w, h = letterbox(width, height)
                px = im.load()
                centre_is_picture = px[x0 + w // 2, y0 + h // 2] != (0, 0, 0)
                bars_black = all(px[x, y] == (0, 0, 0) for x, y in (
                    (0, 0), (width - 1, height - 1), (x0 - 2, y0 + h // 2), (x0 + w + 1, y0 + h // 2),
                    (x0 + w // 2, y0 - 2), (x0 + w // 2, y0 + h + 1)) if 0 <= x < width and 0 <= y < height)
                return (im, x0, y0, w, h) if centre_is_picture and bars_black else None
            im, x0, y0, w, h = wait_until("the window drawn at %dx%d" % (width, height), drawn)
            check(w * 3 in range(h * 4 - 3, h * 4 + 4), "not 4:3")
            px = im.load()
            if width == 1200:  # 2.9 window pixels to a screen pixel: every centre is exact
                wrong = 0
                for sy in range(200):
                    for sx in range(320):
                        c = px[int(x0 + (sx + 0.5) * w / 320), int(y0 + (sy + 0.5) * h / 200)]
                        i = frame[sy * 320 + sx]
                        wrong += c != tuple(colours[3 * i:3 * i + 3])
                check(wrong == 0, "%d of the 64,000 pixel centres show another colour" % wrong)
                # Even pixels: where two different neighbours meet between window pixels, the
                # window pixel there mixes them (hard edges would make columns 2 or 3 wide).
                edges = mixed = 0
                for sy in range(200):
                    y = int(y0 + (sy + 0.5) * h / 200)
                    for sx in range(319):
                        a = tuple(colours[3 * frame[sy * 320 + sx]:3 * frame[sy * 320 + sx] + 3])
                        b = tuple(colours[3 * frame[sy * 320 + sx + 1]:3 * frame[sy * 320 + sx + 1] + 3])
                        if a != b:
                            c = px[int(x0 + (sx + 1) * w / 320), y]
                            edges += 1
                            mixed += c != a and c != b
                check(mixed * 10 >= edges * 3, "only %d of %d edges are smoothed" % (mixed, edges))
    finally:
        v.kill()


def case_file_parameter(args, display, work):
    """A file as the first parameter: the viewer shows that file's directory and starts at that
    file, with the palette files of the current directory, or of the viewed directory when the
    current one has none (and says nothing); a directory parameter starts at the first entry."""
    pictures = os.path.join(work, "pictures")
    elsewhere = os.path.join(work, "elsewhere")
    os.mkdir(pictures)
    os.mkdir(elsewhere)
    demo_copy(args.samples, pictures)
    for cwd, name in ((pictures, "ROBOT.OBR"), (elsewhere, "robot.obr")):
        v = Viewer(display, args.viewer, cwd, [os.path.join(pictures, name), "/v"])
        try:
            # The screenshots go to the current directory; the palettes come from `pictures`.
            v.wait_for_screen("ROBOT.OBR first", *expect(pictures, "ROBOT.OBR", "paleta1.pal"))
            v.keys("Up")
            v.wait_for_screen("ROBOTS.PCK before it", *expect(pictures, "ROBOTS.PCK", "paleta1.pal"))
            v.keys("Escape")
            check(v.end() == 0, "Esc did not end the viewer with exit code 0")
            check(v.stderr() == "", "the viewer wrote on stderr: " + v.stderr())
        finally:
            v.kill()


def case_palette_fallback(args, display, work):
    """Neither the current nor the viewed directory has paleta1.pal: one line on stderr at start,
    and the pictures in the VGA default colours."""
    pictures = os.path.join(work, "pictures")
    os.mkdir(pictures)
    demo_copy(args.samples, pictures)
    os.remove(os.path.join(pictures, "paleta1.pal"))
    os.remove(os.path.join(pictures, "paleta2.pal"))
    v = Viewer(display, args.viewer, work, [pictures, "/v"])
    try:
        frame = ex.screen_of(pictures, "INTERWIN.DAT")[0]

        def shown():
            pixels, palette = v.screenshot()
            return pixels == frame and palette
        palette = wait_until("INTERWIN.DAT", shown)
        # The BIOS colours: entry 1 is the EGA blue (0, 0, 42), entry 15 white.
        check(palette[3:6] == [0, 0, 170] and palette[45:48] == [255, 255, 255],
              "not the VGA default colours: %s" % palette[:48])
        v.keys("Escape")
        check(v.end() == 0, "Esc did not end the viewer with exit code 0")
        lines = v.stderr().splitlines()
        check(lines == ["viewer: no paleta1.pal in the current directory or in %s: colours are "
                        "the VGA defaults" % pictures], "stderr: %r" % lines)
    finally:
        v.kill()


def window_title(display, window):
    return display.run("xdotool", "getwindowname", window).stdout.rstrip("\n")


def case_inspector(args, display, work):
    """The pixel under the pointer in the window title, after the file's name, from video memory
    and the DAC; updated when the screen changes under a still pointer; what is shown again
    outside."""
    demo_copy(args.samples, work)
    v = Viewer(display, args.viewer, work, [".", "/v"])
    try:
        frame, palette8 = expect(work, "INTERWIN.DAT", "paleta1.pal")
        v.wait_for_screen("INTERWIN.DAT", frame, palette8)
        display.run("xdotool", "windowmove", "--sync", v.window, "0", "0")
        display.run("xdotool", "windowsize", "--sync", v.window, "960", "720")  # 3 x 3.6 a pixel

        def text(name, sx, sy, frame, palette8):
            i = frame[sy * 320 + sx]
            dac = [palette8[3 * i + c] >> 2 for c in range(3)]
            rgb = [(d << 2) | (d >> 4) for d in dac]
            return "viewer \u2014 %s \u2014 %d, %d: index %d, #%02X%02X%02X (DAC %d %d %d)" % (
                name, sx, sy, i, rgb[0], rgb[1], rgb[2], dac[0], dac[1], dac[2])

        for sx, sy in ((0, 0), (319, 199), (160, 100), (17, 150)):
            display.run("xdotool", "mousemove", "--window", v.window,
                        str(int((sx + 0.5) * 3)), str(int((sy + 0.5) * 3.6)))
            want = text("INTERWIN.DAT", sx, sy, frame, palette8)
            wait_until("the title %r" % want, lambda: window_title(display, v.window) == want)
        # The screen changes under the pointer (the next file): the title follows.
        v.keys("Down")
        tiles = expect(work, "TILES.DAT", "paleta1.pal")
        v.wait_for_screen("TILES.DAT", *tiles)
        want = text("TILES.DAT", 17, 150, *tiles)
        wait_until("the title %r" % want, lambda: window_title(display, v.window) == want)
        # The screenshot is the screen, not the title's business.
        v.wait_for_screen("TILES.DAT with the pointer over it", *tiles)
        display.run("xdotool", "mousemove", "1200", "1000")  # off the window
        want = "viewer \u2014 ./TILES.DAT, paleta1.pal"
        wait_until("the title %r" % want, lambda: window_title(display, v.window) == want)
    finally:
        v.kill()


def title_property(display, window, prop):
    """The bytes of a title property (xprop's hex form, so that nothing is lost to its output's
    encoding), and the type xprop reports for it."""
    out = display.run("xprop", "-id", window, "-f", prop, "8x", prop).stdout.strip()
    head, _, values = out.partition(" = ")
    if "(" not in head or not values.startswith("0x"):
        return None, out
    return bytes(int(v, 16) for v in values.split(", ")), head[head.index("(") + 1:-1]


def wait_for_title(display, window, want, props=("_NET_WM_NAME", "WM_NAME")):
    """Waits until the title properties `props` hold `want` as UTF8_STRING."""
    for prop in props:
        seen = [None]

        def shown():
            seen[0] = title_property(display, window, prop)
            return seen[0] == (want.encode("utf-8"), "UTF8_STRING")
        try:
            wait_until("%s %r" % (prop, want), shown)
        except Failure:
            raise Failure("%s is %r, not %r" % (prop, seen[0], want))


def case_title(args, display, work):
    """Under a window manager: the title names what is shown, as valid UTF-8 in _NET_WM_NAME and
    WM_NAME: the directory as typed (non-ASCII as it is, bytes that are not UTF-8 as U+FFFD), the
    file, the page of a PCK, the palette in use, and a file that does not load; the window carries
    an icon."""
    if shutil.which("openbox") is None or shutil.which("xprop") is None:
        print("skipped: openbox or xprop is not installed")
        sys.exit(SKIP)
    wm = subprocess.Popen(["openbox"], env=display.env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        pictures = os.path.join(work, "Bücher – Grafik")
        os.mkdir(pictures)
        demo_copy(args.samples, pictures)
        with open(os.path.join(pictures, "ZBROKEN.SCR"), "wb") as f:
            f.write(b"short")  # an SCR must be 64,000 bytes
        display.run("xdotool", "mousemove", "0", "0")
        v = Viewer(display, args.viewer, work, [pictures, "/v"])
        try:
            base = "viewer \u2014 " + pictures + "/"
            for keys, want in (
                    ([], "INTERWIN.DAT, paleta1.pal"),
                    (["Down", "Down", "Down"], "ROBOTS.PCK, page 1 of 2, paleta1.pal"),
                    (["Right"], "ROBOTS.PCK, page 2 of 2, paleta1.pal"),
                    (["space"], "ROBOTS.PCK, page 2 of 2, paleta2.pal"),
                    (["Down", "Down"], "NEBULA.GRF, own palette"),
                    (["Down"], "SUNSET.SCR, paleta2.pal"),
                    (["Down"], "ZBROKEN.SCR, paleta2.pal (does not load)")):
                if keys:
                    v.keys(*keys)
                wait_for_title(display, v.window, base + want)
            icon = display.run("xprop", "-id", v.window, "_NET_WM_ICON").stdout
            check("Icon (32 x 32)" in icon, "no 32 x 32 _NET_WM_ICON: %r" % icon[:120])
            wait_until("openbox managing the window", lambda: "0x%x" % int(v.window) in
                       display.run("xprop", "-root", "_NET_CLIENT_LIST").stdout)
        finally:
            v.kill()
        # A directory named by bytes that are not UTF-8, the file given as the first parameter.
        latin = os.path.join(work.encode(), b"D\xe9\xff")
        os.mkdir(latin)
        demo_copy(args.samples, latin.decode("utf-8", "surrogateescape"))
        v = Viewer(display, args.viewer, work, [os.path.join(latin, b"ROBOT.OBR"), "/v"])
        try:
            wait_for_title(display, v.window, "viewer \u2014 " + latin.decode("utf-8", "replace") +
                           "/ROBOT.OBR, paleta1.pal")
        finally:
            v.kill()
    finally:
        wm.terminate()
        wm.wait()


def voluntary_switches(pid, thread=None):
    path = "/proc/%d/task/%s/status" % (pid, thread) if thread else "/proc/%d/status" % pid
    for line in open(path):
        if line.startswith("voluntary_ctxt_switches:"):
            return int(line.split()[1])
    raise Failure("no voluntary_ctxt_switches in " + path)


def case_idle(args, display, work):
    """Waiting for a key with nothing changing, the viewer wakes at most twice a second, with
    --watch too (its watcher sleeps in the system until a file changes); a key still shows at
    once."""
    demo_copy(args.samples, work)
    for extra in ([], ["--watch"]):
        v = Viewer(display, args.viewer, work, extra + [".", "/v"])
        try:
            v.wait_for_screen("INTERWIN.DAT", *expect(work, "INTERWIN.DAT", "paleta1.pal"))
            display.run("xdotool", "mousemove", "1279", "1023")  # no pointer events from here on
            time.sleep(0.6)
            threads = os.listdir("/proc/%d/task" % v.process.pid)
            before = {t: voluntary_switches(v.process.pid, t) for t in threads}
            start = time.monotonic()
            time.sleep(4)
            seconds = time.monotonic() - start
            for thread in threads:
                wakes = voluntary_switches(v.process.pid, thread) - before[thread]
                check(wakes <= 2 * seconds + 2, "%s: thread %s woke %d times in %.1f s" %
                      (" ".join(extra) or "no --watch", thread, wakes, seconds))
            v.keys("Down")
            started = time.monotonic()
            v.wait_for_screen("TILES.DAT", *expect(work, "TILES.DAT", "paleta1.pal"))
            took = time.monotonic() - started
            check(took < 2, "the key took %.1f s" % took)
        finally:
            v.kill()


def case_bounded(args, display, work):
    """A window sized far beyond the renderer's bound is sized back to at most 8192 x 8192, and
    the viewer keeps going."""
    demo_copy(args.samples, work)
    v = Viewer(display, args.viewer, work, [".", "/v"])
    try:
        v.wait_for_screen("INTERWIN.DAT", *expect(work, "INTERWIN.DAT", "paleta1.pal"))
        display.run("xdotool", "windowsize", v.window, "32767", "32767")

        def bounded():
            out = display.run("xdotool", "getwindowgeometry", v.window).stdout
            size = out.split("Geometry:")[-1].split()[0].split("x")
            return int(size[0]) <= 8192 and int(size[1]) <= 8192 and size
        time.sleep(0.5)
        wait_until("the window back within 8192 x 8192", bounded)
        v.keys("Down")
        v.wait_for_screen("TILES.DAT", *expect(work, "TILES.DAT", "paleta1.pal"))
        v.keys("Escape")
        check(v.end() == 0, "the viewer did not end with exit code 0")
    finally:
        v.kill()


def edited_import(args, directory, name):
    """Exports `name` with dosgfx, paints a block of index 42 into its (first) PNG and imports it
    back over `name` (a temporary file and a rename, for a PCK two of them); returns the time the
    import began and the time it ended."""
    from PIL import Image
    out = os.path.join(directory, "exported")
    result = subprocess.run([args.dosgfx, "export", "-o", out, name], cwd=directory,
                            capture_output=True, text=True, timeout=20)
    check(result.returncode == 0, "dosgfx export: " + result.stderr)
    if name.upper().endswith(".PCK"):  # a folder of one PNG a sprite, imported by its sidecar
        folder = [d for d in sorted(os.listdir(out)) if os.path.isdir(os.path.join(out, d))][0]
        png = os.path.join(out, folder, sorted(os.listdir(os.path.join(out, folder)))[0])
        source = os.path.join(out, name + ".json")
    else:
        png = source = os.path.join(out, name + ".png")
    with Image.open(png) as im:
        im.load()
        px = im.load()
        for y in range(min(im.size[1], 15)):
            for x in range(min(im.size[0], 25)):
                px[x, y] = 42
        im.save(png)
    began = time.time()
    result = subprocess.run([args.dosgfx, "import", "-o", name, source], cwd=directory,
                            capture_output=True, text=True, timeout=20)
    ended = time.time()
    check(result.returncode == 0, "dosgfx import: " + result.stderr)
    shutil.rmtree(out)
    return began, ended


def case_reload(args, display, work):
    """F5 after dosgfx import replaced the file on screen shows the new picture, files that joined
    and left the directory are in and out of the catalogue, and a PCK keeps its page; without F5
    nothing changes."""
    demo_copy(args.samples, work)
    p1 = "paleta1.pal"
    v = Viewer(display, args.viewer, work, ["ROBOT.OBR", "/v"])
    try:
        old = expect(work, "ROBOT.OBR", p1)
        v.wait_for_screen("ROBOT.OBR", *old)
        edited_import(args, work, "ROBOT.OBR")
        new = expect(work, "ROBOT.OBR", p1)
        check(new[0] != old[0], "the edit changed nothing")
        time.sleep(0.6)
        pixels, _ = v.screenshot()
        check(pixels == old[0], "the picture changed without F5")
        shutil.copy(os.path.join(work, "ROBOT.OBR"), os.path.join(work, "ROBOT2.OBR"))
        os.remove(os.path.join(work, "NEBULA.GRF"))
        v.keys("F5")
        v.wait_for_screen("the imported ROBOT.OBR after F5", *new)
        v.keys("Down")
        v.wait_for_screen("ROBOT2.OBR, which joined", *expect(work, "ROBOT2.OBR", p1))
        v.keys("Down")  # NEBULA.GRF left
        v.wait_for_screen("SUNSET.SCR after it", *expect(work, "SUNSET.SCR", p1))
        v.keys("Up", "Up", "Up", "Right")
        v.wait_for_screen("ROBOTS.PCK page 2", *expect(work, "ROBOTS.PCK", p1, page=1))
        v.keys("F5")
        time.sleep(0.3)
        v.wait_for_screen("ROBOTS.PCK page 2 after F5", *expect(work, "ROBOTS.PCK", p1, page=1))
        v.keys("Escape")
        check(v.end() == 0, "Esc did not end the viewer with exit code 0")
    finally:
        v.kill()


def traced_opens(log, name):
    """The times (seconds since the epoch) at which the traced viewer opened `name`."""
    times = []
    for line in open(log, errors="replace"):
        fields = line.split()
        if len(fields) >= 3 and "openat(" in line and '/%s"' % name in line and "= -1" not in line:
            times.append(float(fields[1]))
    return times


def case_watch(args, display, work):
    """With --watch, dosgfx import over the file on screen shows the new picture without a key,
    its load starting within 0.5 s of the import's rename, with one reload for one import: of an
    OBR, and of a PCK and its TAB (two renames). The viewer runs under strace, which records
    when it opens the file."""
    demo_copy(args.samples, work)
    p1 = "paleta1.pal"
    log = os.path.join(work, "opens.log")
    process = subprocess.Popen(
        ["strace", "-f", "-qq", "-ttt", "--seccomp-bpf", "-e", "trace=openat", "-o", log,
         os.path.abspath(args.viewer), "--watch", "ROBOT.OBR", "/v"],
        cwd=work, env=display.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    v = Viewer.__new__(Viewer)
    v.display, v.directory, v.process, v.shots = display, work, process, 0
    try:
        v.window = wait_until("the viewer's window", v.find_window, timeout=20)
        wait_until("the keyboard focus on the viewer's window", v.focus)
        v.wait_for_screen("ROBOT.OBR", *expect(work, "ROBOT.OBR", p1))
        began, ended = edited_import(args, work, "ROBOT.OBR")
        v.wait_for_screen("the imported ROBOT.OBR without a key", *expect(work, "ROBOT.OBR", p1))
        v.keys("Up")
        v.wait_for_screen("ROBOTS.PCK", *expect(work, "ROBOTS.PCK", p1))
        old = expect(work, "ROBOTS.PCK", p1)
        pck_began, pck_ended = edited_import(args, work, "ROBOTS.PCK")
        check(expect(work, "ROBOTS.PCK", p1) != old, "the PCK's edit changed nothing")
        v.wait_for_screen("the imported ROBOTS.PCK", *expect(work, "ROBOTS.PCK", p1))
        time.sleep(1.0)  # a second reload would come within this
        v.keys("Escape")
        check(v.end(timeout=10) == 0, "Esc did not end the viewer with exit code 0")
    finally:
        v.kill()
    obr = [t for t in traced_opens(log, "ROBOT.OBR") if began < t < pck_began]
    pck = [t for t in traced_opens(log, "ROBOTS.PCK") if t > pck_began]
    check(len(obr) == 1, "%d loads of ROBOT.OBR after its import, not 1" % len(obr))
    check(len(pck) == 1, "%d loads of ROBOTS.PCK after its import, not 1" % len(pck))
    for name, load, end in (("ROBOT.OBR", obr[0], ended), ("ROBOTS.PCK", pck[0], pck_ended)):
        print("%s: loaded again %.0f ms after its import ended" % (name, 1000 * (load - end)))
        check(load - end <= 0.5, "%s was loaded %.2f s after its import" % (name, load - end))


def case_watch_replaced(args, display, work):
    """With --watch, the viewed directory is followed by its name: moved away and another put in
    its place, or removed and made again, the viewer shows what now bears the name, and goes on
    following changes inside it."""
    p1 = "paleta1.pal"
    gfx = os.path.join(work, "gfx")
    os.mkdir(gfx)
    demo_copy(args.samples, gfx)
    demo_copy(args.samples, work)  # the palettes of the current directory
    v = Viewer(display, args.viewer, work, ["--watch", "gfx", "/v"])
    try:
        v.wait_for_screen("INTERWIN.DAT", *expect(gfx, "INTERWIN.DAT", p1))
        steps = []
        other = os.path.join(work, "other")
        os.mkdir(other)
        demo_copy(args.samples, other)
        os.remove(os.path.join(other, "INTERWIN.DAT"))
        steps.append(("another directory moved in its place", "TILES.DAT",
                      lambda: (os.rename(gfx, gfx + ".old"), os.rename(other, gfx))))
        steps.append(("a file removed from it", "EMBLEM.SPK",
                      lambda: os.remove(os.path.join(gfx, "TILES.DAT"))))

        def remade():
            shutil.rmtree(gfx)
            time.sleep(0.5)  # the viewer has reloaded a directory that is not there
            os.mkdir(gfx)
            for name in ("ROBOT.OBR", "SUNSET.SCR", p1):
                shutil.copy(os.path.join(args.samples, name), gfx)
        steps.append(("the directory removed and made again", "ROBOT.OBR", remade))
        steps.append(("a file removed from the new one", "SUNSET.SCR",
                      lambda: os.remove(os.path.join(gfx, "ROBOT.OBR"))))
        for what, name, step in steps:
            step()
            v.wait_for_screen("%s after %s, without a key" % (name, what), *expect(gfx, name, p1))
        v.keys("Escape")
        check(v.end() == 0, "Esc did not end the viewer with exit code 0")
    finally:
        v.kill()


def case_drop(args, display, work):
    """A file dropped on the window (an XDND drop, as a file manager makes it) is viewed as the
    file parameter: its directory from that file on; a dropped directory from its first entry."""
    if args.xdnd_drop == "none" or shutil.which("xprop") is None:
        print("skipped: no XDND drop helper (Xlib) or xprop")
        sys.exit(SKIP)
    from urllib.parse import quote
    first = os.path.join(work, "first")
    other = os.path.join(work, "Bücher – other")
    os.mkdir(first)
    os.mkdir(other)
    demo_copy(args.samples, first)
    demo_copy(args.samples, other)
    display.run("xdotool", "mousemove", "0", "0")  # off the window: the title names the file
    v = Viewer(display, args.viewer, first, [".", "/v"])
    try:
        v.wait_for_screen("INTERWIN.DAT", *expect(first, "INTERWIN.DAT", "paleta1.pal"))
        aware = display.run("xprop", "-id", v.window, "XdndAware").stdout
        check("ATOM" in aware, "the window is not XdndAware: %r" % aware)
        for path, name in ((os.path.join(other, "NEBULA.GRF"), "NEBULA.GRF"),
                           (other, "INTERWIN.DAT")):
            uri = "file://" + quote(path) + "\r\n"
            result = display.run(args.xdnd_drop, v.window, uri)
            check(result.returncode == 0, "the drop failed: " + result.stderr)
            palette = None if name == "NEBULA.GRF" else "paleta1.pal"
            v.wait_for_screen("the dropped " + name, *expect(other, name, palette))
            want = "viewer \u2014 %s/%s, " % (other, name)
            try:
                wait_until("the title", lambda: window_title(display, v.window).startswith(want))
            except Failure:
                raise Failure("the title is %r, not %r..." % (window_title(display, v.window), want))
        v.keys("Down")  # the catalogue is the dropped directory's
        v.wait_for_screen("TILES.DAT after it", *expect(other, "TILES.DAT", "paleta1.pal"))
    finally:
        v.kill()


def case_unlisted(args, display, work):
    """A picture in a directory that may be searched but not read (mode 711, the viewer run as
    another user) is shown, alone, with its name in the title."""
    if shutil.which("xprop") is None:
        print("skipped: xprop is not installed")
        sys.exit(SKIP)
    os.chmod(work, 0o755)
    unlisted = os.path.join(work, "unlisted")
    os.mkdir(unlisted)
    demo_copy(args.samples, unlisted)
    for name in ("paleta1.pal", "paleta2.pal"):
        shutil.copy(os.path.join(args.samples, name), work)
    become = None
    if os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            print("skipped: running as root without setpriv to run as another user")
            sys.exit(SKIP)
        os.chmod(unlisted, 0o711)
        become = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    else:
        os.chmod(unlisted, 0o311)
    try:
        display.run("xdotool", "mousemove", "0", "0")
        command = (become or []) + [os.path.abspath(args.viewer),
                                    os.path.join(unlisted, "SUNSET.SCR"), "/v"]
        process = subprocess.Popen(command, cwd=work, env=display.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        v = Viewer.__new__(Viewer)
        v.display, v.directory, v.process, v.shots = display, work, process, 0
        try:
            v.window = wait_until("the viewer's window", v.find_window)
            want = "viewer \u2014 %s/SUNSET.SCR, paleta1.pal" % unlisted
            try:
                wait_until("the title", lambda: window_title(display, v.window) == want)
            except Failure:
                raise Failure("the title is %r, not %r (stderr %r)" % (
                    window_title(display, v.window), want, v.process.poll()))
            v.process.terminate()
            check(v.end() == 0, "SIGTERM did not end the viewer with exit code 0")
            check(v.stderr() == "", "the viewer wrote on stderr: " + v.stderr())
        finally:
            v.kill()
    finally:
        os.chmod(unlisted, 0o755)


CASES = {
    "walk": case_walk, "keypad": case_keypad, "layout": case_layout, "fades": case_fades,
    "signals": case_signals, "no-display": case_no_display, "help": case_help,
    "converted": case_converted, "window": case_window, "streams": case_streams,
    "closed-stderr": case_closed_stderr, "file-parameter": case_file_parameter,
    "palette-fallback": case_palette_fallback, "inspector": case_inspector, "title": case_title,
    "idle": case_idle, "bounded": case_bounded, "load-signal": case_load_signal,
    "reload": case_reload, "watch": case_watch, "watch-replaced": case_watch_replaced,
    "drop": case_drop, "unlisted": case_unlisted,
}
NEEDS_DISPLAY = {"walk", "keypad", "layout", "fades", "signals", "converted", "window",
                 "closed-stderr", "file-parameter", "palette-fallback", "inspector", "title",
                 "idle", "bounded", "load-signal", "reload", "watch", "watch-replaced", "drop",
                 "unlisted"}
NEEDS_STRACE = {"load-signal", "watch"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--converter")
    parser.add_argument("--dosgfx")
    parser.add_argument("--xdnd-drop", default="none")
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    needs_display = args.case in NEEDS_DISPLAY
    if needs_display:
        missing = [tool for tool in ("Xvfb", "xdotool", "xset") if shutil.which(tool) is None]
        if missing:
            print("skipped: %s not installed (scripts/install-deps installs it)" % ", ".join(missing))
            return SKIP
        if args.case in NEEDS_STRACE:
            if shutil.which("strace") is None:
                print("skipped: strace not installed (scripts/install-deps installs it)")
                return SKIP
            probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                                   capture_output=True, text=True)
            if probe.returncode != 0:
                print("skipped: strace cannot trace here: " + probe.stderr.strip())
                return SKIP
        try:
            import PIL  # noqa: F401
        except ImportError:
            print("skipped: Pillow is missing for " + sys.executable)
            return SKIP
    work = tempfile.mkdtemp(prefix="viewer-e2e-")
    display = None
    try:
        if needs_display:
            display = Display()
        CASES[args.case](args, display, work)
        print("ok: " + args.case)
        return 0
    except Failure as failure:
        print("FAILED: %s: %s" % (args.case, failure))
        return 1
    finally:
        if display:
            display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
