"""Files that talvorin-report writes: each whole or not at all, and never
one of its own inputs."""

import os
import tempfile

from .results import STDIN, InputError
from .terminal import printable


def write_file(path, text):
    """text written to path whole or not at all: a half-written page would
    look like a fleet with fewer hosts. Whatever fails (a full filesystem, a
    file-size limit, a folder where the file should be), the temporary file
    beside the target is removed, and the target is left as it was."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        # newline="": \n line ends on every system, as metrics files need. A
        # lone surrogate, which a name read from JSON may hold and no UTF-8
        # file can, is written as the escape \udcxx, as everywhere else.
        out = tempfile.NamedTemporaryFile("w", encoding="utf-8", errors="backslashreplace",
                                          newline="", dir=folder, delete=False,
                                          prefix=".talvorin-report-")
    except OSError as error:
        raise InputError(f"cannot write {printable(path)}: {error.strerror}") from error
    try:
        with out:
            out.write(text)
        os.chmod(out.name, 0o666 & ~_umask())
        os.replace(out.name, path)
    except BaseException as error:
        try:
            os.unlink(out.name)
        except OSError:
            pass  # already gone, or never to be removed: the first failure is the one to say
        if isinstance(error, OSError):
            raise InputError(f"cannot write {printable(path)}: {error.strerror}") from error
        raise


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
