// The first four moments of a distribution over the scores 0, 1, 2, ...
#pragma once

#include <span>

namespace moldanix {

// Mean, standard deviation, skewness and kurtosis (not reduced by 3), every
// one dividing by the total weight (the population form, not N - 1).
struct ScoreMoments {
    double mean = 0.0;
    double sd = 0.0;
    double skewness = 0.0;
    double kurtosis = 0.0;
    double variance() const { return sd * sd; }
};

// The moments of the scores 0..weights.size()-1 weighted by `weights` (any
// non-negative total; normalised here), by two passes about the mean. A
// total of 0 gives NaN for all four; a one-point distribution has sd 0 and
// NaN skewness and kurtosis.
ScoreMoments MomentsOfScores(std::span<const double> weights);

}  // namespace moldanix
