"""The program as a whole: its version, and the copy that CMake installs."""

import os
import random
import signal
import subprocess
import time

import pytest
from support import FLEET, PROGRAM, made_up_fleet, run, write_lines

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
