"""The newest line of each host as Prometheus text-format metrics, for the
textfile collector of node_exporter: names with the talvorin_ prefix, in
base units (seconds, bytes per second), no sample time stamps, \\n line ends."""

from . import health
from .text import printable_text

PREFIX = "talvorin_"

# (name, help, member, power of ten that takes the figure to the base unit,
# extra labels); a name given twice is one metric with both series.
FIGURE_METRICS = (
    ("score", "The composite score (higher is faster).", "score", 0, ""),
    ("simplex_score", "The simplex sub-score.", "simplex_score", 0, ""),
    ("gather_score", "The gather sub-score.", "gather_score", 0, ""),
    ("bandwidth_score", "The memory bandwidth sub-score.", "stream_score", 0, ""),
    ("simplex_iterations_per_second", "Simplex iterations per second.", "simplex_kips", 3, ""),
    ("gather_updates_per_second", "Lookups per second of the 8 MB gather.",
     "gather_8mb_mlups", 6, ""),
    ("gather_latency_seconds", "Time per lookup of the 8 MB gather.", "gather_8mb_ns", -9, ""),
    ("triad_bandwidth_bytes_per_second",
     "Triad memory bandwidth with one thread and with the best thread count.",
     "stream_1t_gbs", 9, 'threads="1"'),
    ("triad_bandwidth_bytes_per_second", None, "stream_mt_gbs", 9, 'threads="best"'),
    ("triad_best_threads", "The thread count of the best triad bandwidth.",
     "stream_best_threads", 0, ""),
    ("l2_latency_seconds", "Latency of a dependent load from L2 cache.", "l2_ns", -9, ""),
    ("dram_latency_seconds", "Latency of a dependent load from DRAM.", "dram_ns", -9, ""),
)
VERDICTS = (health.HEALTHY, health.DEGRADED, health.INCONCLUSIVE)


def label_value(text):
    """A label value as every report shows a name (printable_text), then
    escaped as the text format asks."""
    return printable_text(text).replace("\\", "\\\\").replace('"', '\\"')


def in_base_unit(value, power):
    """value times 10**power, as the nearest double to the exact decimal:
    16.7 ns is 1.67e-08 s, not 1.6699999999999998e-08."""
    return float(f"{value!r}e{power}") if power else float(value)


def sample(value):
    return repr(float(value)) if isinstance(value, float) else str(value)


def _labels(*parts):
    parts = tuple(p for p in parts if p)
    return "{" + ",".join(parts) + "}" if parts else ""


def format_metrics(verdicts, histories, labelled):
    """The metrics text for the verdicts' hosts; each series has a host
    label when labelled."""
    hosts = [(v, histories[v.host].newest) for v in verdicts]

    def host_label(verdict):
        return f'host="{label_value(verdict.host)}"' if labelled else ""

    out = []

    def metric(name, help_text, rows):
        if not rows:
            return
        if help_text is not None:
            out.append(f"# HELP {PREFIX}{name} {help_text}")
            out.append(f"# TYPE {PREFIX}{name} gauge")
        out.extend(f"{PREFIX}{name}{labels} {value}" for labels, value in rows)

    metric("info", "The machine and the talvorin version of the newest line; always 1.",
           [(_labels(host_label(v), f'cpu="{label_value(r["cpu"])}"',
                     f'logical_cpus="{r["logical_cpus"]}"',
                     f'version="{label_value(r.version or "")}"'), "1") for v, r in hosts])
    for name, help_text, member, power, extra in FIGURE_METRICS:
        metric(name, help_text, [(_labels(host_label(v), extra),
                                  sample(in_base_unit(r[member], power))
                                  if power else sample(r[member])) for v, r in hosts])
    metric("disturbed", "1 when the newest run was disturbed (busy, quota, affinity or "
           "another kind): its figures are not the machine's.",
           [(_labels(host_label(v)), "1" if health.disturbed(r) else "0") for v, r in hosts])
    metric("run_timestamp_seconds", "When the newest line was collected, in seconds since "
           "the Unix epoch.",
           [(_labels(host_label(v)), sample(float(int(r.time.timestamp()))))
            for v, r in hosts if r.time is not None])
    metric("quiet_runs", "The quiet runs (without a note) that the verdict used.",
           [(_labels(host_label(v)), str(v.quiet)) for v, r in hosts])
    metric("health", "The health verdict: 1 for the host's state, 0 for the others.",
           [(_labels(host_label(v), f'verdict="{state}"'), "1" if v.verdict == state else "0")
            for v, r in hosts for state in VERDICTS])
    return "\n".join(out) + "\n"
