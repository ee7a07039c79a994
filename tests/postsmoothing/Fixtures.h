// Score distributions and reference computations shared by the postsmoothing
// tests. Everything here is computed from definitions, independently of the
// routines under test.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace moldanix::testing_fixtures {

using Vec = std::vector<double>;

// Frequencies of a beta-binomial score distribution on 0..items for a group
// of n examinees, rounded to whole examinees (so thin tails become zeros);
// floor adds that many examinees at every score.
inline Vec betaBinomialCounts(int items, double alpha, double beta, double n, double floor = 0.0) {
    Vec f(static_cast<std::size_t>(items) + 1);
    for (int k = 0; k <= items; ++k) {
        const double logp = std::lgamma(items + 1.0) - std::lgamma(k + 1.0) -
                            std::lgamma(items - k + 1.0) + std::lgamma(k + alpha) +
                            std::lgamma(items - k + beta) - std::lgamma(items + alpha + beta) +
                            std::lgamma(alpha + beta) - std::lgamma(alpha) - std::lgamma(beta);
        f[static_cast<std::size_t>(k)] = std::round(n * std::exp(logp)) + floor;
    }
    return f;
}

inline double total(const Vec& f) {
    double t = 0.0;
    for (double v : f) t += v;
    return t;
}

inline Vec proportions(const Vec& f) {
    const double t = total(f);
    Vec p(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) p[i] = f[i] / t;
    return p;
}

// The continuized distribution function of a frequency distribution: each
// score j spreads its mass uniformly over [j - 0.5, j + 0.5].
inline double continuizedCdf(const Vec& f, double x) {
    const double t = total(f);
    double below = 0.0;
    for (std::size_t j = 0; j < f.size(); ++j) {
        const double lo = static_cast<double>(j) - 0.5;
        if (x <= lo) break;
        const double covered = x >= lo + 1.0 ? 1.0 : x - lo;
        below += covered * f[j] / t;
    }
    return below;
}

// The equipercentile equivalent of score i of the source distribution on the
// target scale: where the target's continuized distribution function reaches
// the source percentile rank, found by bisection.
inline double equipercentileByBisection(const Vec& source, const Vec& target, int i) {
    const double rank = continuizedCdf(source, i);
    double lo = -0.5;
    double hi = static_cast<double>(target.size()) - 0.5;
    for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (continuizedCdf(target, mid) < rank) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

// Lord's variance of an equipercentile equivalent for independent
// groups, with P the percentile rank, g the relative frequency of the target
// score and L the cumulative proportion below it.
inline double lordVariance(double P, double g, double L, double nX, double nY) {
    return (P * (1.0 - P) * (1.0 / nX + 1.0 / nY) - (L + g - P) * (P - L) / (nY * g)) / (g * g);
}

}  // namespace moldanix::testing_fixtures
