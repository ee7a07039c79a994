// Unsmoothed equipercentile equating of two score distributions.
#pragma once

#include <span>

#include "equating/EquateStatus.h"

namespace moldanix {

// The weight of the uniform distribution mixed into a distribution that is
// flat above its lowest score (1e-06). It gives every score point a positive
// width, so the percentile-rank inverse is defined everywhere, while moving
// no equivalent of a real sample by more than about 1e-06 of a score point.
inline constexpr double kUniformMix = 1e-06;

// Form Y equivalents of Form X raw scores 0..ntot1-1 by the percentile-rank
// inverse with the upper real limit rule. prop1/prop2 hold ntot1/ntot2
// non-negative weights (any total; they are normalised internally and never
// modified). A distribution flat above its lowest score is first mixed with
// kUniformMix of the uniform distribution. With ntot1 <= 0 fequate is left
// untouched; with ntot2 <= 0 every equivalent is NaN. kInvalidArguments when
// ntot1 exceeds prop1 or fequate, or ntot2 exceeds prop2; kNoMemory when the
// work buffer cannot be had. fequate is untouched on either.
[[nodiscard]] EquateStatus RawEquate(int ntot1, int ntot2, std::span<const double> prop1,
                                     std::span<const double> prop2, std::span<double> fequate);

}  // namespace moldanix
