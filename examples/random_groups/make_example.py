#!/usr/bin/env python3
"""Regenerates the bundled example data set (example.dat) deterministically.

Both forms are 40-item tests. Each form's expected score distribution is a
four-parameter beta compound binomial model: true proportion-correct scores
follow a beta(alpha, beta) distribution stretched to [lower, upper], and the
number-correct score is binomial(40, tau) given the true score. The
probabilities are computed by composite Simpson integration over tau, turned
into whole frequencies for the stated sample sizes by largest remainders, and
then given a few roughnesses that real data have (a zero frequency at the top
score of Form X, a dip and a spike). The Form Y raw-to-scale table is a
smooth, nonlinear S-curve from 1 to 36.

Usage: python3 make_example.py > example.dat
"""
import math

ITEMS = 40
FORMS = {
    # name: (examinees, alpha, beta, lower, upper)
    "X": (4300, 2.2, 2.8, 0.08, 0.95),
    "Y": (4150, 2.6, 2.4, 0.10, 0.97),
}


def beta_pdf(t, a, b):
    if t <= 0.0 or t >= 1.0:
        return 0.0
    logc = math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b)
    return math.exp(logc + (a - 1) * math.log(t) + (b - 1) * math.log(1 - t))


def compound_binomial(n, a, b, lo, up, steps=4000):
    """P(score = x), x = 0..n, by Simpson's rule over the beta variable."""
    probs = [0.0] * (n + 1)
    h = 1.0 / steps
    for k in range(steps + 1):
        t = k * h
        w = 1 if k in (0, steps) else (4 if k % 2 else 2)
        dens = beta_pdf(t, a, b)
        if dens == 0.0:
            continue
        tau = lo + (up - lo) * t
        for x in range(n + 1):
            probs[x] += w * dens * math.comb(n, x) * tau**x * (1 - tau) ** (n - x)
    total = sum(probs)
    return [p / total for p in probs]


def whole_frequencies(probs, total):
    raw = [p * total for p in probs]
    freq = [math.floor(r) for r in raw]
    order = sorted(range(len(raw)), key=lambda i: (raw[i] - freq[i], -i), reverse=True)
    for i in order[: total - sum(freq)]:
        freq[i] += 1
    return freq


def scale_score(y):
    t = y / ITEMS
    return 1.0 + 35.0 * (0.55 * (3 * t * t - 2 * t ** 3) + 0.45 * t)


def main():
    fx = whole_frequencies(compound_binomial(ITEMS, *FORMS["X"][1:]), FORMS["X"][0])
    fy = whole_frequencies(compound_binomial(ITEMS, *FORMS["Y"][1:]), FORMS["Y"][0])
    # Roughnesses: nobody at the top of Form X, a dip and a spike.
    fx[ITEMS - 1] += fx[ITEMS]
    fx[ITEMS] = 0
    fx[12], fx[13] = fx[12] - 9, fx[13] + 9
    fy[25], fy[26] = fy[25] + 14, fy[26] - 14
    for score in range(ITEMS + 1):
        print(f"{fx[score]:6d} {fy[score]:6d} {scale_score(score):9.4f}")


if __name__ == "__main__":
    main()
