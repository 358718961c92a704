#!/usr/bin/env python3
"""A strobe run on two monitors side by side (window_monitors.sh starts Xorg
with the dummy driver, DUMMY0 1024x768 at 60 Hz and DUMMY1 800x600 at 75 Hz
right of it, and openbox): starts `vantorel --window`, answers the question,
starts a preset and, for the run, reads one pixel line across the whole root
window in a tight loop (XGetSubImage through ctypes: the X server's frame
buffer). One read holds a pixel of each monitor as the server had them at
the same moment, so the two monitors' flash starts are compared read by
read. Prints, per monitor, the flash starts against the ideal schedule and
the flash length; then the skew between the two monitors' first visible
pixel of each flash. The program keeps a timing log: where the server
reports each colour's frame, each flash the line showed is set against the
time of its completion, with the gap in the line's reads before it (a read
that came late sees a flash late).

  DISPLAY=:N window_monitors.py --binary PATH --preset 4|9 --seconds N
"""

import argparse
import bisect
import ctypes
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import soak_stats  # noqa: E402
import xshot  # noqa: E402  (the X root window through ctypes)

PERIOD_MS = {"4": 110, "9": 1980}
WHITE = 0xFFFFFF
MAGENTA = 0xAA00AA  # the light behind the menu (light colour 5)
# A pixel of each monitor on one line of the root window: the top right of
# each, where the menu has no text. A window's picture reaches the X server
# as one image from the top row down, so its top row is the first to show.
LINE_Y = 2
POINTS = {"DUMMY0 (60 Hz)": 1019, "DUMMY1 (75 Hz)": 1819}
TIMEOUT_S = 30


class RootLine(xshot.Screen):
    """One line of the root window, read again and again into one image."""

    def __init__(self, name, y):
        super().__init__(name)
        self.y = y
        self.line = self.lib.XGetImage(self.display, self.root, 0, y, self.width, 1,
                                       xshot.ALL_PLANES, xshot.Z_PIXMAP)
        if not self.line:
            raise RuntimeError("cannot read the root window")

    def read(self, xs):
        self.lib.XGetSubImage(self.display, self.root, 0, self.y, self.width, 1,
                              xshot.ALL_PLANES, xshot.Z_PIXMAP, self.line, 0, 0)
        return [self.lib.XGetPixel(self.line, x, 0) & 0xFFFFFF for x in xs]


def xdotool(*words):
    return subprocess.run(["xdotool", *words], capture_output=True, text=True, timeout=10,
                          check=False).stdout


def wait_for(line, xs, colour):
    end = time.monotonic() + TIMEOUT_S
    while time.monotonic() < end:
        if all(c == colour for c in line.read(xs)):
            return True
        time.sleep(0.01)
    return False


def start(binary, workdir):
    """The program on both monitors at the main menu."""
    app = subprocess.Popen([binary, "--window", "--timing-log", os.path.join(workdir, "timing.log")],
                           cwd=workdir, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    end = time.monotonic() + TIMEOUT_S
    windows = []
    while len(windows) < 2 and time.monotonic() < end and app.poll() is None:
        windows = xdotool("search", "--onlyvisible", "--pid", str(app.pid)).split()
        time.sleep(0.1)
    if len(windows) < 2:
        raise RuntimeError(f"not a window on each monitor: {windows}")
    xdotool("windowactivate", "--sync", windows[0])
    time.sleep(0.5)
    xdotool("type", "--delay", "80", "y")
    xdotool("key", "Return")
    return app


def record(line, xs, seconds):
    """Flash starts and ends of each monitor, the gap in the reads before
    each start, and how often the line was read."""
    starts = [[] for _ in xs]
    gaps = [[] for _ in xs]
    ends = [[] for _ in xs]
    previous = line.read(xs)
    begin = now = time.monotonic_ns()
    reads = 0
    widest = 0
    while now < begin + int(seconds * 1e9):
        colours = line.read(xs)
        last, now = now, time.monotonic_ns()
        reads += 1
        widest = max(widest, now - last)
        for i, (was, colour) in enumerate(zip(previous, colours)):
            if colour != was and colour == WHITE:
                starts[i].append(now)
                gaps[i].append(now - last)
            elif colour != was and was == WHITE:
                ends[i].append(now)
        previous = colours
    return starts, gaps, ends, (now - begin) / max(reads, 1) * 1e-6, widest * 1e-6


def flash_completions(path):
    """The times (ns) the server gave the flashes of a run's timing log, of
    every display; none where the log has no shown times."""
    times, columns = [], []
    if not os.path.exists(path):
        return times
    with open(path, encoding="utf-8") as log:
        for text in log.read().splitlines():
            if text.startswith("kind\t"):
                columns = text.split("\t")
            elif text and not text.startswith("#") and columns:
                row = dict(zip(columns, text.split("\t")))
                if row["kind"] == "flash" and row.get("shown_us") and row.get("mode") != "skip":
                    times.append(int(row["shown_us"]) * 1000)
    return sorted(times)


def against_completions(starts, gaps, completions):
    """Each monitor's flash starts less the latest completion before them
    (a millisecond's grace for the server's copy), and the worst."""
    for name, s, g in zip(POINTS, starts, gaps):
        late = []
        for start, gap in zip(s, g):
            index = bisect.bisect_right(completions, start + 1_000_000) - 1
            if index >= 0:
                late.append(((start - completions[index]) * 1e-6, gap * 1e-6))
        if not late:
            continue
        worst = max(late)
        over = [(v, gap) for v, gap in late if v > 2]
        print(f"  {name}: start after its completion p50 "
              f"{soak_stats.percentile(sorted(v for v, _ in late), 0.5):.2f} ms, max "
              f"{worst[0]:.2f} ms (the read before it {worst[1]:.2f} ms earlier); "
              f"{len(over)} of {len(late)} more than 2 ms after, of them "
              f"{sum(1 for v, gap in over if gap >= v - 1)} seen after a gap in the reads as long")


def skews(first, second, period_ns):
    """For each flash start on the first monitor, the second's nearest start
    minus it, when one is within half a period."""
    found = []
    j = 0
    for start in first:
        while j + 1 < len(second) and abs(second[j + 1] - start) <= abs(second[j] - start):
            j += 1
        if second and abs(second[j] - start) < period_ns / 2:
            found.append(second[j] - start)
    return found


def report(preset, starts, gaps, ends, read_ms, widest_ms):
    period_ns = PERIOD_MS[preset] * 1_000_000
    print(f"\npreset {preset}: one line of the root window read every {read_ms:.3f} ms "
          f"on average, widest gap {widest_ms:.1f} ms")
    for name, s, e in zip(POINTS, starts, ends):
        timing = soak_stats.schedule(s, period_ns, every_flash_seen=False)
        timing.update(soak_stats.lengths(s, e))
        if "jitter_p99_ms" not in timing:
            print(f"  {name}: {len(s)} flash(es) seen, too few to compare")
            continue
        print(f"  {name}: {timing['flashes']} flashes; start against the schedule "
              f"p50 / p99 / max {timing['jitter_p50_ms']:.2f} / {timing['jitter_p99_ms']:.2f} / "
              f"{timing['jitter_max_ms']:.2f} ms; flash p50 {timing['flash_length_p50_ms']:.2f} ms "
              f"({timing['flash_length_p01_ms']:.2f}-{timing['flash_length_p99_ms']:.2f})")
    found = skews(starts[0], starts[1], period_ns)
    if not found:
        print("  skew: no flash seen on both monitors")
        return
    size = sorted(abs(v) for v in found)
    later = sum(1 for v in found if v > 0)
    print(f"  skew between the monitors' first visible pixel, {len(found)} flashes: "
          f"|p50| / |p99| / |max| {soak_stats.percentile(size, 0.5) * 1e-6:.2f} / "
          f"{soak_stats.percentile(size, 0.99) * 1e-6:.2f} / {size[-1] * 1e-6:.2f} ms; "
          f"the 75 Hz monitor later in {later}, together in "
          f"{sum(1 for v in found if v == 0)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--preset", required=True, choices=sorted(PERIOD_MS))
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    line = RootLine(os.environ["DISPLAY"], LINE_Y)
    xs = list(POINTS.values())
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "DIREVO.DAT"), "wb") as setup:
            setup.write(b"1,15,5\r\n")
        app = start(args.binary, workdir)
        try:
            if not wait_for(line, xs, MAGENTA):
                raise RuntimeError("the menu did not come on both monitors")
            time.sleep(0.3)
            xdotool("key", args.preset)
            recorded = record(line, xs, args.seconds)
            xdotool("key", "space")
            if not wait_for(line, xs, MAGENTA):
                raise RuntimeError("the menu did not come back after the run")
            xdotool("key", "q")
            status = app.wait(TIMEOUT_S)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
        completions = flash_completions(os.path.join(workdir, "timing.log"))
    report(args.preset, *recorded)
    if completions:
        against_completions(recorded[0], recorded[1], completions)
    print(f"  exit status {status}")
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
