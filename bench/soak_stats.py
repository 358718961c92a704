"""Figures shared by the soak helpers: the schedule of the flashes against
the ideal one, and the process's memory and file descriptors."""

import os


def percentile(values, fraction):
    """Nearest-rank percentile of a non-empty list."""
    ordered = sorted(values)
    rank = max(1, min(len(ordered), round(fraction * len(ordered) + 0.5)))
    return ordered[rank - 1]


def schedule(starts_ns, period_ns, every_flash_seen):
    """Compares flash starts with the ideal t0 + k * period.

    When every flash was seen (the terminal's byte stream), k is the flash's
    place in the list; when some may have been missed (screen samples), k is
    the nearest whole number of periods since the first one.

    The deviation d_k is taken against t0 = the first start. The drift is the
    last deviation minus the first; as the first flash of a run comes a little
    late (the run's clock starts before the cleared screen is written), the
    steady drift compares the medians of flashes 2 to 11 and of the last ten
    instead. The jitter is |d_k - median(d)|: the distance from the ideal
    schedule placed where it fits best.
    """
    if len(starts_ns) < 3:
        return {"flashes": len(starts_ns)}
    t0 = starts_ns[0]
    ks = []
    deviations = []
    for index, start in enumerate(starts_ns):
        k = index if every_flash_seen else round((start - t0) / period_ns)
        ks.append(k)
        deviations.append(start - (t0 + k * period_ns))
    middle = percentile(deviations, 0.50)
    jitter = [abs(d - middle) for d in deviations]
    intervals = [
        (b - a) / max(1, kb - ka)
        for a, b, ka, kb in zip(starts_ns, starts_ns[1:], ks, ks[1:])
    ]
    interval_errors = [abs(i - period_ns) for i in intervals]
    # Least-squares period over the whole run.
    mean_k = sum(ks) / len(ks)
    mean_t = sum(starts_ns) / len(starts_ns)
    covariance = sum((k - mean_k) * (t - mean_t) for k, t in zip(ks, starts_ns))
    variance = sum((k - mean_k) ** 2 for k in ks)
    fitted = covariance / variance
    bounds_ms = [0.1, 0.5, 1, 2, 5]
    histogram = {f"<{b}": 0 for b in bounds_ms}
    histogram[f">={bounds_ms[-1]}"] = 0
    for value in jitter:
        label = next((f"<{b}" for b in bounds_ms if value < b * 1e6), f">={bounds_ms[-1]}")
        histogram[label] += 1
    head = deviations[1:11]
    tail = deviations[-10:]
    ms = 1e-6
    return {
        "flashes": len(starts_ns),
        "periods_spanned": ks[-1] + 1,
        "span_s": (starts_ns[-1] - t0) * 1e-9,
        "fitted_period_ms": fitted * ms,
        "period_error_ppm": (fitted - period_ns) / period_ns * 1e6,
        "drift_ms": (deviations[-1] - deviations[0]) * ms,
        "drift_steady_ms": (percentile(tail, 0.5) - percentile(head, 0.5)) * ms,
        "first_flash_late_ms": (deviations[0] - middle) * -ms,
        "jitter_p50_ms": percentile(jitter, 0.50) * ms,
        "jitter_p99_ms": percentile(jitter, 0.99) * ms,
        "jitter_max_ms": max(jitter) * ms,
        "jitter_histogram_ms": histogram,
        "interval_error_p50_ms": percentile(interval_errors, 0.50) * ms,
        "interval_error_p99_ms": percentile(interval_errors, 0.99) * ms,
        "interval_error_max_ms": max(interval_errors) * ms,
    }


def lengths(starts_ns, ends_ns):
    """Length of each flash (from its start to the first end after it) and of
    each black between two flashes, as the screen showed them."""
    flashes = []
    blacks = []
    j = 0
    for index, start in enumerate(starts_ns):
        while j < len(ends_ns) and ends_ns[j] < start:
            j += 1
        if j < len(ends_ns):
            flashes.append(ends_ns[j] - start)
            if index + 1 < len(starts_ns) and ends_ns[j] <= starts_ns[index + 1]:
                blacks.append(starts_ns[index + 1] - ends_ns[j])
    if not flashes:
        return {}
    ms = 1e-6
    figures = {
        "flash_length_min_ms": min(flashes) * ms,
        "flash_length_p01_ms": percentile(flashes, 0.01) * ms,
        "flash_length_p50_ms": percentile(flashes, 0.50) * ms,
        "flash_length_p99_ms": percentile(flashes, 0.99) * ms,
        "flash_length_max_ms": max(flashes) * ms,
    }
    if blacks:
        figures["black_length_min_ms"] = min(blacks) * ms
        figures["steady_max_ms"] = max(max(flashes), max(blacks)) * ms
    if len(starts_ns) > 1:
        span = (starts_ns[-1] - starts_ns[0]) * 1e-9
        figures["flashes_per_s"] = (len(starts_ns) - 1) / span if span > 0 else None
    return figures


def process_sample(pid):
    """VmRSS in KiB and the number of open descriptors, or None once gone."""
    try:
        rss = None
        with open(f"/proc/{pid}/status", encoding="ascii", errors="replace") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        fds = len(os.listdir(f"/proc/{pid}/fd"))
    except (OSError, ValueError):
        return None
    if rss is None:
        return None
    return {"rss_kb": rss, "fds": fds, "cpu_s": cpu_seconds(pid)}


def cpu_seconds(pid):
    """User and system time of the process so far, or None once gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(samples, seconds):
    """The process's CPU time over the run as a percentage of one core."""
    values = [s["cpu_s"] for s in samples if s.get("cpu_s") is not None]
    if len(values) < 2 or not seconds:
        return None
    return (values[-1] - values[0]) / seconds * 100


def summary(samples, key):
    """First, last, and max - min of one sampled quantity."""
    values = [s[key] for s in samples if s.get(key) is not None]
    if not values:
        return None
    return {"first": values[0], "last": values[-1], "spread": max(values) - min(values)}
