"""talvorin-report as the Windows zip carries it: the program beside its
package, run by a Windows Python, so nothing in it may need a POSIX-only
module or call."""

import ast
import os
import shutil
import subprocess
import sys

from support import PROGRAM

PACKAGE = PROGRAM.parent / "talvorin_report"

# Modules that a Windows Python lacks, and the calls and constants of os and
# signal that exist only on POSIX systems (the Python library reference marks
# each "Availability: Unix").
POSIX_MODULES = {"fcntl", "grp", "posix", "pwd", "pty", "resource", "syslog", "termios", "tty"}
POSIX_ONLY = {
    "os": {"fork", "forkpty", "getuid", "geteuid", "getgid", "getegid", "getgroups", "getpgid",
           "getpgrp", "getppid", "getsid", "setsid", "setpgid", "killpg", "nice", "uname",
           "sysconf", "getloadavg", "wait3", "wait4", "WNOHANG", "chown", "lchown", "mkfifo",
           "mknod", "sched_getaffinity", "sched_setaffinity", "pipe2", "statvfs", "ttyname"},
    "signal": {"SIGPIPE", "SIGHUP", "SIGALRM", "SIGKILL", "SIGCHLD", "SIGUSR1", "SIGUSR2",
               "SIGQUIT", "alarm", "setitimer", "pause", "siginterrupt", "pthread_kill"},
}


def posix_only_uses(path):
    tree = ast.parse(path.read_text(encoding="utf-8"), str(path))
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            found += [alias.name for alias in node.names
                      if alias.name.split(".")[0] in POSIX_MODULES]
        elif isinstance(node, ast.ImportFrom) and node.module:
            if node.module.split(".")[0] in POSIX_MODULES:
                found.append(node.module)
            found += [f"{node.module}.{alias.name}" for alias in node.names
                      if alias.name in POSIX_ONLY.get(node.module, ())]
        elif (isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name)
              and node.attr in POSIX_ONLY.get(node.value.id, ())):
            found.append(f"{node.value.id}.{node.attr}")
        elif isinstance(node, ast.Constant) and node.value in ("/dev/null", "/dev/stdout"):
            found.append(node.value)
    return [f"{path.name}:{use}" for use in found]


def test_no_posix_only_module_or_call():
    sources = [PROGRAM, *sorted(PACKAGE.glob("*.py"))]
    assert len(sources) > 2
    assert [use for path in sources for use in posix_only_uses(path)] == []


def test_the_check_finds_what_it_looks_for(tmp_path):
    sample = tmp_path / "sample.py"
    sample.write_text("import fcntl\nimport os, signal\nfrom os import getuid\n"
                      "os.fork()\nsignal.signal(signal.SIGPIPE, None)\nopen('/dev/null')\n"
                      "os.path.join('a', 'b')\nos.devnull\n", encoding="utf-8")
    assert posix_only_uses(sample) == [
        "sample.py:fcntl", "sample.py:os.getuid", "sample.py:os.fork",
        "sample.py:signal.SIGPIPE", "sample.py:/dev/null"]


def test_runs_from_the_zip_layout(tmp_path):
    """The zip holds talvorin-report.py with its modules' place filled in as
    "." and the package beside it, as cmake/install.cmake lays them out."""
    script = PROGRAM.read_text(encoding="utf-8")
    script = script.replace("@TALVORIN_REPORT_MODULES@", ".").replace("@PROJECT_VERSION@",
                                                                       "9.8.7")
    (tmp_path / "talvorin-report.py").write_text(script, encoding="utf-8")
    shutil.copytree(PACKAGE, tmp_path / "talvorin_report",
                    ignore=shutil.ignore_patterns("__pycache__"))
    done = subprocess.run([sys.executable, str(tmp_path / "talvorin-report.py"), "--version"],
                          capture_output=True, text=True, check=False,
                          env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"}, cwd=tmp_path)
    assert (done.returncode, done.stdout.strip(), done.stderr) == (0, "talvorin-report 9.8.7", "")
