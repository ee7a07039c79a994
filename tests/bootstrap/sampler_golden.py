#!/usr/bin/env python3
"""Reference draws of the bootstrap's random streams and samplers.

An implementation independent of the program's sources, written from the
documented algorithms:
  - std::mt19937_64 from its definition (Matsumoto and Nishimura's 64-bit
    Mersenne Twister with the C++ standard's parameters and seeding);
  - the replication seed: the (r+1)-th output of SplitMix64 started at the
    run seed's unsigned 32-bit pattern;
  - the uniform: the top 53 bits of one output times 2^-53;
  - the binomial: inversion (sequential search from 0) when
    n * min(p, 1-p) < 10, otherwise BTRD (transformed rejection with decomposition), both on
    min(p, 1-p) and reflected when p > 1/2;
  - the multinomial: sequential conditional binomials, category i drawn
    with probability w_i / (w_i + ... + w_last), the tail sums added from the
    top, the last category with weight taking what is left.

Python's floats are IEEE doubles and its math module calls the platform's C
library, so each step rounds as the C++ code does. The script checks itself
against published values (the C++ standard's 10000th output of a default
seeded mt19937_64, the first outputs of SplitMix64 from 0, the Stirling
correction table against log-gamma) and prints the tables that
SamplerTest.cpp pins:

    python3 tests/bootstrap/sampler_golden.py
"""

import math
from decimal import Decimal, getcontext

MASK = (1 << 64) - 1


class MT19937_64:
    N, M = 312, 156
    A = 0xB5026F5AA96619E9
    UPPER, LOWER = 0xFFFFFFFF80000000, 0x7FFFFFFF

    def __init__(self, seed):
        self.x = [0] * self.N
        self.x[0] = seed & MASK
        for i in range(1, self.N):
            prev = self.x[i - 1]
            self.x[i] = (6364136223846793005 * (prev ^ (prev >> 62)) + i) & MASK
        self.i = self.N

    def _twist(self):
        x = self.x
        for k in range(self.N):
            y = (x[k] & self.UPPER) | (x[(k + 1) % self.N] & self.LOWER)
            x[k] = x[(k + self.M) % self.N] ^ (y >> 1) ^ (self.A if y & 1 else 0)
        self.i = 0

    def __call__(self):
        if self.i >= self.N:
            self._twist()
        y = self.x[self.i]
        self.i += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        y ^= y >> 43
        return y & MASK


GOLDEN = 0x9E3779B97F4A7C15


def splitmix_mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def replication_seed(seed, rep):
    return splitmix_mix(((seed & 0xFFFFFFFF) + (rep + 1) * GOLDEN) & MASK)


def uniform(g):
    return float(g() >> 11) * 2.0 ** -53


# The table of fc(k) = log(k!) - (k + 1/2) log(k + 1) + (k + 1) - log(2 pi) / 2.
FC = [0.08106146679532726, 0.04134069595540929, 0.02767792568499834, 0.02079067210376509,
      0.01664469118982119, 0.01387612882307075, 0.01189670994589177, 0.01041126526197209,
      0.009255462182712733, 0.008330563433362871]


def fc(k):
    if not k >= 0.0:
        return FC[0]
    if k < 10.0:
        return FC[int(k)]
    kp1 = k + 1.0
    r2 = 1.0 / (kp1 * kp1)
    return (1.0 / 12.0 - (1.0 / 360.0 - r2 / 1260.0) * r2) / kp1


INT64_LIMIT = 9223372036854775808.0


def binomial_inversion(n, p, g):
    q = 1.0 - p
    s = p / q
    a = (float(n) + 1.0) * s
    r0 = math.exp(float(n) * math.log1p(-p))
    while True:
        u = uniform(g)
        r = r0
        x = 0
        restart = False
        while u > r:
            u -= r
            x += 1
            if x > n or not r > 0.0:
                restart = True
                break
            r *= a / float(x) - s
        if not restart:
            return x


def binomial_btrd(n, p, g):
    nd = float(n)
    q = 1.0 - p
    m = float(math.floor((nd + 1.0) * p))
    r = p / q
    nr = (nd + 1.0) * r
    npq = nd * p * q
    spq = math.sqrt(npq)
    b = 1.15 + 2.53 * spq
    a = -0.0873 + 0.0248 * b + 0.01 * p
    c = nd * p + 0.5
    alpha = (2.83 + 5.1 / b) * spq
    vr = 0.92 - 4.2 / b
    urvr = 0.86 * vr
    nm = nd - m + 1.0
    h = (m + 0.5) * math.log((m + 1.0) / (r * nm)) + fc(m) + fc(nd - m)
    while True:
        # Step 1: the centre of the hat, accepted at once.
        v = uniform(g)
        if v <= urvr:
            u = v / vr - 0.43
            kd = float(math.floor((2.0 * a / (0.5 - math.fabs(u)) + b) * u + c))
            if 0.0 <= kd <= nd and kd < INT64_LIMIT and int(kd) <= n:
                return int(kd)
            continue
        # Step 2: a point (u, v) under the rest of the hat.
        if v >= vr:
            u = uniform(g) - 0.5
        else:
            u = v / vr - 0.93
            u = math.copysign(0.5, u) - u
            v = uniform(g) * vr
        us = 0.5 - math.fabs(u)
        if not us > 0.0:
            continue
        kd = float(math.floor((2.0 * a / us + b) * u + c))
        if kd < 0.0 or kd > nd or not kd < INT64_LIMIT:
            continue
        k = int(kd)
        if k > n:
            continue
        v = v * alpha / (a / (us * us) + b)
        km = math.fabs(kd - m)
        if km <= 15.0:
            # Step 3.1: f(k) / f(m) by recursion.
            mi = int(m)
            f = 1.0
            if mi < k:
                for i in range(mi + 1, k + 1):
                    f *= nr / float(i) - r
            elif mi > k:
                for i in range(k + 1, mi + 1):
                    v *= nr / float(i) - r
            if v <= f:
                return k
            continue
        # Steps 3.2 to 3.4: squeeze on log v, then the exact test.
        v = math.log(v)
        rho = (km / npq) * (((km / 3.0 + 0.625) * km + 1.0 / 6.0) / npq + 0.5)
        t = -km * km / (2.0 * npq)
        if v < t - rho:
            return k
        if v > t + rho:
            continue
        nk = nd - kd + 1.0
        if v <= (h + (nd + 1.0) * math.log(nm / nk) + (kd + 0.5) * math.log(nk * r / (kd + 1.0))
                 - fc(kd) - fc(nd - kd)):
            return k


def binomial(n, p, g):
    if n <= 0 or not p > 0.0:
        return 0
    if not p < 1.0:
        return n
    flip = p > 0.5
    pp = 1.0 - p if flip else p
    if float(n) * pp < 10.0:
        k = binomial_inversion(n, pp, g)
    else:
        k = binomial_btrd(n, pp, g)
    return n - k if flip else k


def multinomial(n, w, g):
    w = [x if x > 0.0 else 0.0 for x in w]
    tail = [0.0] * (len(w) + 1)
    for i in range(len(w) - 1, -1, -1):
        tail[i] = tail[i + 1] + w[i]
    counts = [0] * len(w)
    left = max(n, 0)
    for i in range(len(w)):
        if left <= 0:
            break
        if not w[i] > 0.0:
            continue
        pc = 1.0 if w[i] >= tail[i] else w[i] / tail[i]
        k = binomial(left, pc, g)
        counts[i] = k
        left -= k
    return counts


def self_check():
    g = MT19937_64(5489)
    for _ in range(9999):
        g()
    assert g() == 9981545732273789042, "mt19937_64: the standard's 10000th output"
    assert [replication_seed(0, r) for r in range(3)] == [
        0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F], "SplitMix64 from 0"
    # The table and the series beyond it against fc(k) in 40-digit decimals.
    getcontext().prec = 40
    two_pi = 2 * Decimal("3.141592653589793238462643383279502884197")
    for k in range(16):
        exact = (Decimal(math.factorial(k)).ln() - (Decimal(k) + Decimal("0.5")) * Decimal(k + 1).ln()
                 + (k + 1) - two_pi.ln() / 2)
        # The series' next term is 1/(1680 (k+1)^7): 3e-11 at k = 10.
        bound = Decimal("1e-17") if k < 10 else Decimal("1e-10")
        assert abs(Decimal(fc(float(k))) - exact) < bound, k


# Binomial cases: (n, p, what the case exercises); case i draws from the
# stream of ReplicationSeed(77, i).
BINOMIAL_CASES = [
    (20, 0.3, "inversion"),
    (30, 0.8, "inversion on the reflected p"),
    (1000, 0.3, "BTRD"),
    (4300, 0.05, "BTRD, small p"),
    (200, 0.93, "BTRD on the reflected p"),
    (1000000, 0.5, "BTRD, most draws beyond the recursion band"),
    (10 ** 12, 0.37, "BTRD, huge n"),
    (10 ** 12, 3e-12, "inversion, huge n"),
]
BINOMIAL_DRAWS = 8

# Multinomial cases: (n, weights, seed, replication); two samples each.
MULTI_WEIGHTS = [1.0, 3.0, 0.0, 7.0, 12.0, 20.0, 15.0, 9.0, 4.0, 0.0, 2.0]
MULTINOMIAL_CASES = [(4300, MULTI_WEIGHTS, 5, 0), (25, MULTI_WEIGHTS, 5, 1)]

# One replication: Form X (11 points) then Form Y (8 points) from one stream.
REPLICATION = (-5, 3, 500, [0.02, 0.05, 0.1, 0.16, 0.2, 0.18, 0.13, 0.08, 0.05, 0.02, 0.01],
               400, [0.05, 0.1, 0.2, 0.25, 0.2, 0.12, 0.06, 0.02])


def cxx_list(values):
    return "{" + ", ".join(str(v) for v in values) + "}"


def main():
    self_check()
    g = MT19937_64(replication_seed(0, 0))
    print("// mt19937_64 seeded with ReplicationSeed(0, 0), first outputs")
    print(cxx_list("0x%016XULL" % g() for _ in range(3)))
    g = MT19937_64(replication_seed(2024, 0))
    print("// UniformDouble from ReplicationSeed(2024, 0)")
    print(cxx_list(float.hex(uniform(g)) for _ in range(3)))
    print("// binomial cases (n, p, first %d draws from ReplicationSeed(77, case))" % BINOMIAL_DRAWS)
    for i, (n, p, what) in enumerate(BINOMIAL_CASES):
        g = MT19937_64(replication_seed(77, i))
        draws = [binomial(n, p, g) for _ in range(BINOMIAL_DRAWS)]
        print("{%d, %r, %s},  // %s" % (n, p, cxx_list(draws), what))
    print("// multinomial cases (two samples each)")
    for n, w, seed, rep in MULTINOMIAL_CASES:
        g = MT19937_64(replication_seed(seed, rep))
        print(n, seed, rep, cxx_list(multinomial(n, w, g)), cxx_list(multinomial(n, w, g)))
    seed, rep, nx, px, ny, py = REPLICATION
    g = MT19937_64(replication_seed(seed, rep))
    print("// replication: Form X then Form Y")
    print(cxx_list(multinomial(nx, px, g)), cxx_list(multinomial(ny, py, g)))


if __name__ == "__main__":
    main()
