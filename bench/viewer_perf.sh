#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measurements of the real viewer under a private Xvfb (not tests; nothing here passes or fails):
#   - CPU used while the viewer waits for a key, over 10 s (utime + stime from /proc/PID/stat, and
#     the run time of all its threads from /proc/PID/task/*/schedstat, in nanoseconds), and how
#     often it wakes (voluntary context switches of its main thread, /proc/PID/status); without
#     and with --watch, runs interleaved
#   - a page change with the retrace wait (two fades of 32 frames, load and draw): its time, the
#     part spent waiting, the part spent drawing frames, and the rest (the program's own work)
#   - a page change with the retrace switch (/v)
#   - the time from the start of the process to the first frame, with the renderer the viewer
#     chooses and with SDL's OpenGL renderer forced (SDL_RENDER_DRIVER=opengl), runs interleaved
# The page changes and the start are timed by viewer-timing, the viewer with a recording host
# (tests/e2e/viewer_timing.cpp). Usage: bench/viewer_perf.sh [BUILD_DIR] (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "viewer_perf: $tool is not installed"; exit 1; }
done
[ -x "$build/viewer" ] && [ -x "$build/tests/e2e/viewer-timing" ] ||
  { echo "viewer_perf: build viewer and viewer-timing in $build first"; exit 1; }
exec /usr/bin/python3 - "$build" "$root" <<'EOF'
import os, shutil, statistics, subprocess, sys, tempfile, time

build, root = sys.argv[1], sys.argv[2]
viewer, timing = os.path.join(build, "viewer"), os.path.join(build, "tests/e2e/viewer-timing")
work = tempfile.mkdtemp(prefix="viewer-perf-")
for name in os.listdir(os.path.join(root, "samples")):
    if os.path.isfile(os.path.join(root, "samples", name)):
        shutil.copy(os.path.join(root, "samples", name), work)

r, w = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                         "-nolisten", "tcp", "-noreset"], pass_fds=[w],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(w)
number = b""
while not number.endswith(b"\n"):
    number += os.read(r, 16)
env = dict(os.environ, DISPLAY=":" + number.decode().strip())
env.pop("WAYLAND_DISPLAY", None)
subprocess.run(["xset", "r", "off"], env=env)
TICK = os.sysconf("SC_CLK_TCK")


def window(process):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^viewer "],
                               env=env, capture_output=True, text=True)
        if found.stdout.split():
            wid = found.stdout.split()[0]
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=env,
                           stderr=subprocess.DEVNULL)
            focus = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True,
                                   text=True)
            if focus.stdout.strip() == wid:
                return wid
        if process.poll() is not None:
            break
        time.sleep(0.02)
    sys.exit("viewer_perf: no window")


def key(name):
    subprocess.run(["xdotool", "key", name], env=env)


def cpu_ticks(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def run_ns(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, task)).read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def wakes(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("voluntary_ctxt_switches:"):
            return int(line.split()[1])
    return 0


def run_timing(args, keys, gap, settle):
    log = os.path.join(work, "timing.log")
    if os.path.exists(log):
        os.remove(log)
    launched = time.time_ns()
    p = subprocess.Popen([timing, log] + args, cwd=work, env=env)
    window(p)
    time.sleep(settle)
    for k in keys:
        key(k)
        time.sleep(gap)
    key("Escape")
    p.wait(timeout=10)
    values, changes = {}, []
    for line in open(log):
        parts = line.split()
        if parts[0] == "change":
            changes.append({parts[i]: int(parts[i + 1]) for i in range(1, len(parts), 2)})
        else:
            values[parts[0]] = int(parts[1])
    values["launched_wall_ns"] = launched
    return values, changes


def median(xs):
    return statistics.median(xs) if xs else float("nan")


print("viewer performance under Xvfb 1280x1024 (window 960 x 720), %s" % time.strftime("%F %T"))

# Idle: the real viewer waiting for a key, without and with --watch, runs interleaved.
IDLE_RUNS = (("", ["."]), (" with --watch", ["--watch", "."]))
idle = {label: ([], [], []) for label, _ in IDLE_RUNS}
subprocess.run(["xdotool", "mousemove", "0", "0"], env=env)  # the pointer off the window
for _ in range(3):
    for label, args in IDLE_RUNS:
        p = subprocess.Popen([viewer] + args, cwd=work, env=env)
        window(p)
        time.sleep(2.5)  # the first page has faded in
        a, na, wa, t0 = cpu_ticks(p.pid), run_ns(p.pid), wakes(p.pid), time.monotonic()
        time.sleep(10)
        b, nb, wb, t1 = cpu_ticks(p.pid), run_ns(p.pid), wakes(p.pid), time.monotonic()
        idle[label][0].append(100.0 * (b - a) / TICK / (t1 - t0))
        idle[label][1].append(100.0 * (nb - na) / 1e9 / (t1 - t0))
        idle[label][2].append((wb - wa) / (t1 - t0))
        key("Escape")
        p.wait(timeout=10)
for label, _ in IDLE_RUNS:
    cpu, ns, woke = idle[label]
    print("idle CPU while waiting for a key%s, 10 s each: median %.2f %% of a core (runs: %s)" %
          (label, median(cpu), ", ".join("%.2f" % x for x in cpu)))
    print("idle CPU%s by run time of all threads (schedstat): median %.4f %% of a core (runs: %s)"
          % (label, median(ns), ", ".join("%.4f" % x for x in ns)))
    print("idle wake-ups of the main thread%s (voluntary context switches): median %.1f a second "
          "(runs: %s)" % (label, median(woke), ", ".join("%.1f" % x for x in woke)))

for label, args, gap in (("with the retrace wait", ["."], 1.4), ("with the retrace switch /v", [".", "/v"], 0.3)):
    _, changes = run_timing(args, ["Down"] * 6 + ["Up"] * 6, gap, 2.5)
    total = [c["total_us"] / 1000 for c in changes]
    waiting = [c["waiting_us"] / 1000 for c in changes]
    drawing = [c["drawing_us"] / 1000 for c in changes]
    frames = [c["frames"] for c in changes]
    work_ms = [(c["total_us"] - c["waiting_us"]) / 1000 for c in changes]
    own = [(c["total_us"] - c["waiting_us"] - c["drawing_us"]) / 1000 for c in changes]
    cpu = [c["cpu_us"] / 1000 for c in changes]
    print("page change %s (%d changes), medians:" % (label, len(changes)))
    print("  total %.1f ms; waiting %.1f ms; not waiting %.2f ms = drawing %d frames %.2f ms"
          " + program and PC %.2f ms; CPU (all threads) %.1f ms" %
          (median(total), median(waiting), median(work_ms), median(frames), median(drawing),
           median(own), median(cpu)))

starts, gl_starts = [], []
chosen_env = env
for _ in range(7):
    for runs, renderer in ((starts, None), (gl_starts, "opengl")):
        env = dict(chosen_env)
        if renderer:
            env["SDL_RENDER_DRIVER"] = renderer
        values, _ = run_timing([".", "/v"], [], 0, 0.3)
        base = values["launched_wall_ns"]
        runs.append(tuple((values[k] - base) / 1e6 for k in
                          ("main_wall_ns", "monitor_open_wall_ns", "first_frame_wall_ns",
                           "first_key_wait_wall_ns")))
env = chosen_env
print("start (7 runs, /v), medians from the launch of the process: main %.1f ms; window open"
      " %.1f ms; first frame %.1f ms; first page complete %.1f ms" %
      tuple(median([s[i] for s in starts]) for i in range(4)))
print("start with the OpenGL renderer forced (7 runs interleaved with the above), medians: main"
      " %.1f ms; window open %.1f ms; gl first frame %.1f ms; first page complete %.1f ms" %
      tuple(median([s[i] for s in gl_starts]) for i in range(4)))

xvfb.terminate()
xvfb.wait()
shutil.rmtree(work, ignore_errors=True)
EOF
