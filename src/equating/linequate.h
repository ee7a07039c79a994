// Linear (and mean) equating.
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

// Form Y equivalents intercept + slope * i of Form X scores 0..ntot1-1, from
// the means and standard deviations of the proportions prop1 and prop2.
// fmean != 0 selects mean equating (slope 1). Always returns 1; a Form X
// standard deviation of 0 gives the honest infinity or NaN. A count larger
// than the arrays it indexes is reduced to their length; ntot1 <= 0 writes
// nothing.
int LinearEquate(int ntot1, int ntot2, std::span<const double> prop1,
                 std::span<const double> prop2, int16_t fmean, std::span<double> fequate);

}  // namespace moldanix
