"""The Python module against the command line's CSV files, its refusals, its
inputs, and the GIL released while it computes."""
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import moldanix

SOURCE = os.environ.get("MOLDANIX_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLE = os.path.join(SOURCE, "examples", "random_groups")
PROGRAM = os.environ.get("MOLDANIX_BINARY")

# The bundled example's control file, as keywords.
EXAMPLE_SETTINGS = dict(postsmoothing=(0.05, 0.10, 0.25, 0.50, 0.75, 1.00), limit=0.005,
                        new=(2, 3, 4, 5, 6, 6), old=(2, 3, 4, 5, 6, 4), scale=(1, 36, 1))


@pytest.fixture(scope="module")
def example():
    return moldanix.read_scores(os.path.join(EXAMPLE, "example.dat"))


def run_program(tmp_path, *options):
    if not PROGRAM:
        pytest.fail("MOLDANIX_BINARY is not set: run these tests through ctest (make test)")
    for f in ("example.ctl", "example.dat"):
        shutil.copy(os.path.join(EXAMPLE, f), tmp_path / f)
    subprocess.run([PROGRAM, *options, "--no-sas", "example.ctl"], cwd=tmp_path, check=True,
                   stdout=subprocess.DEVNULL)


def same_double(a, b):
    return (math.isnan(a) and math.isnan(b)) or a.hex() == b.hex()


def test_gives_the_command_lines_doubles(tmp_path, example):
    run_program(tmp_path, "--csv", "--kernel", "gaussian", "--select")
    r = moldanix.equate(*example, **EXAMPLE_SETTINGS, kernel="gaussian", select=True)
    assert list(r.tables) == ["conversions", "distributions", "fit", "selection", "kernel", "kernel_summary"]
    for suffix, columns in r.tables.items():
        with open(tmp_path / f"example_{suffix}.csv", newline="") as f:
            rows = list(csv.reader(f))
        assert rows[0] == list(columns), suffix
        for k, name in enumerate(rows[0]):
            fields = [row[k] for row in rows[1:]]
            values = columns[name]
            assert len(values) == len(fields), (suffix, name)
            if isinstance(values, list):
                assert values == fields, (suffix, name)
            else:
                assert isinstance(values, np.ndarray) and values.dtype == np.float64
                for field, v in zip(fields, values):
                    expected = float(field) if field else math.nan
                    assert same_double(expected, float(v)), (suffix, name, field, v)
    with open(tmp_path / "example_kernel.txt") as f:
        assert r.texts["kernel.txt"] == f.read()
    with open(tmp_path / "example.out") as f:
        program_report = [line for line in f.read().splitlines() if not line.startswith(("Output file:", "Input file:"))]
    assert [line for line in r.report.splitlines() if not line.startswith(("Output file:", "Input file:"))] == program_report
    assert r.warnings == []


def test_small_sample_methods(tmp_path, example):
    run_program(tmp_path, "--csv", "--set", "Methods mean circle-arc identity")
    r = moldanix.equate(*example, **EXAMPLE_SETTINGS, methods=["identity", "circle-arc", "mean"])
    assert list(r.tables) == ["conversions", "distributions", "fit", "small_sample"]
    for suffix in ("conversions", "small_sample"):
        with open(tmp_path / f"example_{suffix}.csv", newline="") as f:
            rows = list(csv.reader(f))
        for k, name in enumerate(rows[0]):
            got = r.tables[suffix][name]
            want = [row[k] for row in rows[1:]]
            if isinstance(got, list):
                assert got == want, (suffix, name)
            else:
                assert all(same_double(float(w) if w else math.nan, float(v)) for w, v in zip(want, got)), name
    c = r.tables["conversions"]
    rows = [i for i, p in enumerate(c["phase"]) if p == "small_sample"]
    assert [c["method"][i] for i in rows[::41]] == ["identity", "mean", "circle_arc"]
    # Mean equating: x - mu_X + mu_Y, with the means of the frequencies.
    x, y, _ = (np.asarray(v, dtype=float) for v in example)
    shift = (np.arange(len(y)) @ y) / y.sum() - (np.arange(len(x)) @ x) / x.sum()
    assert np.allclose(c["raw_equivalent"][rows[41:82]], np.arange(41) + shift, rtol=0, atol=1e-12)
    assert r.tables["small_sample"]["method"] == ["circle_arc"]
    assert "Raw-to-Raw and Raw-to-Scale Conversions for Small-Sample Methods." in r.report


def test_takes_lists_tuples_and_arrays(example):
    x, y, s = example
    a = moldanix.equate(x, y, s)
    b = moldanix.equate(list(x), tuple(y), [float(v) for v in s])
    assert a.tables["conversions"]["raw_equivalent"].tobytes() == b.tables["conversions"]["raw_equivalent"].tobytes()
    # The defaults are the command line's: one S of 0.25, no degrees, no kernel.
    assert set(a.tables["conversions"]["parameter"]) >= {"0.25"}
    assert "kernel" not in a.tables


@pytest.mark.parametrize("change, stage, code", [
    (dict(postsmoothing=(0.1, -0.2)), "simulation", 34),
    (dict(postsmoothing=(1.5,)), "check", 0),
    (dict(limit=0.6), "simulation", 35),
    (dict(new=(2,), old=()), "simulation", 24),
    (dict(scale=(1, 36, 0)), "simulation", 26),
    (dict(bootstrap=1), "settings", 0),
    (dict(kernel="epanechnikov"), "settings", 0),
    (dict(threads=0), "settings", 0),
    (dict(methods=["mean", "circle"]), "control", 42),
    (dict(methods=["tucker"]), "control", 42),
    (dict(postsmoothing=(0.1, math.nan)), "control", 5),
    (dict(limit=math.inf), "control", 3),
    (dict(scale=(1, math.inf, 1)), "control", 17),
])
def test_refusals_are_moldanix_errors(example, change, stage, code):
    with pytest.raises(moldanix.Error) as info:
        moldanix.equate(*example, **change)
    e = info.value
    assert isinstance(e, ValueError)
    assert (e.stage, e.code) == (stage, code)
    assert all(line.startswith("moldanix: ") for line in e.diagnostics)
    if code:
        assert f"(code {code})({stage})" in e.console_message and str(e).endswith(f"(code {code})({stage})")
    else:
        assert e.diagnostics


def test_a_faulty_frequency_and_file(tmp_path, example):
    x, y, s = (np.array(v) for v in example)
    x[4] = -1
    with pytest.raises(moldanix.Error) as info:
        moldanix.equate(x, y, s)
    assert info.value.code == 10
    assert info.value.diagnostics == ["moldanix: (data): x[4] is -1: a frequency is a finite number, 0 or more"]
    bad = tmp_path / "bad.dat"
    bad.write_text("1 2 3\n4 1,5 6\n7 8 9\n")
    with pytest.raises(moldanix.Error) as info:
        moldanix.read_scores(str(bad))
    assert info.value.code == 10 and any(f"{bad}:2:" in d for d in info.value.diagnostics)
    with pytest.raises(moldanix.Error) as info:
        moldanix.read_scores(tmp_path / "missing.dat")
    assert info.value.code == 11


def test_releases_the_gil_while_computing(example):
    done = threading.Event()
    result = {}

    def work():
        result["r"] = moldanix.equate(*example, **EXAMPLE_SETTINGS, kernel="gaussian", bootstrap=400, threads=1)
        done.set()

    t = threading.Thread(target=work)
    start = time.perf_counter()
    t.start()
    last, longest = start, 0.0
    while not done.is_set():
        now = time.perf_counter()
        longest = max(longest, now - last)
        last = now
    t.join()
    elapsed = time.perf_counter() - start
    # The main thread ran Python all along: no pause near the call's length.
    assert elapsed > 0.2, "the call was too short to tell"
    assert longest < elapsed / 2, (longest, elapsed)
    assert "bootstrap" in result["r"].tables


def test_readme_example_runs():
    with open(os.path.join(SOURCE, "README.md")) as f:
        readme = f.read()
    section = readme[readme.index("\n## Python\n"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert len(code.strip().splitlines()) <= 10
    out = subprocess.run([sys.executable, "-c", code], cwd=SOURCE, check=True, capture_output=True, text=True,
                         env=dict(os.environ)).stdout
    lines = out.splitlines()
    assert len(lines) == 6 and lines[0].split() == ["score", "kernel", "SEE"], out


# ---- The common-item run ----

NEAT = os.path.join(SOURCE, "examples", "neat")


@pytest.fixture(scope="module")
def neat_groups():
    return (moldanix.read_bivariate(os.path.join(NEAT, "new_group.dat"), 30, 10),
            moldanix.read_bivariate(os.path.join(NEAT, "old_group.dat"), 30, 10))


def run_neat_program(tmp_path, *options):
    if not PROGRAM:
        pytest.fail("MOLDANIX_BINARY is not set: run these tests through ctest (make test)")
    for f in ("neat.ctl", "new_group.dat", "old_group.dat"):
        shutil.copy(os.path.join(NEAT, f), tmp_path / f)
    subprocess.run([PROGRAM, *options, "neat.ctl"], cwd=tmp_path, check=True, stdout=subprocess.DEVNULL)


def expect_csv_doubles(tables, path_of):
    for suffix, columns in tables.items():
        with open(path_of(suffix), newline="") as f:
            rows = list(csv.reader(f))
        assert rows[0] == list(columns), suffix
        for k, name in enumerate(rows[0]):
            fields = [row[k] for row in rows[1:]]
            values = columns[name]
            assert len(values) == len(fields), (suffix, name)
            if isinstance(values, list):
                assert values == fields, (suffix, name)
            else:
                assert values.dtype == np.float64
                for field, v in zip(fields, values):
                    assert same_double(float(field) if field else math.nan, float(v)), (suffix, name, field, v)


# The lines of the report naming the files, which the library has no names for.
NAMING = ("Control file:", "New-form group", "Old-form group", "Output file:")


@pytest.mark.parametrize("options, keywords, tables", [
    (("--csv", "--select", "--bootstrap", "50", "--seed", "3", "--threads", "2"),
     dict(select=True, bootstrap=50, seed=3, threads=2), ["conversions", "neat_moments", "neat_fit", "bootstrap"]),
    (("--csv", "--set", "Weight 1"), dict(weight=1), ["conversions", "neat_moments", "neat_fit"]),
    (("--csv", "--bootstrap", "20", "--set", "Postsmoothing 0.2", "--set", "Bivariate 2 2 1 3 3 1",
      "--set", "Anchor external"),
     dict(bootstrap=20, postsmoothing=[0.2], bivariate=(2, 2, 1, 3, 3, 1), anchor="external"),
     ["conversions", "neat_moments", "neat_fit", "bootstrap"]),
])
def test_neat_gives_the_command_lines_doubles(tmp_path, neat_groups, options, keywords, tables):
    run_neat_program(tmp_path, *options)
    keywords.setdefault("bivariate", [(3, 3, 1)])
    r = moldanix.equate_neat(*neat_groups, **keywords)
    assert list(r.tables) == tables
    expect_csv_doubles(r.tables, lambda suffix: tmp_path / f"neat_{suffix}.csv")
    assert sorted(p.name for p in tmp_path.glob("neat_*.csv")) == sorted(f"neat_{t}.csv" for t in tables)
    with open(tmp_path / "neat.out") as f:
        program = [line for line in f.read().splitlines() if not line.startswith(NAMING)]
    assert [line for line in r.report.splitlines() if not line.startswith(NAMING)] == program
    assert r.warnings == [] and r.texts == {}


def test_neat_independent_values(neat_groups):
    # The published formulas at x = 5, 10, ..., 25 with w1 = 1, computed apart from the program.
    want = {
        ("tucker", ""): [5.318092, 10.487466, 15.656840, 20.826214, 25.995587],
        ("levine_true", ""): [5.325418, 10.634704, 15.943990, 21.253276, 26.562563],
        ("braun_holland", ""): [5.540893, 10.590148, 15.639403, 20.688658, 25.737913],
        ("chained_equipercentile", ""): [5.758065, 10.647107, 16.157245, 20.641608, 25.435122],
        ("frequency_estimation", "C=3,3,1"): [5.315691, 10.725575, 15.884678, 20.815039, 25.439923],
    }
    x, y = neat_groups
    assert x.shape == (31, 11) and x.sum() == 1800 and y.sum() == 1500
    # Given as lists of rows as well as arrays.
    r = moldanix.equate_neat(x.tolist(), y, weight=1.0, bivariate=[(3, 3, 1)])
    c = r.tables["conversions"]
    method, parameter = np.array(c["method"]), np.array(c["parameter"])
    for (name, p), values in want.items():
        e = c["raw_equivalent"][(method == name) & (parameter == p)]
        assert np.allclose(e[5:26:5], values, rtol=0, atol=1e-5), name


@pytest.mark.parametrize("change, stage, code", [
    (lambda x, y, k: x.__setitem__((5, 2), -1), "simulation", 58),
    (lambda x, y, k: x.__setitem__((0, 5), 3), "simulation", 58),   # impossible with an internal anchor
    (lambda x, y, k: k.update(y_group=y[:, :10]), "control", 52),   # the anchor lengths differ
    (lambda x, y, k: k.update(postsmoothing=[0.1]), "simulation", 55),
    (lambda x, y, k: k.update(weight=1.5), "control", 48),
    (lambda x, y, k: k.update(methods=["mean"]), "control", 42),
    (lambda x, y, k: k.update(bivariate=[(3, 11, 1)]), "control", 49),
    (lambda x, y, k: k.update(anchor="both"), "settings", 0),
    (lambda x, y, k: k.update(x_group=x[:, 0]), "settings", 0),     # not 2-D
    (lambda x, y, k: k.update(bivariate=(3, 3)), "settings", 0),
    (lambda x, y, k: k.update(threads=0), "settings", 0),
    (lambda x, y, k: k.update(bivariate=[(3, 3, 1.5)]), "settings", 0),   # not a whole number
    (lambda x, y, k: k.update(bivariate=(2**31, 3, 1)), "settings", 0),   # beyond int
    (lambda x, y, k: k.update(x_group=np.zeros((2**31, 0))), "settings", 0),  # rows beyond int
    (lambda x, y, k: k.update(x_group=np.broadcast_to(1.0, (40000, 11))), "settings", 0),  # refused uncopied
])
def test_neat_refusals_are_moldanix_errors(neat_groups, change, stage, code):
    x, y = (g.copy() for g in neat_groups)
    keywords = {}
    change(x, y, keywords)
    args = dict(x_group=x, y_group=y)
    args.update(keywords)
    with pytest.raises(moldanix.Error) as info:
        moldanix.equate_neat(args.pop("x_group"), args.pop("y_group"), **args)
    e = info.value
    assert isinstance(e, ValueError) and (e.stage, e.code) == (stage, code)
    assert e.diagnostics and all(line.startswith("moldanix: ") for line in e.diagnostics)
    if code:
        assert str(e).endswith(f"(code {code})({stage})")


def test_read_bivariate_refusals(tmp_path):
    bad = tmp_path / "bad.dat"
    bad.write_text("0 0 4\n1 1 -2\n")
    with pytest.raises(moldanix.Error) as info:
        moldanix.read_bivariate(bad, 5, 2)
    assert info.value.code == 58 and any(f"{bad}:2:" in d for d in info.value.diagnostics)
    with pytest.raises(moldanix.Error) as info:
        moldanix.read_bivariate(tmp_path / "missing.dat", 5, 2)
    assert info.value.code == 57
    ext = tmp_path / "ext.dat"
    ext.write_text("0 2 4\n5 0 1\n")
    t = moldanix.read_bivariate(ext, 5, 2, anchor="external")
    assert t.shape == (6, 3) and t[0, 2] == 4 and t[5, 0] == 1 and t.sum() == 5


def test_paths_and_messages_of_any_bytes(tmp_path, example):
    # A file name need not be UTF-8: given as bytes or as the str os.fsdecode
    # makes of them, the file is read, and a refusal naming it is still a
    # moldanix.Error, the bytes shown as escapes; so is one quoting a name
    # cut in the middle of a character.
    with pytest.raises(moldanix.Error) as info:
        moldanix.equate(*example, methods=["a" + "\u00e9" * 30])
    assert '"a' + "\u00e9" * 19 + '\\xc3..."' in info.value.diagnostics[0]
    name = os.fsencode(tmp_path) + b"/\xff.dat"
    shutil.copy(os.path.join(EXAMPLE, "example.dat"), name)
    for path in (name, os.fsdecode(name)):
        assert [list(v) for v in moldanix.read_scores(path)] == [list(v) for v in example]
    missing = os.fsencode(tmp_path) + b"/\xfe.dat"
    for read, args, code in ((moldanix.read_scores, (), 11), (moldanix.read_bivariate, (5, 2), 57)):
        with pytest.raises(moldanix.Error) as info:
            read(missing, *args)
        assert info.value.code == code and "\\xfe.dat" in info.value.diagnostics[0]


def test_neat_releases_the_gil(neat_groups):
    done = threading.Event()
    result = {}

    def work():
        result["r"] = moldanix.equate_neat(*neat_groups, bivariate=[(3, 3, 1)], bootstrap=2000, threads=1)
        done.set()

    t = threading.Thread(target=work)
    start = time.perf_counter()
    t.start()
    last, longest = start, 0.0
    while not done.is_set():
        now = time.perf_counter()
        longest = max(longest, now - last)
        last = now
    t.join()
    elapsed = time.perf_counter() - start
    assert elapsed > 0.2, "the call was too short to tell"
    assert longest < elapsed / 2, (longest, elapsed)
    assert "bootstrap" in result["r"].tables


def test_readme_neat_example_runs():
    with open(os.path.join(SOURCE, "README.md")) as f:
        readme = f.read()
    section = readme[readme.index("\n## Python\n"):]
    section = section[:section.index("\n## ", 1)]
    code = next(c for c in re.findall(r"```python\n(.*?)```", section, re.S) if "equate_neat" in c)
    assert len(code.strip().splitlines()) <= 10
    out = subprocess.run([sys.executable, "-c", code], cwd=SOURCE, check=True, capture_output=True, text=True,
                         env=dict(os.environ)).stdout
    # The published formulas' values, rounded as printed.
    assert [line.split() for line in out.splitlines()] == [
        ["tucker", "5.3181", "10.4875", "15.6568", "20.8262", "25.9956"],
        ["frequency_estimation", "5.5247", "10.6600", "15.8851", "20.7010", "25.4002"],
        ["chained_equipercentile", "5.7581", "10.6471", "16.1572", "20.6416", "25.4351"],
    ], out
