// Mean, standard deviation, skewness and kurtosis of a weighted score vector.
#pragma once

#include <span>

namespace moldanix {

// moment[1..num_moment] = mean, standard deviation (population form),
// skewness, kurtosis (not reduced by 3) of score[i] weighted by prop[i] for
// i < length. The weights are not normalised; entry 0 is not written. A
// one-point distribution gives the honest 0/0 NaN; moment[2] is always
// written. A caller's bug - length beyond score or prop, or moment too short
// for what is written - stops at an assertion in a debug build and gives NaN
// moments (as many as moment holds) otherwise, never moments of a cut vector.
void GetMoments(double length, std::span<const double> score, std::span<const double> prop,
                int num_moment, std::span<double> moment);

}  // namespace moldanix
