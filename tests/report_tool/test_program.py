"""The program as a whole: its version, and the copy that CMake installs."""

import json
import os
import random
import signal
import subprocess
import time

import pytest
from support import FLEET, PROGRAM, line, made_up_fleet, run, write_lines

# Set by CTest: the project's version, and the build to install from.
VERSION = os.environ.get("TALVORIN_VERSION", "")
BUILD_DIR = os.environ.get("TALVORIN_BUILD_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
needs_ctest = pytest.mark.skipif(not (VERSION and BUILD_DIR),
                                 reason="run from CTest, which names the version and the build")


@needs_ctest
def test_the_source_tree_copy_knows_the_version():
    done = run("--version")
    assert (done.returncode, done.stdout, done.stderr) == (0, f"talvorin-report {VERSION}\n", "")


@needs_ctest
def test_the_installed_copy_runs(tmp_path):
    subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", str(tmp_path)], check=True,
                   capture_output=True)
    program = tmp_path / "bin" / "talvorin-report"
    done = subprocess.run([program, "--version"], capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout) == (0, f"talvorin-report {VERSION}\n")
    done = subprocess.run([program, "fleet", FLEET], capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout) == (0, run("fleet", FLEET).stdout)
    assert (tmp_path / "share" / "man" / "man1" / "talvorin-report.1.gz").is_file()
    assert not list(tmp_path.rglob("__pycache__"))


@needs_ctest
def test_the_build_tree_copy_runs_where_it_stands():
    program = os.path.join(BUILD_DIR, "talvorin-report")
    done = subprocess.run([program, "fleet", FLEET], capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout, done.stderr) == (0, run("fleet", FLEET).stdout, "")


def test_help_names_both_commands():
    done = run("--help")
    assert done.returncode == 0
    assert "compare   compare results from before and after a change" in done.stdout
    assert "fleet     a table of many hosts" in done.stdout
    assert done.stdout.endswith(" See man talvorin-report.\n")


@pytest.mark.parametrize("command", ["compare", "fleet", "history", "health", "metrics",
                                     "validate"])
def test_each_subcommand_has_its_help_with_percent_signs_shown_once(command):
    done = run(command, "--help")
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.startswith(f"usage: talvorin-report {command} ")
    assert "%%" not in done.stdout and "%(" not in done.stdout
    if command in ("fleet", "validate"):
        assert "within 2 %" in done.stdout


def test_an_unwritable_standard_output_is_one_message():
    with open("/dev/full", "w") as full:
        done = subprocess.run([str(PROGRAM), "fleet", str(FLEET)], stdout=full,
                              stderr=subprocess.PIPE, text=True, check=False)
    assert (done.returncode, done.stderr) == (
        1, "talvorin-report: could not write the report to standard output\n")


def test_a_reader_that_stops_early_ends_it_quietly(tmp_path):
    path = write_lines(tmp_path / "f.jsonl", *made_up_fleet(3000))
    # As users pipe it: the status is 141 when head was gone before the
    # report was written, 0 when the pipe took it all first.
    done = subprocess.run(["bash", "-c", '"$0" fleet --csv "$1" | head -1; echo "${PIPESTATUS[0]}"',
                           str(PROGRAM), path], capture_output=True, text=True, check=False)
    first, status = done.stdout.splitlines()
    assert (first.split(",")[0], status in ("0", "141"), done.stderr) == ("host", True, "")
    # A reader gone before a byte was written, every time.
    read, write = os.pipe()
    os.close(read)
    done = subprocess.run([str(PROGRAM), "fleet", "--csv", path], stdout=write,
                          stderr=subprocess.PIPE, text=True, check=False)
    os.close(write)
    assert (done.returncode, done.stderr) == (141, "")


def test_closed_standard_streams():
    # Standard output closed: no report can go anywhere, and that is one line.
    done = subprocess.run(["sh", "-c", '"$0" fleet "$1" >&-', str(PROGRAM), str(FLEET)],
                          capture_output=True, text=True, check=False)
    assert (done.returncode, done.stderr) == (
        1, "talvorin-report: standard output is closed; nowhere to write the report\n")
    # Standard error closed: the report is written, its warnings go nowhere.
    done = subprocess.run(["sh", "-c", '"$0" fleet "$1" 2>&-', str(PROGRAM), str(FLEET)],
                          capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout) == (0, run("fleet", FLEET).stdout)


def test_ctrl_c_is_no_traceback():
    # Reading standard input that never ends, as a user would wait for it.
    child = subprocess.Popen([str(PROGRAM), "fleet", "-"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(2)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert (child.returncode, out) == (130, "")
    assert err in ("", "talvorin-report: interrupted\n")


def test_warnings_stop_at_100_and_the_rest_are_counted(tmp_path):
    path = tmp_path / "f.jsonl"
    # Random bytes, as a wrong file given by mistake.
    path.write_bytes(random.Random(1).randbytes(200000))
    done = run("fleet", path)
    said = done.stderr.splitlines()
    assert (done.returncode, done.stdout, len(said)) == (1, "", 102)
    assert said[100].startswith("talvorin-report: warning: ") and \
        said[100].endswith(" more warnings not shown")
    assert said[101] == f"talvorin-report: {path} holds no talvorin result line with a host"


def _history(tmp_path, **changes):
    """Three dated runs of one host, as the fleet recipes collect them."""
    return write_lines(tmp_path / "history.jsonl", *(
        line(host="node1", time=f"2026-01-0{day}T02:00:00Z", **changes) for day in (1, 2, 3)))


def _validate_inputs(tmp_path):
    solves = [json.dumps({"cpu": f"cpu {i}", "logical_cpus": 2, "solver": "CLP",
                          "instances": [{"name": "afiro", "iterations": 17}],
                          "geomean_s": 0.1 * (i + 1), "host": f"h{i}"}) for i in range(5)]
    return (write_lines(tmp_path / "scores.jsonl", *(
                line(host=f"h{i}", cpu=f"cpu {i}", score=100.0 - i) for i in range(5))),
            write_lines(tmp_path / "solves.jsonl", *solves))


# Every file the program writes, as (needs, the command line given the target).
WRITERS = [
    ((), lambda p, out: ["metrics", "--output", out, _history(p)]),
    (("matplotlib",), lambda p, out: ["history", "--html", out, _history(p)]),
    (("matplotlib",), lambda p, out: ["fleet", "--html", out, FLEET]),
    ((), lambda p, out: ["fleet", "--write-references", out, FLEET]),
    (("scipy", "matplotlib"), lambda p, out: ["validate", "--html", out, *_validate_inputs(p)]),
    (("scipy",), lambda p, out: ["validate", "--write-calibration", out,
                                 *_validate_inputs(p)]),
]


def _limited_to(size):
    import resource
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))


@pytest.mark.parametrize("needs, command", WRITERS)
def test_a_failed_write_leaves_the_target_as_it_was_and_nothing_beside_it(tmp_path, needs,
                                                                           command):
    for package in needs:
        pytest.importorskip(package)
    folder = tmp_path / "out"
    folder.mkdir()
    # A folder where the file should be.
    (folder / "target").mkdir()
    done = run(*command(tmp_path, folder / "target"))
    assert (done.returncode, done.stderr.splitlines()[-1]) == (
        1, f"talvorin-report: cannot write {folder / 'target'}: Is a directory")
    assert sorted(os.listdir(folder)) == ["target"]
    # A file-size limit (ulimit -f) that the new file exceeds, as a full
    # filesystem would stop it: the old file stays whole.
    (folder / "target").rmdir()
    (folder / "target").write_text("old\n")
    done = subprocess.run([str(PROGRAM), *map(str, command(tmp_path, folder / "target"))],
                          capture_output=True, text=True, preexec_fn=_limited_to(100),
                          check=False)
    assert (done.returncode, done.stderr.splitlines()[-1]) == (
        1, f"talvorin-report: cannot write {folder / 'target'}: File too large")
    assert sorted(os.listdir(folder)) == ["target"]
    assert (folder / "target").read_text() == "old\n"


def with_surrogates(path):
    """The file with LONE written as a JSON escape of a lone surrogate: valid
    JSON, but no character, and no UTF-8 file can hold one."""
    path.write_text(path.read_text(encoding="utf-8").replace("LONE", "\\ud800"),
                    encoding="utf-8")
    return str(path)


def test_lone_surrogates_in_names_are_shown_by_the_one_rule(tmp_path):
    write_lines(tmp_path / "history.jsonl", *(line(host="nodeLONE", cpu="cpu LONE",
                                                   time=f"2026-01-0{day}T02:00:00Z")
                                              for day in (1, 2, 3)))
    history = with_surrogates(tmp_path / "history.jsonl")
    done = run("metrics", "--output", tmp_path / "m.prom", history)
    assert (done.returncode, done.stderr) == (0, "")
    metrics = (tmp_path / "m.prom").read_text(encoding="utf-8")
    # As every report shows a name: U+FFFD for what no UTF-8 file can hold.
    assert 'talvorin_info{host="node\ufffd",cpu="cpu \ufffd",' in metrics
    write_lines(tmp_path / "fleet.jsonl", *(line(host=f"n{i}", cpu="cpu LONE")
                                            for i in range(3)))
    hosts = with_surrogates(tmp_path / "fleet.jsonl")
    done = run("fleet", "--write-references", tmp_path / "refs.json", hosts)
    assert (done.returncode, done.stderr) == (0, "")
    # The escape is JSON's own: the references name the same processor.
    groups = json.loads((tmp_path / "refs.json").read_text(encoding="utf-8"))["groups"]
    assert groups[0]["cpu"] == "cpu \ud800"
    done = run("health", "--references", tmp_path / "refs.json", hosts)
    assert done.returncode in (0, 2, 3) and "Traceback" not in done.stderr


def test_an_endless_input_is_refused_by_the_readers_that_stream_too():
    done = run("health", "/dev/zero")
    assert (done.returncode, done.stdout, done.stderr) == (
        1, "", "talvorin-report: /dev/zero has a line larger than 512 MiB, the limit for one "
        "input\n")
