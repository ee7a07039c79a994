// Raw-to-scale conversion of equated raw scores.
#pragma once

#include <span>

#include "equating/EquateStatus.h"

namespace moldanix {

// scaleprop = {minimum, maximum, increment}. Converts requate[0..ntot1-1]
// through the Form Y table scaleold[0..ntot2-1] (raw scores 0..ntot2-1) into
// scalenew, then rounds (truncate == 0) or truncates each to the scale into
// rscalenew. kInvalidArguments, with nothing written, when scaleprop has
// fewer than three entries or a count is larger than an array it indexes.
[[nodiscard]] EquateStatus EquatedScale(int ntot1, int ntot2, std::span<const double> scaleprop,
                                        int truncate, std::span<const double> requate,
                                        std::span<const double> scaleold,
                                        std::span<double> scalenew, std::span<double> rscalenew);

}  // namespace moldanix
