// Score distributions for the kernel equating tests: the published
// 20-item equivalent-groups example of kernel equating, and
// beta-binomial forms of different lengths.
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "equating/kernel/Kernel.h"

namespace moldanix::testing {

inline const std::vector<double> kBookX{1,   3,   8,   25,  30,  64,  67,  95,  116, 124, 156,
                                        147, 120, 129, 110, 86,  66,  51,  29,  15,  11};
inline const std::vector<double> kBookY{0,   4,   11,  16,  18,  34,  63,  89,  87,  129, 124,
                                        154, 125, 131, 109, 98,  89,  66,  54,  37,  17};

inline double Total(std::span<const double> counts) {
    double s = 0.0;
    for (double c : counts) s += c;
    return s;
}

inline std::vector<double> Proportions(std::span<const double> counts) {
    const double n = Total(counts);
    std::vector<double> p(counts.begin(), counts.end());
    for (double& v : p) v /= n;
    return p;
}

// Observed proportions of a beta-binomial(items, alpha, beta) form given to n
// examinees, with the counts rounded to whole numbers.
inline std::vector<double> BetaBinomialForm(int items, double alpha, double beta, double n) {
    std::vector<double> counts(static_cast<std::size_t>(items) + 1);
    const double lb = std::lgamma(alpha) + std::lgamma(beta) - std::lgamma(alpha + beta);
    for (int j = 0; j <= items; ++j) {
        const double lc = std::lgamma(items + 1.0) - std::lgamma(j + 1.0) - std::lgamma(items - j + 1.0);
        const double lp = lc + std::lgamma(j + alpha) + std::lgamma(items - j + beta) -
                          std::lgamma(items + alpha + beta) - lb;
        counts[static_cast<std::size_t>(j)] = std::round(n * std::exp(lp));
    }
    return Proportions(counts);
}

// A pair of forms with their degrees, as KernelEquate takes them.
struct FormPair {
    const char* name;
    std::vector<double> px, py;
    double nx, ny;
    int dx, dy;
    KernelForm X() const { return {px, nx, dx}; }
    KernelForm Y() const { return {py, ny, dy}; }
};

inline FormPair BookPair(int dx, int dy) {
    return {"book", Proportions(kBookX), Proportions(kBookY), Total(kBookX), Total(kBookY), dx, dy};
}

// Form X with 31 score points, Form Y with 41.
inline FormPair UnequalPair(int dx, int dy) {
    return {"31/41", BetaBinomialForm(30, 4.0, 3.0, 2000.0), BetaBinomialForm(40, 5.0, 3.5, 1800.0),
            2000.0, 1800.0, dx, dy};
}

inline double Mean(std::span<const double> p) {
    double m = 0.0;
    for (std::size_t j = 0; j < p.size(); ++j) m += static_cast<double>(j) * p[j];
    return m;
}

// Central moment of order k.
inline double Central(std::span<const double> p, int k) {
    const double m = Mean(p);
    double s = 0.0;
    for (std::size_t j = 0; j < p.size(); ++j) s += std::pow(static_cast<double>(j) - m, k) * p[j];
    return s;
}

}  // namespace moldanix::testing
