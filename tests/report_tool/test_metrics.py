"""The Prometheus metrics: their exact text, what promtool says of them, and
the shipped alert rule under promtool's rule tests."""

import shutil
import subprocess
from pathlib import Path

import pytest
from support import SOURCE_DIR, line, run, write_lines

BUSY = ("talvorin: note: the machine was busy: the DRAM walk ran 40 % of its time; the "
        "figures are low")
ALERTS = SOURCE_DIR / "src" / "report_tool" / "kit" / "talvorin-alerts.yml"
PROMTOOL = shutil.which("promtool")
needs_promtool = pytest.mark.skipif(PROMTOOL is None,
                                    reason="promtool is missing (Debian: prometheus)")

# A machine's own two lines, as `talvorin --json` and the recipes write them
# without a host member; the newer one was busy.
OWN_METRICS = """\
# HELP talvorin_info The machine and the talvorin version of the newest line; always 1.
# TYPE talvorin_info gauge
talvorin_info{cpu="Oxide Virtual Turin-like Processor",logical_cpus="2",version="0.1.0"} 1
# HELP talvorin_score The composite score (higher is faster).
# TYPE talvorin_score gauge
talvorin_score 100.0
# HELP talvorin_simplex_score The simplex sub-score.
# TYPE talvorin_simplex_score gauge
talvorin_simplex_score 100.0
# HELP talvorin_gather_score The gather sub-score.
# TYPE talvorin_gather_score gauge
talvorin_gather_score 100.0
# HELP talvorin_bandwidth_score The memory bandwidth sub-score.
# TYPE talvorin_bandwidth_score gauge
talvorin_bandwidth_score 100.0
# HELP talvorin_simplex_iterations_per_second Simplex iterations per second.
# TYPE talvorin_simplex_iterations_per_second gauge
talvorin_simplex_iterations_per_second 500000.0
# HELP talvorin_gather_updates_per_second Lookups per second of the 8 MB gather.
# TYPE talvorin_gather_updates_per_second gauge
talvorin_gather_updates_per_second 60000000.0
# HELP talvorin_gather_latency_seconds Time per lookup of the 8 MB gather.
# TYPE talvorin_gather_latency_seconds gauge
talvorin_gather_latency_seconds 1.67e-08
# HELP talvorin_triad_bandwidth_bytes_per_second Triad memory bandwidth with one thread and with the best thread count.
# TYPE talvorin_triad_bandwidth_bytes_per_second gauge
talvorin_triad_bandwidth_bytes_per_second{threads="1"} 30000000000.0
talvorin_triad_bandwidth_bytes_per_second{threads="best"} 50000000000.0
# HELP talvorin_triad_best_threads The thread count of the best triad bandwidth.
# TYPE talvorin_triad_best_threads gauge
talvorin_triad_best_threads 2
# HELP talvorin_l2_latency_seconds Latency of a dependent load from L2 cache.
# TYPE talvorin_l2_latency_seconds gauge
talvorin_l2_latency_seconds 4.4e-09
# HELP talvorin_dram_latency_seconds Latency of a dependent load from DRAM.
# TYPE talvorin_dram_latency_seconds gauge
talvorin_dram_latency_seconds 2e-07
# HELP talvorin_disturbed 1 when the newest run was disturbed (busy, quota, affinity or another kind): its figures are not the machine's.
# TYPE talvorin_disturbed gauge
talvorin_disturbed 1
# HELP talvorin_run_timestamp_seconds When the newest line was collected, in seconds since the Unix epoch.
# TYPE talvorin_run_timestamp_seconds gauge
talvorin_run_timestamp_seconds 1793584800.0
# HELP talvorin_quiet_runs The quiet runs (without a note) that the verdict used.
# TYPE talvorin_quiet_runs gauge
talvorin_quiet_runs 1
# HELP talvorin_health The health verdict: 1 for the host's state, 0 for the others.
# TYPE talvorin_health gauge
talvorin_health{verdict="healthy"} 0
talvorin_health{verdict="degraded"} 0
talvorin_health{verdict="inconclusive"} 1
"""


def metrics(tmp_path, lines, *options):
    out = tmp_path / "talvorin.prom"
    process = run("metrics", write_lines(tmp_path / "in.jsonl", *lines), "--output", out,
                  *options)
    assert process.returncode == 0, process.stderr
    return out.read_bytes().decode("utf-8")


def promtool_check(text):
    checked = subprocess.run([str(PROMTOOL), "check", "metrics"], input=text, capture_output=True,
                             text=True, check=False)
    assert checked.returncode == 0 and checked.stdout + checked.stderr == "", checked


def test_a_machines_own_lines_without_a_host_label(tmp_path):
    text = metrics(tmp_path, [line(time="2026-11-01T02:00:00Z", version="0.1.0"),
                              line(time="2026-11-02T02:00:00Z", version="0.1.0", notes=BUSY)])
    assert text == OWN_METRICS
    assert list(tmp_path.iterdir()) == [tmp_path / "in.jsonl", tmp_path / "talvorin.prom"]


def test_a_fleet_has_a_host_label_and_one_host_has_none(tmp_path):
    name = 'rack "1" \\ node'
    lines = [line(host=name, version="0.1.0"), line(host="b", stream_1t_gbs=12.3)]
    text = metrics(tmp_path, lines)
    assert ('talvorin_info{host="rack \\"1\\" \\\\ node",cpu="Oxide Virtual Turin-like '
            'Processor",logical_cpus="2",version="0.1.0"} 1\n') in text
    assert 'talvorin_info{host="b",cpu="Oxide Virtual Turin-like Processor",logical_cpus="2",' \
           'version=""} 1\n' in text
    assert 'talvorin_triad_bandwidth_bytes_per_second{host="b",threads="1"} 12300000000.0\n' \
        in text
    assert 'talvorin_health{host="b",verdict="inconclusive"} 1\n' in text
    assert "talvorin_run_timestamp_seconds" not in text  # no line has a time
    alone = metrics(tmp_path, lines, "--host", "b")
    assert "talvorin_triad_bandwidth_bytes_per_second{threads=\"1\"} 12300000000.0\n" in alone
    assert "host=" not in alone
    if PROMTOOL:
        promtool_check(text)
        promtool_check(alone)


@needs_promtool
def test_promtool_accepts_the_metrics():
    promtool_check(OWN_METRICS)


@needs_promtool
def test_the_alert_fires_for_a_degraded_host_only(tmp_path):
    tests = tmp_path / "alerts-test.yml"
    tests.write_text(f"""\
rule_files: [{ALERTS}]
evaluation_interval: 1m
tests:
  - interval: 1m
    input_series:
      - series: 'talvorin_health{{host="a",instance="login01:9100",verdict="degraded"}}'
        values: '0 0 1x30'
      - series: 'talvorin_health{{host="b",instance="login01:9100",verdict="degraded"}}'
        values: '0x32'
      - series: 'talvorin_health{{instance="node17:9100",verdict="degraded"}}'
        values: '0 0 1x30'
    alert_rule_test:
      - eval_time: 10m
        alertname: TalvorinHostDegraded
        exp_alerts: []
      - eval_time: 20m
        alertname: TalvorinHostDegraded
        exp_alerts:
          - exp_labels: {{severity: warning, host: a, instance: "login01:9100",
                         verdict: degraded}}
            exp_annotations:
              summary: a (published by login01:9100) is slower than it was and than its peers
              description: &description >-
                talvorin-report health judged this machine degraded: most of its
                last quiet runs were below both its own baseline and its group's
                median by more than the noise band. `talvorin-report history`
                shows its runs.
          - exp_labels: {{severity: warning, instance: "node17:9100", verdict: degraded}}
            exp_annotations:
              summary: node17:9100 is slower than it was and than its peers
              description: *description
""")
    checked = subprocess.run([str(PROMTOOL), "test", "rules", str(tests)], capture_output=True,
                             text=True, check=False)
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_an_unwritable_output_is_an_error(tmp_path):
    out = tmp_path / "missing" / "talvorin.prom"
    process = run("metrics", write_lines(tmp_path / "in.jsonl", line()), "--output", out)
    assert process.returncode == 1 and process.stdout == ""
    assert process.stderr.startswith("talvorin-report: cannot write ")
    assert not Path(out).exists()


def test_the_output_is_never_an_input_file(tmp_path):
    path = write_lines(tmp_path / "in.jsonl", line())
    process = run("metrics", path, "--output", path)
    assert process.returncode == 1 and process.stdout == ""
    assert process.stderr == f"talvorin-report: --output {path} is an input file; refusing " \
        "to overwrite it\n"
    assert Path(path).read_text() == line() + "\n"
