#!/usr/bin/env python3
"""Times whole runs of the program: median wall time of several runs and peak
resident memory, for the bundled example, a run that fails at once (missing
control file) and generated large cases.

Usage: python3 bench/time_runs.py BUILD_DIR [REPEATS]
BUILD_DIR must hold moldanix and bench/make_case (configure with
-DMOLDANIX_BENCH=ON -DCMAKE_BUILD_TYPE=Release).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(cmd, cwd):
    start = time.perf_counter()
    code = subprocess.call(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, code


def peak_mb(cmd, cwd):
    """Peak resident memory of the program itself, by GNU time (-f %M, in KB)."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr.strip().splitlines()
    return int(out[-1]) / 1024.0


def measure(name, cmd, cwd, repeats):
    walls, codes = [], set()
    for _ in range(repeats):
        wall, code = timed(cmd, cwd)
        walls.append(wall)
        codes.add(code)
    peak = peak_mb(cmd, cwd)
    med = statistics.median(walls)
    print(f"{name:44s} median {med * 1000:9.2f} ms   peak {peak:7.1f} MB   exit {sorted(codes)}")
    return med


def main():
    build = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    exe = os.path.join(build, "moldanix")
    make_case = os.path.join(build, "bench", "make_case")
    work = tempfile.mkdtemp(prefix="moldanix-bench-")
    try:
        example = os.path.join(work, "example")
        shutil.copytree(os.path.join(ROOT, "examples", "random_groups"), example, symlinks=False)
        # The two are timed alternately, so that whatever else the machine does
        # weighs on both alike.
        fails, fulls = [], []
        for _ in range(repeats):
            fails.append(timed([exe, "missing.ctl"], work)[0])
            fulls.append(timed([exe, "example.ctl"], example)[0])
        fail, full = statistics.median(fails), statistics.median(fulls)
        print(f"{'failing run (missing control file)':44s} median {fail * 1000:9.2f} ms   "
              f"peak {peak_mb([exe, 'missing.ctl'], work):7.1f} MB")
        print(f"{'bundled example':44s} median {full * 1000:9.2f} ms   "
              f"peak {peak_mb([exe, 'example.ctl'], example):7.1f} MB")
        print(f"{'example / failing run':44s} {full / fail:9.2f} x")
        templates = os.path.join(ROOT, "templates")
        for n, deg, svals, pairs in [(41, 15, 15, 15), (201, 15, 15, 15), (1001, 15, 15, 15),
                                     (2001, 15, 15, 15)]:
            case = os.path.join(work, f"case{n}")
            subprocess.run([make_case, case, str(n), str(deg), str(svals), str(pairs), templates],
                           check=True)
            measure(f"{n} points, {deg} degrees, {svals} S, {pairs} pairs", [exe, "case.ctl"],
                    case, max(3, repeats // 3))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
