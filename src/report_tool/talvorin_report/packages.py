"""The optional packages that some commands need. A missing one is said in
one line naming the Debian package that brings it: it is no fault of the input."""

SCIPY = ("SciPy", "python3-scipy")
MATPLOTLIB = ("matplotlib", "python3-matplotlib")


class MissingPackage(Exception):
    def __init__(self, needed_by, package):
        name, debian = package
        super().__init__(f"{needed_by} needs {name} (Debian: {debian})")
