#!/usr/bin/python3
"""The figures of bench/window_frames.sh from its folder: for each run
NAME.log (the program's timing log), NAME.probe (bench/frame_probe's frames
and pixel changes) and NAME.xcpu (the X server's CPU time before and after,
in ns), one line of the table.

  window_frames.py DIR

The runs cpuN-preset4-PATH are rounds of the same measurement: after the
table, one line per PATH with the median and the range over the rounds of
the X server's CPU time per colour and of its wake-ups per colour (its
voluntary context switches).
"""

import bisect
import glob
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import plot_timing  # noqa: E402

FLASH, REST = 0xFFFFFF, 0x000000


def read_log(path):
    header, _, rows = plot_timing.read_log(path)
    return header, rows


def read_probe(path):
    frames, changes = [], []
    for line in open(path, encoding="ascii"):
        kind, a, b = line.split()
        if kind == "F":
            frames.append((int(b), int(a)))  # (start us, msc)
        else:
            changes.append((int(a), int(b, 16)))
    frames.sort()
    return frames, changes


def percentile(values, fraction):
    if not values:
        return None
    values = sorted(values)
    return values[min(len(values) - 1, round(fraction * (len(values) - 1)))]


def probe_figures(header, rows, frames, changes):
    """What the probe saw of each colour: when it appeared, against the start
    of its frame. Where the server reports each colour (the new path), that
    frame is the one its completion names, and its start the completion's
    time: a hit is a colour that appeared within 1 ms of it. Where it reports
    none (the pictures presented whole), the target is the first frame the
    probe saw begin at or after the colour's time (a tenth of a frame before
    counting as at), and a hit is a colour that appeared while that frame
    was the last begun."""
    refresh = int(header.get("refresh_us", "16667")) or 16667
    starts = [start for start, _ in frames]
    hits = total = 0
    onsets, first_flash = [], None
    cursor = 0
    for row in rows:
        if row["mode"] == "skip" or not row["presented_us"]:
            continue
        colour = FLASH if row["kind"] == "flash" else REST
        scheduled, presented = int(row["scheduled_us"]), int(row["presented_us"])
        # The first change to the colour from when it was handed on.
        while cursor < len(changes) and changes[cursor][0] < presented - 1000:
            cursor += 1
        found = next((i for i in range(cursor, len(changes)) if changes[i][1] == colour), None)
        if found is None:
            continue
        cursor = found + 1
        seen = changes[found][0]
        if row.get("shown_us"):
            onset = (seen - int(row["shown_us"])) / 1000
            hit = 0 <= onset <= 1
        else:
            index = bisect.bisect_left(starts, scheduled - refresh // 10)
            landed = bisect.bisect_right(starts, seen) - 1
            if index >= len(frames) or landed < 0:
                continue
            onset = (seen - frames[index][0]) / 1000
            hit = frames[landed][1] == frames[index][1]
        total += 1
        hits += hit
        onsets.append(onset)
        if first_flash is None and row["kind"] == "flash":
            first_flash = onset
    return hits, total, onsets, first_flash


def server_lateness(rows):
    """How long after its target frame's start the server ran each colour,
    where its frame clock is a timer (the dummy driver, Xvfb): frame m
    begins at m times its interval (16666 us, 1/60 s in whole us) of the
    monotonic clock, and a completion's time is when the timer ran. Nothing
    for a server whose frames keep another clock (a real display), where
    the completion's time is the frame's."""
    interval = 1_000_000 // 60
    shown = [r for r in rows if r.get("shown_us") and r.get("target_msc") and r["mode"] != "skip"]
    late = [(int(r["shown_us"]) - int(r["target_msc"]) * interval) / 1000 for r in shown]
    if not late or not -2 < statistics.median(late) < 2:
        return None
    half = 1e3 / 120
    over = sum(v >= half for v in late)
    return (f"p50 {percentile(late, 0.5):.2f} p99 {percentile(late, 0.99):.2f} max {max(late):.2f},"
            f" {over} of {len(late)} past half a frame")


def figures(folder, name):
    header, rows = read_log(os.path.join(folder, name + ".log"))
    line = {"name": name, "present": header.get("present", "?"), "colours": len(rows)}
    targeted = [r for r in rows if r.get("target_msc")]
    if targeted:
        at_target = sum(r["msc"] == r["target_msc"] for r in targeted)
        line["log_hits"] = f"{100 * at_target / len(targeted):.2f} % ({at_target}/{len(targeted)})"
        lateness = server_lateness(targeted)
        if lateness:
            line["server_late_ms"] = lateness
    probe_path = os.path.join(folder, name + ".probe")
    if os.path.exists(probe_path):
        frames, changes = read_probe(probe_path)
        hits, total, onsets, first = probe_figures(header, rows, frames, changes)
        if total:
            line["probe_hits"] = f"{100 * hits / total:.2f} % ({hits}/{total})"
            line["onset_ms"] = (f"p50 {percentile(onsets, 0.5):.2f} p99 {percentile(onsets, 0.99):.2f}"
                                f" min {min(onsets):.2f} max {max(onsets):.2f}")
            line["first_flash_ms"] = f"{first:.2f}" if first is not None else "-"
    cpu_path = os.path.join(folder, name + ".xcpu")
    if name.startswith("cpu") and os.path.exists(cpu_path) and rows:
        cpu_before, sleeps_before, cpu_after, sleeps_after = (
            int(v) for v in open(cpu_path).read().split())
        line["cpu"] = (cpu_after - cpu_before) / 1e6 / len(rows)
        line["sleeps"] = (sleeps_after - sleeps_before) / len(rows)
        line["x_cpu_per_colour_ms"] = f"{line['cpu']:.3f}"
        line["x_wakeups_per_colour"] = f"{line['sleeps']:.2f}"
    return line


def cpu_rounds(lines):
    by_path = {}
    for line in lines:
        match = re.fullmatch(r"cpu\d+-preset4-(\w+)", line["name"])
        if match and "cpu" in line:
            by_path.setdefault(match.group(1), []).append((line["cpu"], line["sleeps"]))
    for path, rounds in sorted(by_path.items()):
        cpu = [c for c, _ in rounds]
        sleeps = [w for _, w in rounds]
        print(f"X server per colour, preset 4, {path}: CPU median {statistics.median(cpu):.3f} ms"
              f" ({min(cpu):.3f}-{max(cpu):.3f}), wake-ups median {statistics.median(sleeps):.2f}"
              f" ({min(sleeps):.2f}-{max(sleeps):.2f}), {len(rounds)} rounds")


def main():
    folder = sys.argv[1]
    names = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(folder, "*.log"))
                   if not os.path.basename(p).startswith("frames-"))
    keys = ["name", "present", "colours", "log_hits", "server_late_ms", "probe_hits", "onset_ms",
            "first_flash_ms", "x_cpu_per_colour_ms", "x_wakeups_per_colour"]
    print("| " + " | ".join(keys) + " |")
    print("|" + "---|" * len(keys))
    lines = [figures(folder, name) for name in names]
    for line in lines:
        print("| " + " | ".join(str(line.get(k, "")) for k in keys) + " |")
    cpu_rounds(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
