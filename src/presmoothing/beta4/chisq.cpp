/*
 * Compares raw with fitted counts by a likelihood-ratio and a Pearson statistic, both summed over
 * the categories that n and the two spans have in common.
 */
#include "presmoothing/beta4/chisq.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace moldanix {

namespace {

std::size_t Count(long n, std::span<const double> a, std::span<const double> b) {
    if (n <= 0) return 0;
    return std::min({static_cast<std::size_t>(n), a.size(), b.size()});
}

}  // namespace

double LRChiSqr(long n, std::span<const double> rawc, std::span<const double> fitc, long& ncat) {
    const std::size_t m = Count(n, rawc, fitc);
    double sum = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        if (rawc[i] > 0.0 && fitc[i] > 0.0) sum += rawc[i] * std::log(rawc[i] / fitc[i]);
    }
    ncat = n;
    return 2.0 * sum;
}

double PChiSqr(long n, double minexpcount, std::span<const double> rawc,
               std::span<const double> fitc, long& ncat) {
    const std::size_t m = Count(n, rawc, fitc);
    double chi = 0.0;
    long terms = 0;
    double poolObs = 0.0;
    double poolExp = 0.0;
    bool pooled = false;
    for (std::size_t i = 0; i < m; ++i) {
        if (fitc[i] > minexpcount) {
            const double dev = rawc[i] - fitc[i];
            chi += dev * dev / fitc[i];
            ++terms;
        } else {
            // With minexpcount 5, raw {12, 2, 4} and fit {10, 3, 1}, the first category adds 0.4
            // and the pool of 6 against 4 adds 1, so chi is 1.4 with 2 terms.
            poolObs += rawc[i];
            poolExp += fitc[i];
            pooled = true;
        }
    }
    if (pooled) {
        const double dev = poolObs - poolExp;
        chi += dev * dev / poolExp;
        ++terms;
    }
    ncat = terms;
    return chi;
}

}  // namespace moldanix
