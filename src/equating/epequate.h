// Unsmoothed equipercentile equating of two score distributions.
#pragma once

#include <span>

namespace moldanix {

// Form Y equivalents of Form X raw scores 0..ntot1-1 by the percentile-rank
// inverse with the upper real limit rule. prop1/prop2 hold ntot1/ntot2
// non-negative weights (any total; they are normalised internally and never
// modified). A distribution flat above its lowest score is first mixed with
// 1e-06 of the uniform distribution. Returns 1 on success, 0 when the work
// buffer cannot be had (fequate untouched). With ntot1 <= 0 fequate is left
// untouched; with ntot2 <= 0 every equivalent is NaN. A count larger than the
// arrays it indexes is reduced to their length.
int RawEquate(int ntot1, int ntot2, std::span<const double> prop1,
              std::span<const double> prop2, std::span<double> fequate);

}  // namespace moldanix
