"""Files that talvorin-report writes: each whole or not at all, and never
one of its own inputs."""

import os
import tempfile

from .results import STDIN, InputError
from .terminal import printable


def write_file(path, text):
    """text written to path whole or not at all: a half-written page would
    look like a fleet with fewer hosts."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        # newline="": \n line ends on every system, as metrics files need.
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", newline="", dir=folder,
                                         delete=False,
                                         prefix=".talvorin-report-") as out:
            try:
                out.write(text)
            except BaseException:
                os.unlink(out.name)
                raise
        os.chmod(out.name, 0o666 & ~_umask())
        os.replace(out.name, path)
    except OSError as error:
        raise InputError(f"cannot write {printable(path)}: {error.strerror}") from error


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def refuse_to_overwrite(option, out, paths):
    """InputError when the file an option writes is one of the input files."""
    for path in paths:
        if out and path != STDIN and same_file(out, path):
            raise InputError(f"{option} {printable(out)} is an input file; refusing to "
                             "overwrite it")
