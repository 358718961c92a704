#!/usr/bin/python3
"""Draws a --timing-log as one PNG: above, each colour's lateness over the
run (when its frame began, or when it was handed on where the display says
nothing, less its time by the schedule), the colours that missed their
target frame or were skipped marked; below, a histogram of the frames from
each flash to its rest, the flashes that missed marked. With several
displays, the first display's lines are drawn.

  tools/plot_timing.py LOG PNG      (Debian's python3-matplotlib)
"""

import sys


def read_log(path):
    """The header's fields, the summary's and the first display's lines."""
    header, summary, rows = {}, {}, []
    columns = []
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith("# summary"):
            summary = dict(f.split("=", 1) for f in line.split("\t")[1:] if "=" in f)
        elif line.startswith("# "):
            header = dict(f.split("=", 1) for f in line[2:].split("\t") if "=" in f)
        elif line.startswith("kind\t"):
            columns = line.split("\t")
        elif line:
            row = dict(zip(columns, line.split("\t")))
            if row.get("display", "1") == "1":
                rows.append(row)
    return header, summary, rows


def number(row, column):
    value = row.get(column, "")
    return int(value) if value else None


def missed(row):
    msc, target = number(row, "msc"), number(row, "target_msc")
    return row.get("mode") == "skip" or (msc is not None and target is not None and msc > target)


def plot(header, summary, rows, out):
    # Only the drawing needs matplotlib; the log's reader is shared with the
    # benchmarks, which run without it.
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    refresh_ms = int(header.get("refresh_us", "0")) / 1000
    start = number(rows[0], "scheduled_us") if rows else 0
    figure, (late_axis, frames_axis) = plt.subplots(2, 1, figsize=(8, 6), dpi=80)
    reached_from = "shown_us" if any(r.get("shown_us") for r in rows) else "presented_us"
    for kind, colour in (("flash", "tab:orange"), ("rest", "tab:blue")):
        for is_missed in (False, True):
            points = [((number(r, "scheduled_us") - start) / 1e6,
                       (number(r, reached_from) - number(r, "scheduled_us")) / 1000)
                      for r in rows if r["kind"] == kind and number(r, reached_from) is not None
                      and missed(r) == is_missed]
            if points:
                xs, ys = zip(*points)
                late_axis.scatter(xs, ys, s=40 if is_missed else 8,
                                  c="red" if is_missed else colour,
                                  marker="x" if is_missed else "o",
                                  label=f"{kind}, missed its frame" if is_missed else kind)
    if refresh_ms:
        late_axis.axhline(refresh_ms, color="grey", linestyle="--", linewidth=1,
                          label=f"one refresh ({refresh_ms:.1f} ms)")
    late_axis.set_xlabel("time in the run (s)")
    late_axis.set_ylabel(("frame began" if reached_from == "shown_us" else "handed on")
                         + " - scheduled (ms)")
    late_axis.set_title(f"{header.get('host', '?')}, present={header.get('present', '?')}, "
                        f"missed={summary.get('missed', '?')} of {len(rows)}", fontsize=10)
    late_axis.legend(fontsize=8, loc="upper right")

    on_time, missed_flashes = [], []
    for flash, rest in zip(rows, rows[1:]):
        if flash["kind"] != "flash" or rest["kind"] != "rest":
            continue
        a, b = number(flash, "msc"), number(rest, "msc")
        if a is None or b is None:
            continue
        (missed_flashes if missed(flash) or missed(rest) else on_time).append(b - a)
    if on_time or missed_flashes:
        top = max(on_time + missed_flashes)
        bins = [x - 0.5 for x in range(0, top + 2)]
        frames_axis.hist([on_time, missed_flashes], bins=bins, stacked=True,
                         color=["tab:orange", "red"], label=["at its frames", "missed"])
        frames_axis.set_xticks(range(0, top + 2))
        frames_axis.set_xlim(-0.5, max(top, 3) + 0.5)
        frames_axis.legend(fontsize=8)
    else:
        frames_axis.text(0.5, 0.5, "the display said no frames", ha="center",
                         transform=frames_axis.transAxes)
    frames_axis.set_xlabel("frames from a flash to its rest")
    frames_axis.set_ylabel("flashes")
    figure.tight_layout()
    figure.savefig(out)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    header, summary, rows = read_log(sys.argv[1])
    if not rows:
        print(f"{sys.argv[1]}: no colours in the log", file=sys.stderr)
        return 1
    plot(header, summary, rows, sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
