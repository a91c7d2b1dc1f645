#!/usr/bin/env python3
"""The pages of `arraytool report` in a real browser.

A sample year is run, then a copy of that run with one cell of one array
changed, then a short runyears period and an ensemble over it; the page of
the year, the page against the changed copy, the page of the period and the
page of the ensemble are written. Each page must pass
tidy with no error and load in headless chromium, offline, with no failed
request and no console message; its screenshot must have the window's size
and not be blank; the DOM chromium dumps must hold the totals of the run as
`arraytool totals --csv` gives them, the budget as `arraytool budget --csv`
gives it (or say plainly that there is none), and the changed cell.

    report_browser_test.py BINDIR
"""
import csv
import io
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

BIN = os.path.abspath(sys.argv[1])
WIDTH, HEIGHT = 1280, 1600
YEAR, FACTOR = "2010", "0.7187758"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args, cwd=None, timeout=300):
    r = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    if r.returncode not in (0, 1):
        raise SystemExit(f"{' '.join(args)} ended with {r.returncode}:\n{r.stdout}\n{r.stderr}")
    return r


def tool(name):
    return os.path.join(BIN, name)


def chromium(args, profile):
    """Runs headless chromium offline with a fresh profile; returns its result."""
    base = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0",
            f"--window-size={WIDTH},{HEIGHT}"]
    return subprocess.run(base + args, capture_output=True, text=True, timeout=240)


# Lines of chromium's log that tell of a page's own trouble (its machine
# noise, such as the missing session bus, is not about the page).
PAGE_TROUBLE = re.compile(r"CONSOLE|Failed to load|net::ERR_|Uncaught|Refused to|Content Security Policy|"
                          r"Not allowed to load")


def png_pixels(data):
    """Width, height and rows of (r, g, b) of an 8-bit non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour in (2, 6), "unexpected PNG form"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += n + 12
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def look_at(page, work, name):
    """tidy, the browser's log, the screenshot; returns the DOM."""
    t = subprocess.run(["tidy", "-e", "-q", page], capture_output=True, text=True)
    check(t.returncode < 2, f"{name}: tidy finds errors:\n{t.stderr}")

    profile = tempfile.mkdtemp(dir=work)
    dom = chromium(["--dump-dom", "file://" + page], profile)
    check(dom.returncode == 0, f"{name}: chromium --dump-dom ended with {dom.returncode}")
    trouble = [l for l in dom.stderr.splitlines() if PAGE_TROUBLE.search(l)]
    check(not trouble, f"{name}: failed requests or console messages:\n" + "\n".join(trouble))

    # The page's policy refuses every request but its own inline pictures, and
    # chromium logs each refusal as a console message (caught above): a page
    # that needs anything from outside cannot pass unnoticed.
    check("Content-Security-Policy" in dom.stdout and "default-src 'none'" in dom.stdout,
          f"{name}: the page has no policy that refuses outside requests")
    outside = [u for u in re.findall(r'(?:src|href)="([^"]*)"', dom.stdout)
               if not u.startswith(("data:image/png;base64,", "#")) and not re.fullmatch(r"[\w.-]+\.html", u)]
    check(not outside, f"{name}: the page refers to {outside[:3]}")

    shot = os.path.join(work, name + ".png")
    profile = tempfile.mkdtemp(dir=work)
    s = chromium(["--screenshot=" + shot, "--hide-scrollbars", "file://" + page], profile)
    check(s.returncode == 0 and os.path.exists(shot), f"{name}: no screenshot")
    if os.path.exists(shot):
        w, h, rows = png_pixels(open(shot, "rb").read())
        check((w, h) == (WIDTH, HEIGHT), f"{name}: screenshot {w} x {h}, not {WIDTH} x {HEIGHT}")
        colours = {px for row in rows[::8] for px in row[::8]}
        inked = sum(1 for row in rows[::8] for px in row[::8] if px != (255, 255, 255))
        check(len(colours) > 20 and inked > len(rows[::8]) * len(rows[0][::8]) // 50,
              f"{name}: the screenshot is blank ({len(colours)} colours, {inked} inked samples)")
    return dom.stdout


def numbers_in_row(dom, first_cell):
    """The numbers of the table row whose header cell is first_cell."""
    m = re.search(r"<th scope=\"row\">" + re.escape(first_cell) + r"</th>(.*?)</tr>", dom, re.S)
    if not m:
        return []
    cells = re.findall(r"<td class=\"num\">([^<]*)</td>", m.group(1))
    return [float(c.split()[0]) for c in cells if c.strip() and c.split()[0] != "-"]


def check_totals(dom, ks, name):
    r = run([tool("arraytool"), "totals", "--csv", ks])
    rows = [row for row in csv.DictReader(io.StringIO(r.stdout)) if YEAR in row["file"] and
            not row["what"].endswith("plot file")]
    check(len(rows) >= 14, f"{name}: totals --csv gives {len(rows)} rows of {YEAR}")
    for row in rows:
        shown = numbers_in_row(dom, row["file"])
        want = float(row["sum"])
        check(shown and abs(shown[0] - want) <= 0.051,
              f"{name}: the page gives {shown[:1]} as the sum of {row['file']}, totals --csv {want}")


def check_budget(dom, workdir, name):
    usage = run([tool("arraytool"), "--help"]).stdout
    if "arraytool budget" not in usage:
        check("No budget available" in dom, f"{name}: the page does not say that no budget is available")
        return
    r = run([tool("arraytool"), "budget", "--csv", workdir])
    # One row per line of the budget and zone: the page shows each line's total.
    lines = {}
    for row in csv.DictReader(io.StringIO(r.stdout)):
        key = (row["quantity"], row["stage"], row["line"])
        lines[key] = lines.get(key, 0.0) + float(row["volume"])
    check(len(lines) > 0, f"{name}: budget --csv gives no figure")
    text = re.sub(r"<[^>]+>", " ", dom)
    shown = {round(float(x), 2) for x in re.findall(r"-?\d+\.\d+", text)}
    for key, volume in lines.items():
        want = round(volume, 2)
        check(want in shown or round(want + 0.01, 2) in shown or round(want - 0.01, 2) in shown,
              f"{name}: the budget figure {key} {want} is not on the page")


def main():
    work = tempfile.mkdtemp(prefix="report-browser-")
    try:
        sample = os.path.join(work, "sample")
        run([tool("generate_sample"), sample, "sample"])
        new = os.path.join(sample, "new")
        shutil.copytree(os.path.join(sample, "work"), new)
        with open(os.path.join(new, "console.log"), "w") as console:
            subprocess.run([tool("wellfluxv12"), YEAR, FACTOR], cwd=new, stdout=console,
                           stderr=subprocess.STDOUT, check=True, timeout=300)
        # The older run: the same, with one cell of July's pumping changed.
        old = os.path.join(sample, "old")
        shutil.copytree(new, old)
        pmp = os.path.join(old, "ks", YEAR + ".07.pmp")
        lines = open(pmp).read().split("\n")
        k = next(i for i, l in enumerate(lines) if l.strip() and float(l) > 0)
        lines[k] = f"{float(lines[k]) + 1:{len(lines[k])}.1f}"
        open(pmp, "w").write("\n".join(lines))
        node = k + 1
        cell = f"column {(node - 1) % 326 + 1}, row {(node - 1) // 326 + 1} (node {node})"

        page = os.path.join(work, "run.html")
        run([tool("arraytool"), "report", new, "--out", page])
        dom = look_at(page, work, "run")
        check_totals(dom, os.path.join(new, "ks"), "run")
        check_budget(dom, new, "run")
        check("No difference" not in dom, "run: speaks of a comparison never asked for")
        window = re.search(r"each drawn over columns (\d+) to (\d+), rows (\d+) to (\d+) of the model", dom)
        check(window is not None, "run: the maps do not say the part of the model they show")
        check('alt="Map of the cells where the run lost volumes and acres, by reason: ' in dom,
              "run: no map of the losses")

        page = os.path.join(work, "against.html")
        run([tool("arraytool"), "report", new, "--against", old, "--out", page])
        dom = look_at(page, work, "against")
        check(cell in dom, f"against: the changed cell ({cell}) is not on the page")
        check("No difference" not in dom, "against: says no difference")
        maps = re.findall(r'alt="Map: Difference map \(B - A\) of (\S+)', dom)
        check(maps == [YEAR + ".07.pmp.diff.png"], f"against: difference maps {maps}, not only of the changed array")
        check("The budgets side by side" in dom, "against: no budgets side by side")

        page = os.path.join(work, "same.html")
        run([tool("arraytool"), "report", new, "--against", new, "--out", page])
        check("No difference" in open(page).read(), "same: does not say no difference plainly")

        rgen_dir = os.path.join(sample, "rgen")
        os.makedirs(os.path.join(rgen_dir, "out"), exist_ok=True)
        run([tool("rgen"), "rgen.par"], cwd=rgen_dir)
        page = os.path.join(work, "rgen.html")
        run([tool("arraytool"), "report", "--rgen", os.path.join(rgen_dir, "rgen.par"), "--out", page])
        dom = look_at(page, work, "rgen")
        check("rgen: report of the run of rgen.par" in dom, "rgen: not the page of the rgen run")
        check_totals_rgen = re.search(r"<th scope=\"row\">\d{4}\.07\.rch</th>", dom)
        check(check_totals_rgen is not None, "rgen: no totals of its arrays")

        period = os.path.join(work, "period")
        run([tool("generate_sample"), period, "sample", "--years", "2009-2011"])
        run([tool("runyears"), "--years", "2009-2011", "--gw", "wellfluxv12", "--factor", FACTOR, "--jobs", "2",
             "--tree", period])
        page = os.path.join(work, "period.html")
        run([tool("arraytool"), "report", "--period", period, "--out", page])
        dom = look_at(page, work, "period")
        for y in ("2009", "2010", "2011"):
            year_page = f"period-wellfluxv12-{y}.html"
            check(f'href="{year_page}"' in dom, f"period: no link to {year_page}")
            check(os.path.exists(os.path.join(work, year_page)), f"period: {year_page} not written")
        dom = look_at(os.path.join(work, "period-wellfluxv12-2010.html"), work, "period-2010")
        check_totals(dom, os.path.join(period, "work-wellfluxv12", "ks"), "period-2010")

        # An ensemble of three realizations over the period's tree: the
        # spread of each year's recharge as Python's statistics computes it.
        table = os.path.join(work, "ensemble.csv")
        with open(table, "w") as f:
            f.write("realization,factor\nlow,0.6\nmid,0.7\nhigh,0.8\n")
        run([tool("runyears"), "--ensemble", table, "--years", "2009-2011", "--gw", "wellfluxv12", "--jobs", "2",
             "--tree", period])
        page = os.path.join(work, "ensemble.html")
        run([tool("arraytool"), "report", "--ensemble", period, "--out", page])
        dom = look_at(page, work, "ensemble")
        with open(os.path.join(period, "ensemble", "years.csv")) as f:
            rows = list(csv.DictReader(f))
        for y in ("2009", "2010", "2011"):
            values = [float(r["recharge"]) for r in rows if r["year"] == y and r["status"] == "ok"]
            cells = "".join(f'<td class="num">{v:.2f}</td>' for v in
                            [min(values), *statistics.quantiles(values, n=4, method="inclusive"), max(values)])
            check(f'<th scope="row">{y}</th><td class="num">{len(values)}</td>{cells}' in dom,
                  f"ensemble: the recharge of {y} is not spread as {cells}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} checks failed")
        sys.exit(1)
    print("all pages load and hold their figures")


main()
