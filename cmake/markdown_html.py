#!/usr/bin/env python3
"""Writes one of docs/*.md as a web page of its own for the Windows package:
python3 markdown_html.py INPUT.md OUTPUT.html

Links to the other documents point at their pages beside it, and the link to
the README at the package's README.txt, so that every link works in the
unpacked zip. Needs Python's markdown module (Debian: python3-markdown)."""

import html
import os
import re
import sys

import markdown


def local_links(text: str) -> str:
    text = re.sub(r"\]\(\.\./README\.md(#[^)]*)?\)", "](../README.txt)", text)
    return re.sub(r"\]\(([\w-]+)\.md(#[^)]*)?\)", r"](\1.html\2)", text)


def main() -> None:
    source, target = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    body = markdown.markdown(local_links(text), extensions=["tables", "fenced_code", "toc"])
    title = next((line.lstrip("# ").strip() for line in text.splitlines()
                  if line.startswith("# ")), "talvorin")
    page = f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{html.escape(title)}</title>
<style>
body {{ font-family: sans-serif; max-width: 50em; margin: 1em auto; padding: 0 1em;
       line-height: 1.45; }}
pre {{ background: #f4f4f4; padding: 0.6em; overflow-x: auto; }}
code {{ font-size: 0.95em; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid #ccc; padding: 0.3em 0.5em; vertical-align: top; }}
img {{ max-width: 100%; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""
    # Windows tools show either line end; CR LF like the package's text files.
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(page)


if __name__ == "__main__":
    main()
