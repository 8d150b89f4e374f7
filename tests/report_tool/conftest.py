"""A skipped test is a failed one, unless the skip is asked for by name.

A test skips where something it needs is missing (SciPy, matplotlib, Chromium,
promtool, or CTest's environment). That must not pass as if it had run: each
skip fails, saying what is missing, unless its reason carries one of
SKIP_NAMES and TALVORIN_ALLOW_SKIPS (names separated by spaces, commas or
semicolons, as for CTest's stand-ins) lists that name, for example
TALVORIN_ALLOW_SKIPS=chromium.
"""

import os
import re
from typing import Iterator, Optional

import pytest

# The names a skip's reason may carry, which docs/development.md lists.
SKIP_NAMES = ("scipy", "matplotlib", "chromium", "promtool", "ctest", "clp")


def allowed_skips() -> set[str]:
    return {name.lower() for name in re.split(r"[\s,;]+", os.environ.get("TALVORIN_ALLOW_SKIPS", ""))
            if name}


def refusal(reason: str) -> Optional[str]:
    """Why a skip with this reason fails, or None when it is allowed."""
    words = set(re.findall(r"[a-z0-9_-]+", reason.lower()))
    named = [name for name in SKIP_NAMES if name in words]
    if set(named) & allowed_skips():
        return None
    hint = (f"TALVORIN_ALLOW_SKIPS={named[0]} would skip it" if named else
            "its reason names none of SKIP_NAMES in tests/report_tool/conftest.py")
    return f"skipped, which fails here: {reason}; {hint}"


def skip_reason(longrepr: object) -> str:
    # A skip's report holds (file, line, "Skipped: reason").
    if isinstance(longrepr, tuple) and len(longrepr) == 3:
        return str(longrepr[2]).removeprefix("Skipped: ")
    return str(longrepr)


def fail_unless_allowed(report: pytest.CollectReport | pytest.TestReport) -> None:
    if not report.skipped or getattr(report, "wasxfail", None) is not None:
        return
    why = refusal(skip_reason(report.longrepr))
    if why is not None:
        report.outcome = "failed"
        report.longrepr = why


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport() -> Iterator[None]:
    outcome = yield
    fail_unless_allowed(outcome.get_result())  # type: ignore[attr-defined]


@pytest.hookimpl(hookwrapper=True)
def pytest_make_collect_report() -> Iterator[None]:
    outcome = yield
    fail_unless_allowed(outcome.get_result())  # type: ignore[attr-defined]
