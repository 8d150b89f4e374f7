"""The program as a whole: its version, and the copy that CMake installs."""

import os
import subprocess

import pytest
from support import FLEET, PROGRAM, run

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
    program = os.path.join(BUILD_DIR, "src", "report_tool", "talvorin-report")
    done = subprocess.run([program, "fleet", FLEET], capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout, done.stderr) == (0, run("fleet", FLEET).stdout, "")


def test_help_names_both_commands():
    done = run("--help")
    assert done.returncode == 0
    assert "compare   compare results from before and after a change" in done.stdout
    assert "fleet     a table of many hosts" in done.stdout


def test_an_unwritable_standard_output_is_one_message():
    with open("/dev/full", "w") as full:
        done = subprocess.run([str(PROGRAM), "fleet", str(FLEET)], stdout=full,
                              stderr=subprocess.PIPE, text=True, check=False)
    assert (done.returncode, done.stderr) == (
        1, "talvorin-report: could not write the report to standard output\n")
