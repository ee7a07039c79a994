// Linear (and mean) equating.
#pragma once

#include <cstdint>
#include <span>

#include "equating/EquateStatus.h"

namespace moldanix {

// Form Y equivalents intercept + slope * i of Form X scores 0..ntot1-1, from
// the means and standard deviations of the proportions prop1 and prop2.
// fmean != 0 selects mean equating (slope 1). A Form X standard deviation of
// 0 gives the honest infinity or NaN; ntot1 <= 0 writes nothing. A count
// larger than an array it indexes (ntot1 beyond prop1 or fequate, ntot2
// beyond prop2) is kInvalidArguments, with nothing written.
[[nodiscard]] EquateStatus LinearEquate(int ntot1, int ntot2, std::span<const double> prop1,
                                        std::span<const double> prop2, int16_t fmean,
                                        std::span<double> fequate);

}  // namespace moldanix
