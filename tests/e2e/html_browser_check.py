#!/usr/bin/python3
"""The HTML page of the bundled example, rendered by a real browser.

Runs the program with --html (and --select and the bootstrap, so that every
section is there) on examples/random_groups, then:
  - parses the page with an HTML5 parser in strict mode (no parse error);
  - checks that nothing outside the file is referenced (no src, no href but
    in-page anchors, no url() or @import in the styles) and, through the
    browser's network log, that rendering the page requests nothing;
  - renders it headless to PNG and to PDF;
  - reads the DOM after rendering: every section in order, every table's
    row count, every number of the conversion, distribution, moment,
    bootstrap and selection tables and every marker against the report, the
    bootstrap text file and the model-selection file.
Then runs the example again with --kernel gaussian (and --select and the
bootstrap): the kernel section between the bootstrap and the selection, its
tables' row counts and their numbers and markers against the kernel text
file, its inline plot, and the PDF. Last, the example on a scale by 0.5:
every rounded scale score of the page is the report's, with one decimal.
Then the common-item example with every optional file: its page parsed and
checked against the CSV files, its plot file parsed as XML, both rendered.
Exits 77 (skipped) with a message when chromium or html5lib is missing.

Usage: html_browser_check.py PROGRAM SOURCE_DIR [KEEP_DIR]
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


def fail(why):
    print("FAILED: " + why)
    sys.exit(1)


try:
    import html5lib
except ImportError:
    skip("python3-html5lib is not installed (apt-get install python3-html5lib)")

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
if CHROMIUM is None:
    skip("chromium is not installed (apt-get install chromium)")


def browser(args, work, timeout=60):
    profile = tempfile.mkdtemp(dir=work, prefix="profile-")
    cmd = ["timeout", str(timeout), CHROMIUM, "--headless", "--disable-gpu", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.insert(3, "--no-sandbox")
    r = subprocess.run(cmd + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=work)
    if r.returncode != 0:
        fail("chromium %s exited with %d: %s" % (" ".join(args), r.returncode, r.stderr.decode()[-2000:]))
    return r.stdout.decode("utf-8")


def page_requests(netlog):
    """URLs the page asked for: requests whose initiator is an origin (the
    browser's own housekeeping requests have none)."""
    with open(netlog) as f:
        text = f.read()
    try:
        log = json.loads(text)
    except ValueError:  # a log cut short by the exit
        log = json.loads(text.rstrip().rstrip(",") + "]}")
    names = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    urls = []
    for ev in log["events"]:
        p = ev.get("params", {})
        if names.get(ev["type"]) == "URL_REQUEST_START_JOB" and p.get("initiator") != "not an origin":
            urls.append(p.get("url"))
    return urls


def text_of(el):
    return "".join(el.itertext()).strip()


def tables(root):
    out = {}
    for t in root.iter("table"):
        rows = []
        for tbody in t.findall("tbody"):
            for tr in tbody.findall("tr"):
                th = tr.find("th")
                cells = [(text_of(td), td.get("class") or "") for td in tr.findall("td")]
                rows.append((text_of(th) if th is not None else "", cells))
        out[t.get("id")] = rows
    return out


def report_rows(lines, title, occurrence, count):
    hits = [i for i, l in enumerate(lines) if l == title]
    if len(hits) <= occurrence:
        fail("the report has no section %r (%d)" % (title, occurrence))
    at = hits[occurrence]
    return [l.split() for l in lines[at + 2:at + 2 + count]]


def moment_rows(lines, title, occurrence):
    hits = [i for i, l in enumerate(lines) if l == title]
    at = hits[occurrence] + 1
    rows = []
    while at < len(lines) and lines[at] != "":
        w = lines[at].split()
        if len(w) >= 4 and re.search(r"\d", w[-1]):
            rows.append(w[-4:])
        at += 1
    return rows


def expect_cells(name, got, want):
    """Cells (text, class) against report words; the markers are the text's
    end and the cell's class."""
    texts = [t for t, _ in got]
    if texts != want:
        fail("%s: page %s, report %s" % (name, texts, want))
    for t, c in got:
        expect = "changed" if t.endswith("***") else "closest" if t.endswith("*") else ""
        if c != expect:
            fail("%s: cell %r has class %r" % (name, t, c))


def kernel_file_rows(lines):
    """The kernel text file's bandwidth, equivalent and PRE rows, split at
    blanks."""
    at = [i for i, l in enumerate(lines) if l.startswith("Presmoothing")][0] + 1
    bandwidths = []
    while lines[at] != "":
        bandwidths.append(lines[at].split())
        at += 1
    at = [i for i, l in enumerate(lines) if l.startswith("   X Score")][0] + 1
    equivalents = []
    while lines[at] != "":
        equivalents.append(lines[at].split())
        at += 1
    at = [i for i, l in enumerate(lines) if l.split()[:1] == ["Moment"]][0] + 1
    pre = [lines[at + p].split() for p in range(10)]
    return bandwidths, equivalents, pre


def check_kernel(program, example, work, keep):
    """The example with kernel equating: the section, its tables and numbers."""
    kwork = os.path.join(work, "kernel")
    os.makedirs(kwork)
    for name in os.listdir(example):
        shutil.copy(os.path.join(example, name), kwork)
    r = subprocess.run([program, "--html", "--kernel", "gaussian", "--select", "--bootstrap", "10", "--seed", "5",
                        "--threads", "2", "example.ctl"], cwd=kwork, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if r.returncode != 0:
        fail("the kernel run exited with %d: %s" % (r.returncode, r.stdout.decode()))
    page_path = os.path.join(kwork, "example.html")
    with open(page_path, "rb") as f:
        raw = f.read()
    with open(os.path.join(kwork, "example_kernel.txt")) as f:
        bandwidths, equivalents, pre = kernel_file_rows(f.read().split("\n"))
    try:
        html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(raw)
    except Exception as e:
        fail("the kernel page is not well-formed HTML: %s" % e)
    dom = browser(["--dump-dom", "file://" + page_path], kwork)
    pdf = os.path.join(kwork, "example.pdf")
    browser(["--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page_path], kwork)
    with open(pdf, "rb") as f:
        if not f.read(5) == b"%PDF-":
            fail("the kernel page's PDF is no PDF")
    root = html5lib.parse(dom, namespaceHTMLElements=False)
    sections = [s.get("id") for s in root.iter("section")]
    want = ["run", "summary", "distributions", "postsmoothing", "presmoothing", "pairs", "moments", "bootstrap",
            "kernel", "selection"]
    if sections != want:
        fail("kernel run: sections %s" % sections)
    toc = [a.get("href") for nav in root.iter("nav") for a in nav.iter("a")]
    if toc != ["#" + s for s in want]:
        fail("kernel run: contents %s" % toc)
    section = [s for s in root.iter("section") if s.get("id") == "kernel"][0]
    figures = list(section.iter("figure"))
    if len(figures) != 1:
        fail("the kernel section has %d figures" % len(figures))
    svg = [e for e in figures[0].iter() if isinstance(e.tag, str) and e.tag.split("}")[-1] == "svg"]
    if not svg or svg[0].get("role") != "img" or not svg[0].get("aria-label") or \
            figures[0].find("figcaption") is None or "Kernel equating" not in text_of(figures[0].find("figcaption")):
        fail("the kernel plot has no inline drawing, text alternative or caption")
    t = tables(section)
    m = 41
    npre = len(bandwidths)
    parts = sorted(k for k in t if k.startswith("kernel-equivalents-"))
    if npre < 2 or len(parts) != (npre + 2) // 3:
        fail("%d presmoothings in %d tables of equivalents" % (npre, len(parts)))
    counts = {"kernel-bandwidths": npre, "kernel-scale": m, "kernel-rounded": m, "kernel-pre": 10}
    counts.update({k: m for k in parts})
    for tid, n in counts.items():
        if len(t.get(tid, [])) != n:
            fail("%s: %d rows, want %d" % (tid, len(t.get(tid, [])), n))
    checked = 0
    for e, (head, cells) in enumerate(t["kernel-bandwidths"]):
        w = bandwidths[e]
        if head != ("No presmoothing" if w[0] == "none" else "C=(%s)" % w[0]) or [c for c, _ in cells] != w[1:]:
            fail("kernel-bandwidths row %d: %s %s, file %s" % (e, head, cells, w))
        checked += len(cells)
    if len(equivalents) != m:
        fail("the kernel file has %d rows of equivalents" % len(equivalents))
    marks = 0
    for i in range(m):
        cells = [c for k in parts for c in t[k][i][1]]
        for text, cls in cells:
            if cls != ("differs" if text.endswith("*") else ""):
                fail("kernel equivalents row %d: cell %r has class %r" % (i, text, cls))
            marks += cls == "differs"
        if [c for c, _ in cells] != equivalents[i][1:] or t[parts[0]][i][0] != equivalents[i][0]:
            fail("kernel equivalents row %d: %s, file %s" % (i, cells, equivalents[i]))
        checked += len(cells)
    for p, (head, cells) in enumerate(t["kernel-pre"]):
        if [head] + [c for c, _ in cells] != pre[p]:
            fail("kernel-pre row %d: %s %s, file %s" % (p, head, cells, pre[p]))
        checked += len(cells)
    # The bootstrap section has the kernel columns.
    if "boot-kernel-raw" not in tables(root):
        fail("the bootstrap section has no kernel table")
    print("ok: kernel section with %d tables, %d numbers and %d markers as in the kernel file"
          % (len(t), checked, marks))
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(page_path, os.path.join(keep, "example_kernel.html"))
        shutil.copy(pdf, os.path.join(keep, "example_kernel.pdf"))


def check_fractional(program, example, work, keep):
    """The example on a scale by 0.5: the page's rounded scale scores are the
    report's, with their one decimal, and the markers are the report's."""
    fwork = os.path.join(work, "half")
    os.makedirs(fwork)
    for name in os.listdir(example):
        shutil.copy(os.path.join(example, name), fwork)
    ctl = os.path.join(fwork, "example.ctl")
    with open(ctl) as f:
        text = f.read()
    if "Scale         1 36 1" not in text:
        fail("the example's control file has no Scale line to change")
    with open(ctl, "w") as f:
        f.write(text.replace("Scale         1 36 1", "Scale         1 36 0.5"))
    r = subprocess.run([program, "--html", "--select", "example.ctl"], cwd=fwork, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if r.returncode != 0:
        fail("the program exited with %d on the half-point scale: %s" % (r.returncode, r.stdout.decode()))
    page_path = os.path.join(fwork, "example.html")
    with open(page_path, "rb") as f:
        raw = f.read()
    try:
        html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(raw)
    except Exception as e:
        fail("the half-point page is not well-formed HTML: %s" % e)
    with open(os.path.join(fwork, "example.out")) as f:
        report = f.read().split("\n")
    with open(os.path.join(fwork, "example_selection.txt")) as f:
        select = f.read().split("\n")
    dom = browser(["--dump-dom", "file://" + page_path], fwork)
    png = os.path.join(fwork, "example_half.png")
    browser(["--window-size=1280,1600", "--hide-scrollbars", "--screenshot=" + png, "file://" + page_path], fwork)
    t = tables(html5lib.parse(dom, namespaceHTMLElements=False))
    m = 41
    halves = 0
    for tid, title, occ in (("post-rounded", "Rounded Raw-to-Scale Score Conversion for Postsmoothing.", 0),
                            ("pre-rounded", "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 0),
                            ("pairs-rounded", "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 1)):
        want = report_rows(report, title, occ, m)
        rows = t.get(tid)
        if rows is None or len(rows) != m:
            fail("half %s: %s rows" % (tid, None if rows is None else len(rows)))
        for i, (head, cells) in enumerate(rows):
            expect_cells("half %s row %d" % (tid, i), cells, want[i][1:])
            for text, _ in cells:
                if not re.fullmatch(r"\d+\.[05](\*\*\*)?", text):
                    fail("half %s row %d: %r is not a score with one decimal" % (tid, i, text))
                halves += text.rstrip("*").endswith(".5")
    conv_rows = report_rows(select, "Recommended conversions", 0, m + 1)[1:]
    for i, (head, cells) in enumerate(t["sel-conversions"]):
        expect_cells("half sel-conversions row %d" % i, cells, conv_rows[i][1:])
    if halves == 0:
        fail("no rounded score of the half-point scale ends in .5")
    print("ok: the half-point page gives the report's rounded scores (%d end in .5)" % halves)
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(png, keep)
        shutil.copy(page_path, os.path.join(keep, "example_half.html"))


def read_csv(path):
    import csv
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def check_neat(program, source, work, keep):
    """The common-item example with every optional file: the page parsed
    strictly, nothing outside it, every conversion, moment and bootstrap
    number against the CSV files, the plot file well-formed XML with one
    line per conversion, the page and the plot rendered."""
    import xml.etree.ElementTree as ET
    nwork = os.path.join(work, "neat")
    os.makedirs(nwork)
    for name in ("new_group.dat", "old_group.dat"):
        shutil.copy(os.path.join(source, "examples", "neat", name), nwork)
    with open(os.path.join(nwork, "neat.ctl"), "w") as f:
        f.write("Xgroup new_group.dat 30 10\nYgroup old_group.dat 30 10\nAnchor internal\nWeight 1\n"
                "Bivariate 3 3 1\nPostsmoothing 0.5\nOutput neat.out\n")
    r = subprocess.run([program, "neat.ctl", "--csv", "--svg", "--html", "--select", "--bootstrap", "20", "--seed",
                        "5"], cwd=nwork, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=300)
    if r.returncode != 0:
        fail("the common-item run exited with %d: %s" % (r.returncode, r.stdout.decode()))
    page_path = os.path.join(nwork, "neat.html")
    with open(page_path, "rb") as f:
        raw = f.read()
    try:
        html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(raw)
    except Exception as e:
        fail("the common-item page is not well-formed HTML: %s" % e)
    doc = html5lib.parse(raw, namespaceHTMLElements=False)
    for el in doc.iter():
        if not isinstance(el.tag, str):
            continue
        for k, v in el.attrib.items():
            a = k.split("}")[-1]
            if a in ("src", "srcset", "data", "action") or (a == "href" and not v.startswith("#")):
                fail("common-item page: <%s %s=%r>" % (el.tag, a, v))
    ids = {el.get("id") for el in doc.iter() if isinstance(el.tag, str) and el.get("id")}
    for a in doc.iter("a"):
        if a.get("href", "#")[1:] not in ids:
            fail("common-item page: the anchor %s leads nowhere" % a.get("href"))

    dom = browser(["--dump-dom", "file://" + page_path], nwork)
    root = html5lib.parse(dom, namespaceHTMLElements=False)
    sections = [s.get("id") for s in root.iter("section")]
    if sections != ["run", "groups", "conversions", "linear", "moments", "fits", "bootstrap"]:
        fail("common-item sections %s" % sections)
    t = tables(root)
    conv = read_csv(os.path.join(nwork, "neat_conversions.csv"))
    boot = read_csv(os.path.join(nwork, "neat_bootstrap.csv"))
    groups = {"observed": [], "fit1": []}
    for row in conv:
        key = (row["method"], row["parameter"])
        g = "fit1" if row["parameter"].startswith("C=") else "observed"
        if key not in groups[g]:
            groups[g].append(key)
    by_key = {}
    for row in conv:
        by_key.setdefault((row["method"], row["parameter"]), []).append(row)
    boot_key = {}
    for row in boot:
        boot_key.setdefault((row["method"], row["parameter"]), []).append(row)
    checked = 0
    for g, keys in groups.items():
        for kind, col, fmt in (("raw", "raw_equivalent", "%.4f"), ("scale", "scale_unrounded", "%.2f"),
                               ("rounded", "scale_rounded", "%.0f")):
            rows = t.get("conv-%s-%s" % (g, kind))
            if rows is None or len(rows) != 31:
                fail("conv-%s-%s: %s rows" % (g, kind, None if rows is None else len(rows)))
            for i, (head, cells) in enumerate(rows):
                if head != str(i) or len(cells) != len(keys):
                    fail("conv-%s-%s row %d: %s %s" % (g, kind, i, head, cells))
                for (text, _), key in zip(cells, keys):
                    want = fmt % float(by_key[key][i][col])
                    if text != want:
                        fail("conv-%s-%s row %d %s: page %s, file %s" % (g, kind, i, key, text, want))
                    checked += 1
        for kind, col in (("raw", "se_raw"), ("rounded", "se_scale_rounded")):
            rows = t["boot-%s-%s" % (g, kind)]
            for i, (head, cells) in enumerate(rows):
                for (text, _), key in zip(cells, keys):
                    want = "%.4f" % float(boot_key[key][i][col])
                    if text != want:
                        fail("boot-%s-%s row %d %s: page %s, file %s" % (g, kind, i, key, text, want))
                    checked += 1
    moments = read_csv(os.path.join(nwork, "neat_neat_moments.csv"))
    for (head, cells), m in zip(t["groups-moments"], moments):
        want = ["%.4f" % float(m[k]) for k in ("mean", "sd", "skewness", "kurtosis")] + ["%.10g" % float(m["n"])]
        if [c for c, _ in cells] != want:
            fail("groups-moments %s: %s, file %s" % (head, cells, want))
        checked += len(cells)
    fits = read_csv(os.path.join(nwork, "neat_neat_fit.csv"))
    for g, fit in (("new", fits[0]), ("old", fits[1])):
        cells = t["fits-" + g][0][1]
        if cells[2][0] != "%.4f" % float(fit["deviance"]) or cells[3][0] != fit["df"]:
            fail("fits-%s: %s, file %s" % (g, cells, fit))

    # The plot file: well-formed XML, one line per conversion in the file's order.
    svg = ET.parse(os.path.join(nwork, "neat_neat.svg")).getroot()
    series = [(e.get("data-method"), e.get("data-parameter")) for e in svg.iter("{http://www.w3.org/2000/svg}path")
              if e.get("class") == "series"]
    order = groups["observed"] + groups["fit1"]
    if sorted(series) != sorted(order) or len(series) != 16:
        fail("the common-item plot's lines %s" % series)
    page_svg = [e for e in root.iter() if isinstance(e.tag, str) and e.tag.split("}")[-1] == "svg"]
    if len(page_svg) != 1:
        fail("the common-item page has %d plots" % len(page_svg))

    png = os.path.join(nwork, "neat.png")
    browser(["--window-size=1280,1600", "--hide-scrollbars", "--screenshot=" + png, "file://" + page_path], nwork)
    svg_png = os.path.join(nwork, "neat_svg.png")
    browser(["--window-size=1100,700", "--hide-scrollbars", "--screenshot=" + svg_png,
             "file://" + os.path.join(nwork, "neat_neat.svg")], nwork)
    for p in (png, svg_png):
        with open(p, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                fail("%s is not a PNG" % p)
    print("ok: common-item page, %d sections, %d numbers as in the CSV files, %d plot lines"
          % (len(sections), checked, len(series)))
    if keep:
        os.makedirs(keep, exist_ok=True)
        for name in ("neat.html", "neat.png", "neat_svg.png", "neat_neat.svg"):
            shutil.copy(os.path.join(nwork, name), keep)


def main():
    if len(sys.argv) < 3:
        fail(__doc__)
    program, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp(prefix="moldanix-html-")
    keep = sys.argv[3] if len(sys.argv) > 3 else None
    try:
        example = os.path.join(source, "examples", "random_groups")
        for name in os.listdir(example):
            shutil.copy(os.path.join(example, name), work)
        r = subprocess.run([program, "--html", "--select", "--bootstrap", "20", "--seed", "5", "--threads", "2", "example.ctl"],
                           cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=300)
        if r.returncode != 0:
            fail("the program exited with %d: %s" % (r.returncode, r.stdout.decode()))
        page_path = os.path.join(work, "example.html")
        with open(page_path, "rb") as f:
            raw = f.read()
        with open(os.path.join(work, "example.out")) as f:
            report = f.read().split("\n")
        with open(os.path.join(work, "example_bootstrap.txt")) as f:
            boot = f.read().split("\n")
        with open(os.path.join(work, "example_selection.txt")) as f:
            select = f.read().split("\n")

        # Well-formed HTML5: the strict parser raises at the first parse error.
        try:
            html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(raw)
        except Exception as e:  # html5lib.html5parser.ParseError
            fail("the page is not well-formed HTML: %s" % e)
        doc = html5lib.parse(raw, namespaceHTMLElements=False)

        # Nothing outside the file.
        for el in doc.iter():
            if not isinstance(el.tag, str):
                continue
            tag = el.tag.split("}")[-1]
            if tag in ("link", "img", "iframe", "object", "embed", "video", "audio", "source", "base", "script"):
                fail("the page has a <%s> element" % tag)
            for k, v in el.attrib.items():
                a = k.split("}")[-1]
                if a in ("src", "srcset", "poster", "data", "action", "formaction", "background"):
                    fail("<%s %s=%r>" % (tag, a, v))
                if a == "href" and not v.startswith("#"):
                    fail("<%s href=%r> leads outside the page" % (tag, v))
            if tag == "style" and re.search(r"url\(|@import", el.text or ""):
                fail("the style sheet refers to a resource")
        ids = {el.get("id") for el in doc.iter() if isinstance(el.tag, str) and el.get("id")}
        for a in doc.iter("a"):
            if a.get("href", "#")[1:] not in ids:
                fail("the anchor %s leads nowhere" % a.get("href"))

        # Rendering requests nothing: the network log of a probe page with an
        # outside image shows its request (the log works), the page's shows none.
        probe = os.path.join(work, "probe.html")
        with open(probe, "w") as f:
            f.write('<!DOCTYPE html><title>p</title><img src="http://127.0.0.1:9/probe.png" alt="">')
        rules = "--host-resolver-rules=MAP * ~NOTFOUND"
        browser([rules, "--log-net-log=" + os.path.join(work, "probe.json"), "--dump-dom", "file://" + probe], work)
        probe_seen = any("probe.png" in (u or "") for u in page_requests(os.path.join(work, "probe.json")))
        dom = browser([rules, "--log-net-log=" + os.path.join(work, "net.json"), "--dump-dom", "file://" + page_path],
                      work)
        if probe_seen:
            requested = [u for u in page_requests(os.path.join(work, "net.json")) if u and not u.startswith("file:")]
            if requested:
                fail("rendering the page requested %s" % requested)
        else:
            print("note: the network log shows no request of the probe page; only the static check applies")

        png = os.path.join(work, "example.png")
        pdf = os.path.join(work, "example.pdf")
        browser(["--window-size=1280,1600", "--hide-scrollbars", "--screenshot=" + png, "file://" + page_path], work)
        browser(["--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page_path], work)
        with open(png, "rb") as f:
            head = f.read(24)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or int.from_bytes(head[16:20], "big") != 1280:
            fail("the screenshot is not a 1280-pixel-wide PNG")
        with open(pdf, "rb") as f:
            pdf_bytes = f.read()
        pages = len(re.findall(rb"/Type\s*/Page[^s]", pdf_bytes))
        if not pdf_bytes.startswith(b"%PDF-") or pages < 5:
            fail("the PDF has %d pages" % pages)

        # The DOM after rendering.
        root = html5lib.parse(dom, namespaceHTMLElements=False)
        sections = [s.get("id") for s in root.iter("section")]
        want_sections = ["run", "summary", "distributions", "postsmoothing", "presmoothing", "pairs", "moments",
                         "bootstrap", "selection"]
        if sections != want_sections:
            fail("sections %s" % sections)
        toc = [a.get("href") for nav in root.iter("nav") for a in nav.iter("a")]
        if toc != ["#" + s for s in want_sections]:
            fail("contents %s" % toc)
        for s in root.iter("section"):
            h2 = s.find("h2")
            if h2 is None or not text_of(h2):
                fail("section %s has no heading" % s.get("id"))
        figures = list(root.iter("figure"))
        if len(figures) != 5:
            fail("%d figures" % len(figures))
        for fig in figures:
            svg = [e for e in fig.iter() if isinstance(e.tag, str) and e.tag.split("}")[-1] == "svg"]
            if not svg or svg[0].get("role") != "img" or not svg[0].get("aria-label") or \
                    fig.find("figcaption") is None:
                fail("a figure without its inline plot, text alternative or caption")
        t = tables(root)
        for tid, rows in t.items():
            table = [x for x in root.iter("table") if x.get("id") == tid][0]
            if table.find("caption") is None or (tid != "run-facts" and table.find("thead") is None):
                fail("table %s has no caption or header" % tid)

        m = 41  # score points of both forms of the example
        conv = [
            ("post-raw", "Raw-to-Raw Score Conversion for Postsmoothing.", 0),
            ("post-scale", "Unrounded Raw-to-Scale Score Conversion for Postsmoothing.", 0),
            ("post-rounded", "Rounded Raw-to-Scale Score Conversion for Postsmoothing.", 0),
            ("pre-raw", "Raw-to-Raw Score Conversion for Presmoothing.", 0),
            ("pre-scale", "Unrounded Raw-to-Scale Score Conversion for Presmoothing.", 0),
            ("pre-rounded", "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 0),
            ("pairs-raw", "Raw-to-Raw Score Conversion for Presmoothing.", 1),
            ("pairs-scale", "Unrounded Raw-to-Scale Score Conversion for Presmoothing.", 1),
            ("pairs-rounded", "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 1),
            ("dist-x", "Smoothed distribution Data for Form X:", 0),
            ("dist-y", "Smoothed distribution Data for Form Y:", 0),
        ]
        checked = 0
        for tid, title, occ in conv:
            want = report_rows(report, title, occ, m)
            rows = t.get(tid)
            if rows is None or len(rows) != m:
                fail("%s: %s rows" % (tid, None if rows is None else len(rows)))
            for i, (head, cells) in enumerate(rows):
                if head != want[i][0]:
                    fail("%s row %d: score %r, report %r" % (tid, i, head, want[i][0]))
                expect_cells("%s row %d" % (tid, i), cells, want[i][1:])
                checked += len(cells)
        # The data of both forms: the report's section 6 holds them side by side.
        data = report_rows(report, "Data for Form Y and Form X:", 0, m)
        for tid, part in (("data-y", slice(1, 6)), ("data-x", slice(6, 11))):
            rows = t[tid]
            if len(rows) != m:
                fail("%s: %d rows" % (tid, len(rows)))
            for i, (head, cells) in enumerate(rows):
                expect_cells("%s row %d" % (tid, i), cells, data[i][part])
                checked += len(cells)
        # Moments, with their markers.
        for tid, title, occ in (
                ("post-raw-moments", "Raw Score Moments for Postsmoothing:", 0),
                ("pre-raw-moments", "Raw Score Moments for Presmoothing:", 0),
                ("pairs-raw-moments", "Raw Score Moments for Presmoothing:", 1),
                ("post-scale-moments", "Scale Score Moments for Postsmoothing:", 0),
                ("pre-scale-moments", "Scale Score Moments for Presmoothing:", 0),
                ("pairs-scale-moments", "Scale Score Moments for Presmoothing:", 1)):
            want = moment_rows(report, title, occ)
            rows = t[tid]
            if len(rows) != len(want):
                fail("%s: %d rows, the report %d" % (tid, len(rows), len(want)))
            for i, (head, cells) in enumerate(rows):
                expect_cells("%s row %s" % (tid, head), cells, want[i])
                checked += len(cells)
        # Fit statistics: Beta4 and one row per degree, as in the report.
        for tid, occ in (("fit-y", 0), ("fit-x", 1)):
            hits = [i for i, l in enumerate(report) if l.startswith("  Method")]
            at = hits[occ] + 1
            beta = report[at].split()
            rows = t[tid]
            if len(rows) != 7:
                fail("%s: %d rows" % (tid, len(rows)))
            if [c for c, _ in rows[0][1][:6]] != beta[1:7]:
                fail("%s Beta4: %s, report %s" % (tid, rows[0][1], beta))
            for k in range(6):
                w = report[at + 2 + k].split()  # "C=", degree, moments, deviance, df[, difference]
                got = [c for c, _ in rows[1 + k][1] if c != ""]
                if got != w[2:]:
                    fail("%s row %s: %s, report %s" % (tid, rows[1 + k][0], got, w))
                checked += len(got)
        # Bootstrap standard errors against the bootstrap text file.
        for tid, title in (
                ("boot-post-raw", "Bootstrap SE of Raw-to-Raw Score Conversion for Postsmoothing."),
                ("boot-post-rounded", "Bootstrap SE of Rounded Raw-to-Scale Score Conversion for Postsmoothing."),
                ("boot-pre-raw", "Bootstrap SE of Raw-to-Raw Score Conversion for Presmoothing."),
                ("boot-pre-rounded", "Bootstrap SE of Rounded Raw-to-Scale Score Conversion for Presmoothing."),
                ("boot-pairs-raw", "Bootstrap SE of Raw-to-Raw Score Conversion for Paired-Degree Presmoothing."),
                ("boot-pairs-rounded",
                 "Bootstrap SE of Rounded Raw-to-Scale Score Conversion for Paired-Degree Presmoothing.")):
            want = report_rows(boot, title, 0, m)
            rows = t[tid]
            if len(rows) != m:
                fail("%s: %d rows" % (tid, len(rows)))
            for i, (head, cells) in enumerate(rows):
                expect_cells("%s row %d" % (tid, i), cells, want[i][1:])
                checked += len(cells)
        # The model selection against its file: the fit statistics (a note
        # in words stands in the last cell), the advice, the conversions.
        for tid, title in (("sel-fit-x", "Fit statistics of the presmoothing fits to Form X"),
                           ("sel-fit-y", "Fit statistics of the presmoothing fits to Form Y")):
            at = [i for i, l in enumerate(select) if l.startswith(title)][0]
            rows = t[tid]
            if len(rows) != 7:
                fail("%s: %d rows" % (tid, len(rows)))
            for k in range(6):
                w = select[at + 2 + k].split()
                got = [c for c, _ in rows[k][1][:-1] if c != ""]
                if rows[k][0] != w[0] or got != w[1:]:
                    fail("%s row %s: %s, file %s" % (tid, rows[k][0], got, w))
                checked += len(got)
        at = [i for i, l in enumerate(select) if l.startswith("Postsmoothing advice")][0]
        rows = t["sel-advice"]
        for k, (head, cells) in enumerate(rows):
            w = select[at + 2 + k].split()
            recommended = w[-1] == "recommended"
            if recommended:
                w = w[:-1]
            texts = [c for c, _ in cells]
            if texts[0].endswith("*"):
                texts[0] = texts[0][:-1]
            if [head] + texts != w or (cells[0][1] == "recommended") != recommended:
                fail("sel-advice row %d: %s, file %s" % (k, cells, w))
            checked += len(cells)
        conv_rows = report_rows(select, "Recommended conversions", 0, m + 1)[1:]
        for i, (head, cells) in enumerate(t["sel-conversions"]):
            expect_cells("sel-conversions row %d" % i, cells, conv_rows[i][1:])
            checked += len(cells)
        if len(t["sel-conversions"]) != m:
            fail("sel-conversions: %d rows" % len(t["sel-conversions"]))
        # The summary: both recommended conversions, from the same numbers.
        for tid, k in (("summary-select-s", 1), ("summary-select-c", 4)):
            summary = t[tid]
            if len(summary) != m:
                fail("%s: %d rows" % (tid, len(summary)))
            for i, (head, cells) in enumerate(summary):
                raw, rounded = cells[0][0], cells[1][0]
                if raw != conv_rows[i][k] or float(rounded) != float(conv_rows[i][k + 2]):
                    fail("%s row %d: %s, file %s" % (tid, i, cells, conv_rows[i]))
        reasons = [text_of(p) for p in root.iter("p") if p.get("class") == "reason"]
        if len(reasons) != 2 or "smallest AIC" not in reasons[1]:
            fail("summary reasons %s" % reasons)
        marks = sum(1 for rows in t.values() for _, cells in rows for _, c in cells if c)
        print("ok: %d sections, %d tables, %d numbers and %d markers as in the report, %d PDF pages"
              % (len(sections), len(t), checked, marks, pages))
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in ("example.html", "example.png", "example.pdf"):
                shutil.copy(os.path.join(work, name), keep)
        check_kernel(program, example, work, keep)
        check_fractional(program, example, work, keep)
        check_neat(program, source, work, keep)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
