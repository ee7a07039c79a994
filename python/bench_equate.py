"""1000 calls of moldanix.equate on the bundled example with the defaults, on
one thread: PYTHONPATH=build/python /usr/bin/python3 python/bench_equate.py"""
import os
import time

import moldanix

here = os.path.dirname(os.path.abspath(__file__))
x, y, y_scale = moldanix.read_scores(os.path.join(here, "..", "examples", "random_groups", "example.dat"))
moldanix.equate(x, y, y_scale)
start = time.perf_counter()
for _ in range(1000):
    moldanix.equate(x, y, y_scale)
print(f"1000 calls of equate: {time.perf_counter() - start:.3f} s")
