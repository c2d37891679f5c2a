#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Linux viewer's screens after a run of keys, as its own F12 screenshots: the reference that
the web page's screens are held against. The viewer runs under a private Xvfb in DIR (its palette
files and screenshots there) with the parameters given, driven by xdotool as in the end-to-end
tests; after each key the screenshots are taken until two in a row agree (the change is done),
and the last is kept as OUT/NNNN.png (0000.png: the first screen, before any key), the window's
title then as OUT/NNNN.title (the pointer is kept off the window, so it is what the viewer shows).

    linux_screens.py --viewer PATH --dir DIR --out OUT [--param P]... KEY...

Exit code 0 when every screen was taken, 1 otherwise, 77 when Xvfb or xdotool is missing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import viewer_e2e as e2e  # noqa: E402


def settled_shot(viewer, tries=40):
    """The bytes of the first screenshot that agrees with the one taken at least 0.1 s before it
    (longer than a frame, so that two shots of one step of a fade never pass for a settled
    screen)."""
    previous = None
    for _ in range(tries):
        if previous is not None:
            time.sleep(0.1)
        viewer.screenshot()
        with open(viewer.shot_path(viewer.shots), "rb") as f:
            shot = f.read()
        if shot == previous:
            return shot
        previous = shot
    raise e2e.Failure("the screen did not settle")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--param", action="append", default=[])
    parser.add_argument("keys", nargs="*")
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("linux_screens: Xvfb or xdotool is missing", file=sys.stderr)
        return e2e.SKIP
    os.makedirs(args.out, exist_ok=True)
    display = e2e.Display()
    viewer = None
    try:
        viewer = e2e.Viewer(display, os.path.abspath(args.viewer), args.dir, args.param)
        display.run("xdotool", "mousemove", "0", "0")
        # The first screenshot after the first picture is up (its fade-in is 0.93 s without /V).
        time.sleep(0.3 if any(p.lower() == "/v" for p in args.param) else 1.5)
        for n, key in enumerate([None] + args.keys):
            if key is not None:
                viewer.keys(key)
            with open(os.path.join(args.out, "%04d.png" % n), "wb") as f:
                f.write(settled_shot(viewer))
            title = subprocess.run(["xdotool", "getwindowname", viewer.window], env=display.env,
                                   capture_output=True, timeout=20).stdout.rstrip(b"\n")
            with open(os.path.join(args.out, "%04d.title" % n), "wb") as f:
                f.write(title)
        viewer.keys("Escape")
        code = viewer.end()
        if code != 0:
            raise e2e.Failure("the viewer ended with exit code %d" % code)
    except e2e.Failure as failure:
        print("linux_screens: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if viewer is not None:
            viewer.kill()
        display.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
