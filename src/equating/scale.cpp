#include "equating/scale.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "equating/equate.h"

namespace moldanix {

EquateStatus EquatedScale(int ntot1, int ntot2, std::span<const double> scaleprop, int truncate,
                          std::span<const double> requate, std::span<const double> scaleold,
                          std::span<double> scalenew, std::span<double> rscalenew) {
    // ntot1 indexes all three arrays, so the shortest one decides.
    const std::size_t limit = std::min({requate.size(), scalenew.size(), rscalenew.size()});
    const bool fits = scaleprop.size() >= 3 &&
                      !(ntot1 > 0 && static_cast<std::size_t>(ntot1) > limit) &&
                      !(ntot2 > 0 && static_cast<std::size_t>(ntot2) > scaleold.size());
    // Stops a build with assertions on; with NDEBUG the status below reports the same condition.
    assert(fits && "EquatedScale: a count larger than its array");
    if (!fits) return EquateStatus::kInvalidArguments;
    const double smin = scaleprop[0];
    const double smax = scaleprop[1];
    const double sinc = scaleprop[2];

    // The table's raw scores are 0..ntot2-1; the top one is formed in double so
    // that no count can overflow.
    const double maxraw = static_cast<double>(ntot2) - 1.0;
    RawToScaleConversion(ntot1, ntot2, requate, scaleold, 0.0, maxraw, 1.0, scalenew);

    // A negative count cast directly would become a huge size.
    const std::size_t n = ntot1 > 0 ? static_cast<std::size_t>(ntot1) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        rscalenew[i] = (truncate == 0) ? RoundToScale(scalenew[i], smin, smax, sinc)
                                       : TruncateToScale(scalenew[i], smin, smax, sinc);
    }
    return EquateStatus::kOk;
}

namespace {

// True when v is written exactly with `decimals` decimals: v * 10^decimals
// lies within 8 units in the last place of v of a whole number.
bool ExactWith(double v, int decimals) {
    if (!std::isfinite(v)) return true;
    const double scaled = v * std::pow(10.0, decimals);
    const double slack = 8.0 * std::pow(10.0, decimals) * std::fabs(v) * 0x1p-52;
    return std::fabs(scaled - std::nearbyint(scaled)) <= slack;
}

}  // namespace

int DecimalsOf(double v) {
    for (int d = 0; d < kMaxScaleDecimals; ++d) {
        if (ExactWith(v, d)) return d;
    }
    return kMaxScaleDecimals;
}

int ScaleDecimals(double smin, double smax, double sinc) {
    if (!std::isfinite(sinc) || sinc == std::trunc(sinc)) return 0;
    for (int d = 1; d < kMaxScaleDecimals; ++d) {
        if (ExactWith(sinc, d) && ExactWith(smin, d) && ExactWith(smax, d)) return d;
    }
    return kMaxScaleDecimals;
}

}  // namespace moldanix
