/*
 * Takes each weight's index as its score and finds the total and mean first, because the second
 * pass sums powers of the deviation from that mean.
 */
#include "numeric/ScoreMoments.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace moldanix {

ScoreMoments MomentsOfScores(std::span<const double> weights) {
    double total = 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        total += weights[i];
        sum += static_cast<double>(i) * weights[i];
    }
    ScoreMoments m;
    // Written as a negation so that a NaN total also ends here.
    if (!(total > 0.0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        m.mean = m.sd = m.skewness = m.kurtosis = nan;
        return m;
    }
    m.mean = sum / total;
    double m2 = 0.0;
    double m3 = 0.0;
    double m4 = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double d = static_cast<double>(i) - m.mean;
        const double d2 = d * d;
        m2 += d2 * weights[i];
        m3 += d2 * d * weights[i];
        m4 += d2 * d2 * weights[i];
    }
    m2 /= total;
    m3 /= total;
    m4 /= total;
    m.sd = std::sqrt(m2);
    // The cube of the sd is formed as m2 * sd. Weights 1 and 1 give m2 = 0.25, m4 = 0.0625 and a
    // kurtosis of 1.
    m.skewness = m3 / (m2 * m.sd);
    m.kurtosis = m4 / (m2 * m2);
    return m;
}

}  // namespace moldanix
