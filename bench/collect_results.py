#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every performance measurement of the project and writes bench/RESULTS.md.

    bench/collect_results.py BUILD [OUTPUT]

One after the other (never in parallel, so that they do not disturb each other): the decoder and
presentation benchmarks (Google Benchmark, 10 repetitions, medians), the real-clock waits
(bench_idle_wait), the converter against ImageMagick (bench/converter.sh), dosgfx export against
libpng alone and ImageMagick (bench/export.sh), dosgfx import against ImageMagick
(bench/import.sh), the folder import of 512 pictures (bench/folder_import.sh), dosgfx list and
check where every lookup misses (bench/lookups.sh), the memory of dosgfx sheet (bench/sheet.sh),
the own palette beside pngquant (bench/own_palette.sh), the colour mapping's quality beside
general image tools (bench/colour_quality.py), the real viewer under Xvfb
(bench/viewer_perf.sh) and the web page in headless Chromium (bench/web_perf.sh). Each figure is set beside its target; a measurement that cannot run
is reported as not measured, with the reason, and nothing is made up for it.
"""
import datetime
import json
import os
import platform
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
OUTPUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "bench", "RESULTS.md")

raw = []  # (title, command, output) of every run, for the page's last section
summary = []  # (figure, measured, target, verdict)


def run(title, command, timeout=900):
    print("bench: %s ..." % title, flush=True)
    try:
        p = subprocess.run(command, capture_output=True, text=True, timeout=timeout, cwd=ROOT)
        out = p.stdout + (("\n[stderr]\n" + p.stderr) if p.stderr.strip() else "")
        ok = p.returncode == 0
        if not ok:
            out += "\n[exit code %d]" % p.returncode
    except (OSError, subprocess.TimeoutExpired) as e:
        out, ok = "could not run: %s" % e, False
    raw.append((title, " ".join(os.path.relpath(c, ROOT) if c.startswith(ROOT) else c
                               for c in command), out))
    return ok, out


def verdict(good):
    return "met" if good else "**not met**"


def not_measured(figure, target, why):
    summary.append((figure, "not measured (%s)" % why, target, "-"))


def machine():
    model = "unknown"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return model, os.cpu_count(), platform.release()


def load():
    try:
        return " ".join(open("/proc/loadavg").read().split()[:3])
    except OSError:
        return "?"


def gbench(name):
    """Medians of a Google Benchmark program: {run name: (real time in ns, cpu time in ns)}."""
    binary = os.path.join(BUILD, "bench", name)
    if not os.access(binary, os.X_OK):
        return None, "%s is not built" % name
    ok, out = run(name, [binary, "--benchmark_repetitions=10",
                         "--benchmark_report_aggregates_only=true", "--benchmark_format=json"])
    if not ok:
        return None, "%s failed" % name
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    medians = {}
    for b in json.loads(out[out.index("{"):out.rindex("}") + 1])["benchmarks"]:
        if b.get("aggregate_name") == "median":
            f = scale[b["time_unit"]]
            medians[b["run_name"]] = (b["real_time"] * f, b["cpu_time"] * f)
    # The JSON itself is long: keep only the medians on the page.
    raw[-1] = (raw[-1][0], raw[-1][1], "\n".join(
        "%-60s %14.0f ns real %14.0f ns CPU" % (k, v[0], v[1]) for k, v in medians.items()))
    return medians, None


def fmt_ns(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.2f µs" % (ns / 1e3)
    return "%.0f ns" % ns


def main():
    started = datetime.datetime.now().astimezone()
    load_start = load()
    model, cpus, kernel = machine()
    sections = []

    # Decoders: loads from files, as the viewer makes them.
    dec, why = gbench("bench_decoders")
    lines = ["| load | median (real) | per pixel or byte |", "|---|---|---|"]
    sizes = {"BM_LoadScr": 64000, "BM_LoadSpk64000": 64000, "BM_LoadDat1000000": 1000000}
    descriptions = {
        "BM_LoadScr": "SCR, 320 x 200",
        "BM_LoadSpk64000": "SPK, 64,000 pixels of runs",
        "BM_LoadPck512Sprites": "PCK, 512 sprites (two loads of 256 with a reset between)",
        "BM_LoadPckFillsDirectory": "PCK, the viewer's load of a 512-entry TAB (directory full at 256)",
        "BM_LoadDat1000000": "DAT, 1,000,000 bytes",
    }
    if dec:
        for k, (real, _) in dec.items():
            per = "%.2f ns" % (real / sizes[k]) if k in sizes else "-"
            lines.append("| %s | %s | %s |" % (descriptions.get(k, k), fmt_ns(real), per))
    else:
        lines.append("| not measured: %s | | |" % why)
    sections.append(("Decoders (bench_decoders; no target is set: medians of 10 repetitions)",
                     "\n".join(lines)))

    # Presentation.
    pre, why = gbench("bench_presentation")
    lines = ["| operation | median (real) |", "|---|---|"]
    fade_retrace = None
    if pre:
        for k, (real, _) in pre.items():
            label = k
            if k.startswith("BM_FadeStep"):
                kind = {"0": "in from black", "1": "out to white", "2": "in from grey"}[k[-1]]
                label = "fade step (%s), a 32-step fade without retrace wait / 32" % kind
                real = real / 32
            elif k.startswith("BM_FadeWithRetrace"):
                fade_retrace = real
                label = "32-step fade with the retrace wait, real clock"
            elif k.startswith("BM_DrawSprite"):
                m = re.search(r"w:(\d+)/h:(\d+)/transparent:(\d)", k)
                label = "DrawSprite %sx%s %s" % (m.group(1), m.group(2),
                                                  "transparent" if m.group(3) == "1" else "opaque")
            elif k.startswith("BM_PckPage"):
                label = "a page of 60 PCK sprites, %s" % (
                    "transparent" if k.endswith("1") else "opaque")
            elif k == "BM_PresentFrame":
                label = "PresentFrame (no retrace wait)"
            lines.append("| %s | %s |" % (label, fmt_ns(real)))
    else:
        lines.append("| not measured: %s | |" % why)
    sections.append(("Presentation (bench_presentation; medians of 10 repetitions)",
                     "\n".join(lines)))

    # Real-clock waits.
    expected_32 = None
    binary = os.path.join(BUILD, "bench", "bench_idle_wait")
    if os.access(binary, os.X_OK):
        ok, out = run("bench_idle_wait", [binary, "10", "7"])
        m = re.search(r"32 retrace waits: median ([\d.]+) ms .*expected ([\d.]+) ms", out)
        if ok and m:
            med, expected_32 = float(m.group(1)), float(m.group(2))
            summary.append(("32 retrace waits, real clock (median of 7)", "%.2f ms" % med,
                            "32 frames = %.2f ms, within 5 %%" % expected_32,
                            verdict(abs(med / expected_32 - 1) <= 0.05)))
        else:
            not_measured("32 retrace waits", "within 5 % of 32 frames", "bench_idle_wait failed")
        m = re.search(r"key wait: ([\d.]+) s wall, ([\d.]+) s CPU = ([\d.]+) %", out)
        if ok and m:
            pct = float(m.group(3))
            summary.append(("CPU of a 10 s key wait (stand-in PC, no window)", "%.3f %%" % pct,
                            "under 1 % of a core", verdict(pct < 1)))
        else:
            not_measured("CPU of a 10 s key wait", "under 1 %", "bench_idle_wait failed")
    else:
        not_measured("real-clock waits", "-", "bench_idle_wait is not built")
    if fade_retrace is not None:
        ref = expected_32 or 32 * 1000 / 70.086
        ms = fade_retrace / 1e6
        summary.append(("32-step fade with the retrace wait (median of 10 x 4)", "%.2f ms" % ms,
                        "32 frames = %.2f ms, within 5 %%" % ref, verdict(abs(ms / ref - 1) <= 0.05)))

    # Converter against ImageMagick.
    ok, out = run("bench/converter.sh", [os.path.join(ROOT, "bench", "converter.sh"), BUILD])
    times = re.findall(r"^(converter[^\n]*?|ImageMagick convert)\s+([\d.]+) ms\s+([\d.]+)x$", out,
                       re.M)
    if ok and times:
        worst = min((float(r), n) for n, _, r in times if n.startswith("converter"))
        im = [t for n, t, _ in times if n.startswith("ImageMagick")]
        summary.append(("converter against ImageMagick, 320 x 200 BMP (hyperfine medians)",
                        "%.1fx faster (slowest case: %s; ImageMagick %s ms)" % (
                            worst[0], worst[1].strip(), im[0] if im else "?"),
                        "at least 10x faster", verdict(worst[0] >= 10)))
    else:
        not_measured("converter against ImageMagick", "at least 10x", "bench/converter.sh failed")
    m = re.search(r"largest (\d+) KiB", out)
    if ok and m:
        kib = int(m.group(1))
        summary.append(("converter peak resident size (/usr/bin/time -v)", "%d KiB" % kib,
                        "under 4 MiB (4,096 KiB)", verdict(kib < 4096)))
    else:
        not_measured("converter peak resident size", "under 4 MiB", "bench/converter.sh failed")

    # dosgfx export of 512 SCR pictures against libpng alone and ImageMagick.
    ok, out = run("bench/export.sh", [os.path.join(ROOT, "bench", "export.sh"), BUILD],
                  timeout=1800)
    ms = dict(re.findall(r"^(dosgfx export -j \d|libpng alone|ImageMagick, one convert per "
                         r"picture)\s+([\d.]+) ms", out, re.M))
    if ok and len(ms) == 4:
        j1, j8 = float(ms["dosgfx export -j 1"]), float(ms["dosgfx export -j 8"])
        alone, im = float(ms["libpng alone"]), float(ms["ImageMagick, one convert per picture"])
        summary.append(("dosgfx export -j 1 of 512 SCR against libpng alone encoding them with the "
                        "same settings (hyperfine medians, one run)",
                        "%.2fx (%.1f ms against %.1f ms)" % (j1 / alone, j1, alone),
                        "at most 1.3x", verdict(j1 / alone <= 1.3)))
        summary.append(("dosgfx export -j 1 of 512 SCR against one ImageMagick convert per "
                        "picture (same run)", "%.1fx faster (ImageMagick %.0f ms)" % (im / j1, im),
                        "at least 5x faster", verdict(im / j1 >= 5)))
        summary.append(("dosgfx export -j 8 against -j 1, 512 SCR (same run)",
                        "%.1fx faster (%.1f ms against %.1f ms)" % (j1 / j8, j8, j1),
                        "at least 5x faster", verdict(j1 / j8 >= 5)))
    else:
        not_measured("dosgfx export of 512 SCR", "1.3x libpng, 5x ImageMagick, -j 8 5x",
                     "bench/export.sh failed")
    m = re.search(r"peak (\d+) KiB", out)
    if ok and m:
        kib = int(m.group(1))
        summary.append(("dosgfx export -j 1 of 512 SCR, peak resident size (/usr/bin/time -v)",
                        "%d KiB" % kib, "under 16 MiB (16,384 KiB)", verdict(kib < 16384)))
    else:
        not_measured("dosgfx export peak resident size", "under 16 MiB", "bench/export.sh failed")
    m = re.search(r"identical: (\w+)", out)
    if ok and m:
        summary.append(("dosgfx export: -j 1 and -j 8 outputs byte-identical (diff -r)", m.group(1),
                        "yes", verdict(m.group(1) == "yes")))

    # dosgfx import against ImageMagick.
    ok, out = run("bench/import.sh", [os.path.join(ROOT, "bench", "import.sh"), BUILD])
    figures = (
        ("exact import", "dosgfx import, indexed 320 x 200 PNG to SCR, against ImageMagick "
         "to raw gray (hyperfine medians)", "at least 10x faster", lambda v: v >= 10,
         r"exact import: ([\d.]+)x faster", "%.1fx faster"),
        ("Floyd-Steinberg", "dosgfx import, true-colour 320 x 200 PNG with Floyd-Steinberg onto "
         "the demo palette, against ImageMagick -dither FloydSteinberg -remap", "at least 5x faster",
         lambda v: v >= 5, r"Floyd-Steinberg: ([\d.]+)x faster", "%.1fx faster"),
        ("no dither", "dosgfx import, the same with --dither none, against the exact import",
         "within 2x", lambda v: v <= 2, r"no dither: ([\d.]+)x the exact", "%.2fx the exact import"),
    )
    for short, figure, target, good, pattern, shown in figures:
        m = re.search(pattern, out)
        if ok and m:
            v = float(m.group(1))
            summary.append((figure, shown % v, target, verdict(good(v))))
        else:
            not_measured("dosgfx import, " + short, target, "bench/import.sh failed")

    # The folder import of a whole export, against one ImageMagick convert per picture.
    ok, out = run("bench/folder_import.sh", [os.path.join(ROOT, "bench", "folder_import.sh"), BUILD],
                  timeout=1800)
    m = re.search(r"changed folder: ([\d.]+)x faster", out)
    per = re.search(r"per picture: dosgfx ([\d.]+) ms, ImageMagick ([\d.]+) ms", out)
    if ok and m and per:
        v = float(m.group(1))
        summary.append(("dosgfx import -o GAME OUT of 512 exported SCR pictures, every PNG changed, "
                        "against one ImageMagick convert per picture (hyperfine medians, one run)",
                        "%.1fx faster per picture (%s ms against %s ms)" % (v, per.group(1),
                                                                             per.group(2)),
                        "at least 20x faster per picture", verdict(v >= 20)))
    else:
        not_measured("dosgfx folder import of 512 changed SCR pictures", "at least 20x faster per "
                     "picture", "bench/folder_import.sh failed")
    m = re.search(r"unchanged folder: ([\d.]+) ms", out)
    if ok and m:
        v = float(m.group(1))
        summary.append(("dosgfx import -o GAME OUT of the same 512 pictures, nothing changed "
                        "(same run)", "%.1f ms" % v, "within 50 ms", verdict(v <= 50)))
    else:
        not_measured("dosgfx folder import, nothing changed", "within 50 ms",
                     "bench/folder_import.sh failed")

    # dosgfx list and check where every lookup misses: linear in the files.
    ok, out = run("bench/lookups.sh", [os.path.join(ROOT, "bench", "lookups.sh"), BUILD],
                  timeout=1800)
    ratios = re.findall(r"^ratio 30000 / 3000, (.+?): ([\d.]+)x", out, re.M)
    medians = dict(re.findall(r"^(\w+ \d+ [A-Z]+, [^\n]+?)\s+([\d.]+) ms", out, re.M))
    if ok and len(ratios) == 4:
        for what, ratio in ratios:
            verb, rest = what.split(" ", 1)
            kind, tail = rest.split(",", 1)
            small = medians.get("%s 3000 %s,%s" % (verb, kind, tail), "?")
            large = medians.get("%s 30000 %s,%s" % (verb, kind, tail), "?")
            summary.append(("dosgfx %s: 30,000 files against 3,000 (hyperfine medians, one run)"
                            % what, "%sx (%s ms against %s ms)" % (ratio, large, small),
                            "at most 15x (linear)", verdict(float(ratio) <= 15)))
    else:
        not_measured("dosgfx list and check, 3,000 and 30,000 files", "at most 15x",
                     "bench/lookups.sh failed")

    # The memory of a sheet: one page, whatever the number of files.
    ok, out = run("bench/sheet.sh", [os.path.join(ROOT, "bench", "sheet.sh"), BUILD],
                  timeout=1800)
    peaks = dict(re.findall(r"^sheet of (\d+) files: .*median peak (\d+) KiB", out, re.M))
    m = re.search(r"^ratio of peaks 3000 / 300: ([\d.]+)x", out, re.M)
    if ok and m and len(peaks) == 2:
        summary.append(("dosgfx sheet of 3,000 files (ten pages) against 300 (one page), peak "
                        "resident size (/usr/bin/time, medians of 3)",
                        "%sx (%s KiB against %s KiB)" % (m.group(1), peaks["3000"], peaks["300"]),
                        "at most 1.5x (one page in memory)", verdict(float(m.group(1)) <= 1.5)))
    else:
        not_measured("dosgfx sheet peak resident size, 3,000 against 300 files", "at most 1.5x",
                     "bench/sheet.sh failed")

    # The own palette's speed beside pngquant.
    ok, out = run("bench/own_palette.sh", [os.path.join(ROOT, "bench", "own_palette.sh"), BUILD])
    m = re.search(r"slowest own palette: (.*?), ([\d.]+) ms wall .*CPU ([\d.]+) ms = ([\d.]+)x", out)
    if ok and m:
        wall, cpu, ratio = float(m.group(2)), float(m.group(3)), float(m.group(4))
        peers = "; ".join(re.findall(r"^(\w+: pngquant / dosgfx = .*)$", out, re.M))
        summary.append(("dosgfx import of a 320 x 200 true-colour picture to GRF with its own "
                        "palette, whole process (hyperfine median; slowest picture: %s)" %
                        m.group(1).split(", ")[1], "%.1f ms (%s)" % (wall, peers),
                        "at most 40 ms", verdict(wall <= 40)))
        summary.append(("the same, CPU time (user + system, hyperfine means) against wall time",
                        "%.1f ms = %.2fx" % (cpu, ratio), "at most 1.2x", verdict(ratio <= 1.2)))
    else:
        not_measured("own palette speed", "at most 40 ms, CPU at most 1.2x",
                     "bench/own_palette.sh failed")

    # Colour mapping quality beside general image tools.
    crops = os.path.join(BUILD, "colour-crops")
    ok, out = run("bench/colour_quality.py", ["/usr/bin/python3",
                  os.path.join(ROOT, "bench", "colour_quality.py"), BUILD, "--crops", crops],
                  timeout=3600)
    m = re.search(r"^verdict: (.*)$", out, re.M)
    if ok and m:
        good = m.group(1).startswith("dosgfx at least as good")
        places = re.match(r"peers better in (\d+) places", m.group(1))
        summary.append(("colour mapping beside ImageMagick, Pillow, libimagequant, pngquant and "
                        "GIMP: 3 palettes x 3 dithers and the own palette, 4 figures each "
                        "(bench/colour_quality.py; tables below)",
                        "at least as good on every figure" if good else
                        "a peer better on %s figures (listed below the tables)" % places.group(1),
                        "at least as good as every peer on every figure", verdict(good)))
        tables = out[:out.index("verdict:")].strip()
        listed = m.group(1).split(": ", 1)[1].split("; ") if not good else []
        body = tables + ("\n\nWhere a peer is better:\n\n" + "\n".join("- " + x for x in listed)
                         if listed else "")
        body += ("\n\nSide-by-side crops at 2x (original, then each tool) of the dark scene, the "
                 "sky and the pixel art for each palette and dither: `%s/`." %
                 os.path.relpath(crops, ROOT))
        sections.append(("Colour mapping quality (bench/colour_quality.py)", body))
        raw[-1] = (raw[-1][0], raw[-1][1], "(the tables are in the section above)\n" + m.group(0))
    else:
        not_measured("colour mapping quality", "at least as good as every peer",
                     "bench/colour_quality.py failed")

    # The real viewer under Xvfb.
    ok, out = run("bench/viewer_perf.sh", [os.path.join(ROOT, "bench", "viewer_perf.sh"), BUILD])
    # The idle figures without and with --watch (its watcher thread sleeps in inotify).
    for watch, note in (("", ""), (" with --watch", " with --watch")):
        m = re.search(r"idle CPU while waiting for a key%s, 10 s each: median ([\d.]+) %%"
                      % re.escape(watch), out)
        if ok and m:
            pct = float(m.group(1))
            summary.append(("viewer idle CPU%s, waiting for a key under Xvfb (median of 3 x 10 s; "
                            "utime + stime of /proc/PID/stat, 10 ms ticks)" % note,
                            "%.2f %%" % pct, "under 0.1 % of a core", verdict(pct < 0.1)))
        else:
            not_measured("viewer idle CPU" + note, "under 0.1 %", "bench/viewer_perf.sh failed")
        m = re.search(r"idle CPU%s by run time of all threads \(schedstat\): median ([\d.]+) %%"
                      % re.escape(watch), out)
        if ok and m:
            pct = float(m.group(1))
            summary.append(("viewer idle CPU%s, the same runs by the run time of all its threads "
                            "(/proc/PID/task/*/schedstat, nanoseconds)" % note, "%.4f %%" % pct,
                            "under 0.1 % of a core", verdict(pct < 0.1)))
        m = re.search(r"idle wake-ups of the main thread%s \(voluntary context switches\): "
                      r"median ([\d.]+) a second" % re.escape(watch), out)
        if ok and m:
            rate = float(m.group(1))
            summary.append(("viewer idle wake-ups%s, the same runs (voluntary context switches of "
                            "the main thread, /proc/PID/status)" % note, "%.1f a second" % rate,
                            "at most 2 a second", verdict(rate <= 2.05)))
        else:
            not_measured("viewer idle wake-ups" + note, "at most 2 a second",
                         "bench/viewer_perf.sh failed")
    for label, key in (("with the retrace wait", "with the retrace wait"),
                       ("with the retrace switch /v", "with the retrace switch /v")):
        m = re.search(r"page change %s \((\d+) changes\), medians:\s*\n\s*total ([\d.]+) ms; "
                      r"waiting ([\d.]+) ms; not waiting ([\d.]+) ms = drawing (\d+) frames "
                      r"([\d.]+) ms \+ program and PC ([\d.]+) ms" % re.escape(key), out)
        if ok and m:
            host_ms, frames, draw_ms, own_ms = (float(m.group(4)), m.group(5), float(m.group(6)),
                                                float(m.group(7)))
            summary.append(("page change %s: host work, all the time not spent waiting for a "
                            "retrace (median of %s changes)" % (label, m.group(1)),
                            "%.2f ms (whole change %s ms; of it %s frames shown in the window "
                            "%.2f ms)" % (host_ms, m.group(2), frames, draw_ms),
                            "under 2 ms", verdict(host_ms < 2)))
            summary.append(("page change %s: the program's and the stand-in PC's own part of it "
                            "(without showing frames)" % label, "%.2f ms" % own_ms,
                            "under 2 ms", verdict(own_ms < 2)))
        else:
            not_measured("page change %s" % label, "host work under 2 ms",
                         "bench/viewer_perf.sh failed")
    m = re.search(r"first frame ([\d.]+) ms", out)
    if ok and m:
        first = float(m.group(1))
        summary.append(("viewer start to first frame (median of 7, /v)", "%.1f ms" % first,
                        "under 150 ms", verdict(first < 150)))
    m = re.search(r"OpenGL renderer forced .*gl first frame ([\d.]+) ms", out)
    if ok and m:
        summary.append(("viewer start to first frame with SDL's OpenGL renderer forced "
                        "(SDL_RENDER_DRIVER=opengl; 7 runs interleaved with the above)",
                        "%s ms" % m.group(1), "- (for comparison)", "-"))
    else:
        not_measured("viewer start to first frame", "under 150 ms", "bench/viewer_perf.sh failed")

    # The web page (bench/web_perf.sh), when `make web-test` has built it and installed its driver.
    web_perf = os.path.join(ROOT, "bench", "web_perf.sh")
    if not os.path.exists(os.path.join(ROOT, "dist", "web", "index.html")):
        not_measured("web page", "first frame within 300 ms, page change 927 ms within 5 %, idle "
                     "under 1 %", "no dist/web: make web-test")
    else:
        ok, out = run("bench/web_perf.sh", [web_perf])
        m = re.search(r"first frame: median (\d+) ms", out)
        if ok and m:
            summary.append(("web page: first frame after navigation, headless Chromium (median of 7)",
                            "%s ms" % m.group(1), "within 300 ms", verdict(int(m.group(1)) <= 300)))
        m = re.search(r"page change: median (\d+) ms", out)
        if ok and m:
            ms = int(m.group(1))
            summary.append(("web page: page change with the retrace wait (median of 12)", "%d ms" % ms,
                            "65 retraces = 927 ms, within 5 %", verdict(abs(ms - 927.4) <= 46.4)))
        m = re.search(r"idle: median ([\d.]+) %.*empty page in the same browser: median ([\d.]+) %", out)
        if ok and m:
            summary.append(("web page: idle CPU of all of Chromium's processes, waiting for a key "
                            "(median of 3 x 10 s; an empty page: %s %%)" % m.group(2),
                            "%s %%" % m.group(1), "under 1 % of a core",
                            verdict(float(m.group(1)) < 1)))
        m = re.search(r"size: \d+ files, (\d+) KB compressed", out)
        if ok and m:
            summary.append(("web page: size, every file compressed (gzip -9)", "%s KB" % m.group(1),
                            "at most 600 KB", verdict(int(m.group(1)) <= 600)))
        if not ok:
            not_measured("web page", "first frame, page change, idle", "bench/web_perf.sh failed")

    finished = datetime.datetime.now().astimezone()
    page = ["# Performance results", "",
            "Generated by `make bench` (scripts/bench, which runs bench/collect_results.py); do not "
            "edit by hand.", "",
            "- Measured: %s to %s" % (started.strftime("%Y-%m-%d %H:%M %Z"),
                                      finished.strftime("%H:%M %Z")),
            "- Machine: %s, nproc %s, Linux %s" % (model, cpus, kernel),
            "- Load average (1, 5, 15 min) at the start: %s; at the end: %s. The machine may be "
            "shared: a high load makes the figures noisier and slower than on an idle machine."
            % (load_start, load()),
            "- Build: %s" % os.path.relpath(BUILD, ROOT) if BUILD.startswith(ROOT) else
            "- Build: %s" % BUILD, "",
            "## Figures against their targets", "",
            "| figure | measured | target | verdict |", "|---|---|---|---|"]
    page += ["| %s | %s | %s | %s |" % row for row in summary]
    for title, body in sections:
        page += ["", "## " + title, "", body]
    page += ["", "## Raw output of each measurement", ""]
    for title, command, out in raw:
        page += ["### %s" % title, "", "`%s`" % command, "", "```", out.strip(), "```", ""]
    with open(OUTPUT, "w") as f:
        f.write("\n".join(page).rstrip() + "\n")
    print("bench: wrote %s" % os.path.relpath(OUTPUT, ROOT))
    for row in summary:
        print("  %s: %s (target %s) %s" % row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
