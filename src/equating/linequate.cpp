#include "equating/linequate.h"

#include <cassert>
#include <cmath>
#include <cstddef>

namespace moldanix {

namespace {

// Mean and population standard deviation of the proportions dist[0..nitems]
// over the raw scores 0..nitems.
void CalcMoments(int nitems, std::span<const double> dist, double moments[2]) {
    double mean = 0.0;
    for (int k = 1; k <= nitems; ++k) mean += k * dist[static_cast<std::size_t>(k)];
    double var = 0.0;
    for (int k = 0; k <= nitems; ++k) {
        const double dev = k - mean;
        var += dev * dev * dist[static_cast<std::size_t>(k)];
    }
    moments[0] = mean;
    moments[1] = std::sqrt(var);
}

bool Fits(int n, std::size_t size) { return !(n > 0 && static_cast<std::size_t>(n) > size); }

}  // namespace

EquateStatus LinearEquate(int ntot1, int ntot2, std::span<const double> prop1,
                          std::span<const double> prop2, int16_t fmean, std::span<double> fequate) {
    const bool fits = Fits(ntot1, prop1.size()) && Fits(ntot1, fequate.size()) &&
                      Fits(ntot2, prop2.size());
    assert(fits && "LinearEquate: a count larger than its array");
    if (!fits) return EquateStatus::kInvalidArguments;
    // A count below 1 adds nothing.
    const int n1 = ntot1;
    const int n2 = ntot2;
    double moments1[2] = {0.0, 0.0};
    double moments2[2] = {0.0, 0.0};
    CalcMoments(n1 > 0 ? n1 - 1 : -1, prop1, moments1);
    CalcMoments(n2 > 0 ? n2 - 1 : -1, prop2, moments2);

    // A Form X standard deviation of 0 gives an infinite or NaN slope.
    const double slope = (fmean != 0) ? 1.0 : moments2[1] / moments1[1];
    const double intercept = moments2[0] - slope * moments1[0];

    for (int i = 0; i < ntot1; ++i) fequate[static_cast<std::size_t>(i)] = intercept + slope * i;
    return EquateStatus::kOk;
}

}  // namespace moldanix
