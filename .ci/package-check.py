#!/usr/bin/env python3
"""The checks of .ci/package-check.sh that read inside a package.

Usage: package-check.py listing ARCHIVE
           prints the files (not the folders) of a .deb, .tar.gz or .zip,
           one a line, sorted
       package-check.py zip ZIP TOP VERSION
           checks the Windows .zip: its README, its web pages' links and its
           programs' version resources
"""

import io
import posixpath
import re
import subprocess
import sys
import tarfile
import zipfile
from html.parser import HTMLParser


def listing(path):
    if path.endswith(".zip"):
        names = zipfile.ZipFile(path).namelist()
    elif path.endswith(".deb"):
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True,
                              check=True)
        names = [m.name.removeprefix(".") + ("/" if m.isdir() else "")
                 for m in tarfile.open(fileobj=io.BytesIO(data.stdout))]
    else:
        names = [m.name + ("/" if m.isdir() else "") for m in tarfile.open(path)]
    print("\n".join(sorted(n for n in names if not n.endswith("/"))))


class PageLinks(HTMLParser):
    """The targets of a web page's links and pictures, and the ids of its
    elements, as a browser reads them (entities decoded, any quoting)."""

    def __init__(self):
        super().__init__()
        self.targets: list[str] = []
        self.ids: set[str] = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name == "id":
                self.ids.add(value)
            elif name in ("href", "src"):
                self.targets.append(value)


def page_links(archive, name):
    page = PageLinks()
    page.feed(archive.read(name).decode("utf-8"))
    page.close()
    return page


def check_zip(path, top, version):
    """The README is plain text for Windows: CR LF line ends, lines of at
    most 80 columns, and every file it names is in the zip; the other
    documents are web pages whose links all work in the unpacked zip; each
    program carries a version resource."""
    archive = zipfile.ZipFile(path)
    names = archive.namelist()
    text = archive.read(top + "README.txt").decode("utf-8")
    lines = text.split("\r\n")
    problems = []
    if lines[-1] != "" or "\n" in "".join(lines):
        problems.append("README.txt does not end every line in CR LF")
    problems += [f"README.txt line {n} has {len(line)} columns: {line}"
                 for n, line in enumerate(lines, 1) if len(line) > 80]
    # Names it mentions, except the page an example tells --html to write.
    named = set(re.findall(
        r"(?<!--html )(?<![\w\\-])(?:[\w-]+\\)*[\w-]+\.(?:txt|exe|html|png|py)\b", text))
    problems += [f"README.txt names {name}, which the zip lacks" for name in sorted(named)
                 if top + name.replace("\\", "/") not in names]
    # Every link and picture that is not on the web is in the zip, with the
    # heading that it points at.
    for page in [n for n in names if n.endswith(".html")]:
        for target in page_links(archive, page).targets:
            if re.match(r"[a-z]+:|#", target):
                continue
            file, _, anchor = target.partition("#")
            linked = posixpath.normpath(posixpath.join(posixpath.dirname(page), file))
            if linked not in names:
                problems.append(f"{page} links to {target}, which the zip lacks")
            elif anchor and anchor not in page_links(archive, linked).ids:
                problems.append(f"{page} links to {target}, a heading {file} lacks")
    # Explorer's Details tab shows each program's version resource.
    for program in ("talvorin.exe", "talvorin-launch.exe"):
        wanted = "ProductVersion\0" + version + "\0"
        if wanted.encode("utf-16-le") not in archive.read(top + program):
            problems.append(f"{program} has no version resource of {version}")
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    if sys.argv[1:2] == ["listing"] and len(sys.argv) == 3:
        listing(sys.argv[2])
    elif sys.argv[1:2] == ["zip"] and len(sys.argv) == 5:
        check_zip(*sys.argv[2:])
    else:
        sys.exit(__doc__)
