"""The fleet's web page: self-contained, escaped, and drawn by a real browser."""

import base64
import html.parser
import io
import os
import shutil
import subprocess

import pytest
from support import FLEET, line, made_up_fleet, results, run, write_lines

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Page(html.parser.HTMLParser):
    """What a test needs of a page: its image sources, the rows of the hosts
    table, every link target and its text."""

    def __init__(self, text):
        super().__init__()
        self.images, self.links, self.host_rows, self.text = [], [], 0, []
        self.ids, self.areas = set(), []
        self._table = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "img":
            self.images.append(attrs.get("src", ""))
        for name in ("href", "src"):
            if name in attrs and tag != "img":
                self.links.append(attrs[name])
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "area":
            self.areas.append(attrs)
        if tag == "table":
            self._table = attrs.get("id")
        if tag == "tr" and self._table == "hosts":
            self.host_rows += 1

    def handle_data(self, data):
        self.text.append(data)


def test_the_page_is_self_contained(tmp_path):
    out = tmp_path / "fleet.html"
    done = run("fleet", "--html", out, FLEET)
    assert (done.returncode, done.stderr) == (0, "")
    page = Page(out.read_text(encoding="utf-8"))
    assert len(page.images) == 1
    for src in page.images:
        assert src.startswith("data:image/png;base64,")
        assert base64.b64decode(src.split(",", 1)[1]).startswith(PNG_SIGNATURE)
    # Links only within the page, each to a host's row.
    assert page.links and all(link[0] == "#" and link[1:] in page.ids for link in page.links)
    assert page.host_rows == 1 + 30  # the header and one row per host
    text = "".join(page.text)
    assert "node07 (group 1): score 145.4, 12.7% below the median 166.6 (noise band ±6.3%, group); bandwidth 200.6" in text
    # The raw figures beside the scores.
    assert "DRAM latency ns" in text and "Simplex k-iter/s" in text


def test_every_dot_has_an_area_naming_its_host_that_links_to_its_row(tmp_path):
    from matplotlib import image
    path = write_lines(tmp_path / "f.jsonl", *made_up_fleet(60))
    out = tmp_path / "f.html"
    assert run("fleet", "--html", out, path).returncode == 0
    page = Page(out.read_text(encoding="utf-8"))
    charted = 59  # the one host of a group too small is in the tables only
    assert len(page.areas) == 4 * charted
    pixels = image.imread(io.BytesIO(base64.b64decode(page.images[0].split(",", 1)[1])))
    for area in page.areas:
        x, y, _ = map(int, area["coords"].split(","))
        # Something is drawn there: the dot, a median's tick over it, or the
        # dot's colour through a name's box; not the white of the panel or
        # the light grey of its grid.
        around = pixels[y - 1:y + 2, x - 1:x + 2, :3].reshape(-1, 3)
        assert any(min(p) < 0.8 or max(p) - min(p) > 0.05 for p in around), area
        assert area["href"][1:] in page.ids
    assert {a["title"] for a in page.areas if a["href"] == "#host-1"} == {
        "rack00-node03 (group 4, score 150.0)"}  # the best score, the first row


def test_a_chart_of_many_hosts_leaves_naming_them_to_the_table(monkeypatch):
    from talvorin_report import fleet, html_page
    hosts, groups = fleet.analyse(results(*made_up_fleet(60), need_host=True))
    monkeypatch.setattr(html_page, "MAX_MAPPED_HOSTS", 58)
    page = Page(html_page.render("f.jsonl", hosts, groups))
    assert page.areas == [] and len(page.images) == 1
    assert ("Each dot is a host: with more than 58 hosts in the chart, the table of hosts "
            "names them.") in "".join(page.text)


def test_names_are_escaped_and_cut(tmp_path):
    path = write_lines(tmp_path / "f.jsonl",
                       line(host="<img src=x onerror=alert(1)>", cpu="A&B \"<i>\" 平衡"),
                       line(host="büro", cpu="A&B \"<i>\" 平衡"),
                       # matplotlib would read $...$ as mathematics.
                       line(host="$x^2$ \u202eabc", cpu="A&B \"<i>\" 平衡", score=10.0),
                       line(host="y" * 10000, cpu="A&B \"<i>\" 平衡", stream_score=10.0))
    out = tmp_path / "f.html"
    done = run("fleet", "--html", out, path)
    assert (done.returncode, done.stderr) == (0, "")
    text = out.read_text(encoding="utf-8")
    assert "<img src=x" not in text and "<i>" not in text and "\u202e" not in text
    assert "&lt;img src=x onerror=alert(1)&gt;" in text
    assert "A&amp;B &quot;&lt;i&gt;&quot; 平衡" in text and "<td class=\"h\">büro</td>" in text
    assert "$x^2$ abc" in text
    assert "y" * 59 + "…" in text and "y" * 61 not in text
    assert len(Page(text).images) == 1


def test_many_groups_draw_the_largest(tmp_path):
    # 400 groups of three, a chart row for each of the first 30.
    path = write_lines(tmp_path / "f.jsonl", *[line(host=f"h{i}", cpu=f"cpu {i // 3}")
                                               for i in range(1200)])
    out = tmp_path / "f.html"
    done = run("fleet", "--html", out, path)
    assert (done.returncode, done.stderr) == (0, "")
    text = out.read_text(encoding="utf-8")
    assert "The chart shows 30 of 400 groups" in text
    assert Page(text).host_rows == 1 + 1200


def test_the_page_never_overwrites_its_input(tmp_path):
    path = write_lines(tmp_path / "f.jsonl", line(host="a"))
    before = (tmp_path / "f.jsonl").read_bytes()
    for out in (path, str(tmp_path / "." / "f.jsonl")):
        done = run("fleet", "--html", out, path)
        assert (done.returncode, done.stdout) == (1, "")
        assert done.stderr == (f"talvorin-report: --html {out} is the input file; refusing "
                               "to overwrite it\n")
    assert (tmp_path / "f.jsonl").read_bytes() == before


def test_without_matplotlib_only_html_fails(tmp_path):
    hide = tmp_path / "hide" / "matplotlib"
    hide.mkdir(parents=True)
    (hide / "__init__.py").write_text("raise ImportError('no matplotlib here')\n")
    env = {"PYTHONPATH": str(hide.parent)}
    out = tmp_path / "f.html"
    done = run("fleet", "--html", out, FLEET, env=env)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr == "talvorin-report: --html needs matplotlib (Debian: python3-matplotlib)\n"
    assert not out.exists()
    assert run("fleet", FLEET, env=env).returncode == 0


CHROMIUM = shutil.which("chromium")
# Set to a folder, such as docs, to keep the screenshots there.
SCREENSHOTS = os.environ.get("TALVORIN_SCREENSHOTS")

# Added to a copy of the page: after loading, the browser writes what it drew
# into the document, which --dump-dom then prints.
PROBE = """<script>
const failed = [];
window.addEventListener("error", e => failed.push(e.target.tagName || "script"), true);
window.addEventListener("load", () => {
  const images = [...document.images].map(i => i.complete && i.naturalWidth > 0 ? "drawn" : "broken");
  const rows = document.querySelectorAll("#hosts tbody tr").length;
  // The chart at its own size, so that its text keeps its size; every
  // table's columns within the window.
  const natural = [...document.images].every(i => i.width == i.naturalWidth) ? "natural" : "scaled";
  const fits = [...document.querySelectorAll("div.wide")].every(d => d.scrollWidth <= d.clientWidth)
    && document.documentElement.scrollWidth <= window.innerWidth ? "fits" : "too wide";
  document.body.setAttribute("data-probe", [images.join(","), rows, failed.length, natural, fits].join(";"));
});
</script>"""


@pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed (Debian: chromium; "
                    "tools/install-deps.sh test installs it)")
@pytest.mark.parametrize("count", [60, 500])
def test_a_browser_draws_the_page(tmp_path, count):
    write_lines(tmp_path / "fleet.jsonl", *made_up_fleet(count))
    page = tmp_path / "fleet.html"
    assert run("fleet", "--html", page, "fleet.jsonl", cwd=tmp_path).returncode == 0
    probed = tmp_path / "probed.html"
    probed.write_text(page.read_text(encoding="utf-8").replace("</body>", PROBE + "</body>"),
                      encoding="utf-8")
    # --no-sandbox because tests may run as root, where Chromium's sandbox
    # refuses to start; the page is our own.
    browser = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--hide-scrollbars", f"--user-data-dir={tmp_path / 'profile'}"]
    env = {**os.environ, "HOME": str(tmp_path)}
    # A window as wide as a common laptop's screen.
    window = "--window-size=1280,1400"
    dom = subprocess.run(browser + [window, "--virtual-time-budget=5000", "--dump-dom",
                                    probed.as_uri()],
                         capture_output=True, text=True, timeout=120, env=env, check=True).stdout
    assert f'data-probe="drawn;{count};0;natural;fits"' in dom
    shot = tmp_path / f"fleet-report-{count}.png"
    subprocess.run(browser + [window, f"--screenshot={shot}", page.as_uri()],
                   capture_output=True, timeout=120, env=env, check=True)
    data = shot.read_bytes()
    assert data.startswith(PNG_SIGNATURE)
    # Width and height from the PNG header: the window's size.
    assert (int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")) == (1280, 1400)
    # A blank or broken page has a handful of colours; the chart has many.
    from matplotlib import image
    pixels = image.imread(shot)
    assert len({tuple(p) for p in pixels.reshape(-1, pixels.shape[-1])[::7]}) > 100
    if SCREENSHOTS:
        shutil.copy(shot, SCREENSHOTS)


def test_a_panel_title_keeps_the_processor_name_whole():
    from talvorin_report import fleet, html_page
    cpu = "Oxide Virtual Turin-like Processor with a Name Longer Than One Row"
    groups = fleet.group_hosts(results(*(line(host=f"h{i}", cpu=cpu) for i in range(3)),
                                       need_host=True))
    assert html_page.group_title(groups[0]) == f"1. {cpu}, 2 CPUs, 23.5 GB, 3 hosts"
