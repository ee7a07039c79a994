/*
 * Computes the moments of weighted scores in two stages: the mean and standard deviation from raw
 * sums, then the higher ones from powers of the deviations about that mean.
 */
#include "numeric/GetMoments.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

namespace moldanix {

namespace {
// base^k for a small whole k, the sign of a negative base kept.
double IntPow(double base, int k) {
    double r = base;
    for (int i = 1; i < k; ++i) r *= base;
    return k == 0 ? 1.0 : r;
}
}  // namespace

void GetMoments(double length, std::span<const double> score, std::span<const double> prop,
                int num_moment, std::span<double> moment) {
    const double limit = static_cast<double>(std::min(score.size(), prop.size()));
    // Entries 1 and 2 are written even when fewer moments are asked for, so the array needs at
    // least three places. The negated comparison lets a NaN length through, for which the loops do
    // not run.
    const bool fits = !(length > limit) &&
                      moment.size() > static_cast<std::size_t>(std::max(num_moment, 2));
    assert(fits && "GetMoments: a length or count beyond its arrays");
    if (!fits) {
        const std::size_t last = static_cast<std::size_t>(std::max(num_moment, 2));
        for (std::size_t k = 1; k < moment.size() && k <= last; ++k) {
            moment[k] = std::numeric_limits<double>::quiet_NaN();
        }
        return;
    }
    double ex = 0.0;
    double ex2 = 0.0;
    for (std::size_t i = 0; static_cast<double>(i) < length; ++i) {
        ex += score[i] * prop[i];
        ex2 += score[i] * score[i] * prop[i];
    }
    const double sd = std::sqrt(ex2 - ex * ex);
    moment[1] = ex;
    moment[2] = sd;
    if (num_moment <= 2) return;
    for (int k = 3; k <= num_moment; ++k) {
        double sum = 0.0;
        for (std::size_t i = 0; static_cast<double>(i) < length; ++i) {
            // Scores 0 and 1 weighted 0.5 each have mean 0.5 and sd 0.5, so the kurtosis is 0.0625
            // / 0.0625 = 1.
            sum += IntPow(score[i] - ex, k) * prop[i];
        }
        moment[static_cast<std::size_t>(k)] = sum / IntPow(sd, k);
    }
}

}  // namespace moldanix
