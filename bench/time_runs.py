#!/usr/bin/env python3
"""Times whole runs of the program, as whole processes.

1. Start-up: the bundled example, timed in interleaved rounds against a
   statically linked C++ "hello world" (bench/hello_static) and, as a
   yardstick, against `Rscript -e 'invisible(0)'` (skipped with a note when
   Rscript is missing). Every program is started the same way (posix_spawn,
   output to /dev/null, then waitpid), one after the other in each round, so
   whatever else the machine does weighs on all alike. Medians and their
   ratios are printed. --also LABEL=PATH adds another build of the program
   (say, one configured with -DMOLDANIX_STATIC=OFF) to the same rounds.
2. A run that fails at once (missing control file).
3. Generated large cases (skipped with --startup-only): median wall time and
   peak resident memory.

Usage: python3 bench/time_runs.py BUILD_DIR [--repeats N] [--also LABEL=PATH]...
                                  [--startup-only]
BUILD_DIR must hold moldanix, bench/hello_static and bench/make_case
(configure with -DMOLDANIX_BENCH=ON -DCMAKE_BUILD_TYPE=Release).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def spawn_time(argv, cwd):
    """Wall time of one whole process, started by posix_spawn in `cwd` with its
    output discarded, and its exit code."""
    here = os.getcwd()
    os.chdir(cwd)
    try:
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.chdir(here)
    return wall, os.waitstatus_to_exitcode(status)


def peak_mb(cmd, cwd):
    """Peak resident memory of the program itself, by GNU time (-f %M, in KB)."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr.strip().splitlines()
    return int(out[-1]) / 1024.0


def interleaved(entries, repeats, before=None):
    """entries: (label, argv, cwd, every). Runs them in turn, round after round;
    an entry runs in every `every`-th round only, each after `before()` (not
    timed) when given. Returns label -> (median, exit codes)."""
    walls = {label: [] for label, _, _, _ in entries}
    codes = {label: set() for label, _, _, _ in entries}
    for r in range(repeats):
        for label, argv, cwd, every in entries:
            if r % every == 0:
                if before:
                    before()
                wall, code = spawn_time(argv, cwd)
                walls[label].append(wall)
                codes[label].add(code)
    return {label: (statistics.median(w), sorted(codes[label])) for label, w in walls.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--repeats", type=int, default=101)
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=PATH",
                        help="another moldanix binary to time on the example in the same rounds")
    parser.add_argument("--startup-only", action="store_true")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    exe = os.path.join(build, "moldanix")
    hello = os.path.join(build, "bench", "hello_static")
    make_case = os.path.join(build, "bench", "make_case")
    for path in (exe, hello):
        if not os.access(path, os.X_OK):
            sys.exit(f"missing {path}: configure with -DMOLDANIX_BENCH=ON and build")
    work = tempfile.mkdtemp(prefix="moldanix-bench-")
    try:
        example = os.path.join(work, "example")
        shutil.copytree(os.path.join(ROOT, "examples", "random_groups"), example, symlinks=False)

        entries = [("static hello world", [hello], example, 1),
                   ("bundled example", [exe, "example.ctl"], example, 1)]
        for item in args.also:
            label, _, path = item.partition("=")
            other = os.path.join(work, "example-" + str(len(entries)))
            shutil.copytree(example, other)
            entries.append((f"bundled example, {label}", [os.path.abspath(path), "example.ctl"],
                            other, 1))
        rscript = shutil.which("Rscript")
        if rscript:
            # Far slower: every fifth round is enough for a steady median.
            entries.append(("Rscript -e 'invisible(0)'", [rscript, "-e", "invisible(0)"], work,
                            5 if args.repeats >= 55 else 1))
        entries.append(("failing run (missing control file)", [exe, "missing.ctl"], work, 1))
        res = interleaved(entries, args.repeats)
        for label, (med, codes) in res.items():
            print(f"{label:44s} median {med * 1000:9.3f} ms   exit {codes}")
        print(f"{'peak memory of the bundled example':44s} {peak_mb([exe, 'example.ctl'], example):9.1f} MB")
        hello_med = res["static hello world"][0]
        for label, (med, _) in res.items():
            if label.startswith("bundled example"):
                print(f"{label + ' / static hello':44s} {med / hello_med:9.2f} x")
        if rscript:
            r_med = res["Rscript -e 'invisible(0)'"][0]
            for label, (med, _) in res.items():
                if label.startswith("bundled example"):
                    print(f"{'Rscript start / ' + label:44s} {r_med / med:9.1f} x")
        else:
            print("Rscript not found: the comparison with R's start is skipped "
                  "(Debian: apt-get install r-base-core)")

        # Run after run, as above, an output replaced a moment after it was
        # written has not reached the disk yet; a user who runs again later
        # replaces files that have. The same two programs, with every file
        # system synced before each start (not timed):
        synced = interleaved([("static hello world", [hello], example, 1),
                              ("bundled example", [exe, "example.ctl"], example, 1)],
                             max(21, args.repeats // 2), before=os.sync)
        for label, (med, codes) in synced.items():
            print(f"{label + ', outputs on disk':44s} median {med * 1000:9.3f} ms   exit {codes}")
        print(f"{'bundled example / static hello, on disk':44s} "
              f"{synced['bundled example'][0] / synced['static hello world'][0]:9.2f} x")

        if args.startup_only:
            return
        if not os.access(make_case, os.X_OK):
            sys.exit(f"missing {make_case}")
        templates = os.path.join(ROOT, "templates")
        for n, deg, svals, pairs in [(41, 15, 15, 15), (201, 15, 15, 15), (1001, 15, 15, 15),
                                     (2001, 15, 15, 15)]:
            case = os.path.join(work, f"case{n}")
            subprocess.run([make_case, case, str(n), str(deg), str(svals), str(pairs), templates],
                           check=True, stdout=subprocess.DEVNULL)
            label = f"{n} points, {deg} degrees, {svals} S, {pairs} pairs"
            med, codes = interleaved([(label, [exe, "case.ctl"], case, 1)], 3)[label]
            print(f"{label:44s} median {med * 1000:9.2f} ms   "
                  f"peak {peak_mb([exe, 'case.ctl'], case):7.1f} MB   exit {codes}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
