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
    assert info.value.diagnostics == ["moldanix: (data): x[4] is -1: a frequency is 0 or more"]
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
