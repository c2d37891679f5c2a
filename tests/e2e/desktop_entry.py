#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop entry and the MIME types of desktop/, installed as the package installs them into
a scratch XDG data directory: the entry validates, a demo file of each kind (in either case) has
its type, and the viewer is the default application of each type.

    desktop_entry.py --desktop DIR --samples DIR

Exit code 0 on success, 1 on failure, 77 when a tool is missing (reported as skipped).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TOOLS = ["desktop-file-validate", "update-mime-database", "update-desktop-database", "xdg-mime",
         "gio"]
KINDS = {"INTERWIN.DAT": "dat", "EMBLEM.SPK": "spk", "ROBOTS.PCK": "pck", "ROBOT.OBR": "obr",
         "NEBULA.GRF": "grf", "SUNSET.SCR": "scr"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--desktop", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("skipped: %s not installed (scripts/install-deps installs it)" % ", ".join(missing))
        return SKIP
    entry = os.path.join(args.desktop, "dosgfx-viewer.desktop")
    failures = []
    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    if result.returncode != 0 or result.stdout or result.stderr:
        failures.append("desktop-file-validate: " + result.stdout + result.stderr)

    scratch = tempfile.mkdtemp(prefix="desktop-entry-")
    try:
        data = os.path.join(scratch, "share")
        places = {"dosgfx-viewer.desktop": "applications",
                  "dosgfx-viewer.xml": "mime/packages",
                  "dosgfx-viewer.svg": "icons/hicolor/scalable/apps"}
        for name, place in places.items():
            os.makedirs(os.path.join(data, place), exist_ok=True)
            shutil.copy(os.path.join(args.desktop, name), os.path.join(data, place))
        # What the package's triggers run after the install.
        for command in (["update-mime-database", os.path.join(data, "mime")],
                        ["update-desktop-database", os.path.join(data, "applications")]):
            result = subprocess.run(command, capture_output=True, text=True)
            if result.returncode != 0:
                failures.append("%s: %s" % (command[0], result.stderr))
        # xdg-mime asks GIO (which reads the shared-mime-info database) on a GNOME desktop; the
        # generic desktop's `file` knows nothing of installed types.
        env = dict(os.environ, XDG_DATA_HOME=data, XDG_DATA_DIRS="/usr/share",
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"), HOME=scratch,
                   XDG_CURRENT_DESKTOP="GNOME")
        env.pop("XDG_CONFIG_DIRS", None)
        files = os.path.join(scratch, "files")
        os.mkdir(files)
        for name, kind in KINDS.items():
            stem, ext = os.path.splitext(name)
            for copy in (name, stem.lower() + ext.lower(), stem + ext[:2] + ext[2:].lower()):
                shutil.copy(os.path.join(args.samples, name), os.path.join(files, copy))
                want = "image/x-dosgfx-" + kind
                got = subprocess.run(["xdg-mime", "query", "filetype", os.path.join(files, copy)],
                                     env=env, capture_output=True, text=True).stdout.strip()
                if got != want:
                    failures.append("%s: filetype %r, not %r" % (copy, got, want))
            got = subprocess.run(["xdg-mime", "query", "default", "image/x-dosgfx-" + kind],
                                 env=env, capture_output=True, text=True).stdout.strip()
            if got != "dosgfx-viewer.desktop":
                failures.append("image/x-dosgfx-%s: default %r" % (kind, got))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("ok: desktop entry")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
