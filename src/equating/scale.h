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

// The decimals a rounded scale score is printed with: 0 for a whole-number
// increment (the scores are printed as whole numbers); otherwise the fewest,
// from 1 to kMaxScaleDecimals, that write the increment, the minimum and the
// maximum exactly (0.5: 1; 0.25: 2; 0.1: 1), and kMaxScaleDecimals for an
// increment no decimal fraction writes exactly (1/3). The minimum and maximum
// count because a rounded score held to the range is one of them. A value
// counts as written exactly with d decimals when it lies within a few units
// in the last place of a multiple of 10^-d.
inline constexpr int kMaxScaleDecimals = 6;
int ScaleDecimals(double smin, double smax, double sinc);

// The fewest decimals, 0 to kMaxScaleDecimals, that write v exactly in the
// same sense (kMaxScaleDecimals when none does; 0 for a value that is not
// finite).
int DecimalsOf(double v);

}  // namespace moldanix
