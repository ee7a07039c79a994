// Observed and true-score moments for the beta compound binomial model.
#pragma once

#include <span>

namespace moldanix {

// Population mean, standard deviation, skewness and kurtosis of the
// proportions dist[0..nitems] over the scores 0..nitems (not re-normalised).
// Entries past the end of dist are taken as 0. A zero variance gives
// non-finite skewness and kurtosis.
void CalcMoments(long nitems, std::span<const double> dist, std::span<double, 4> moments);

// True-score moments implied by the observed moments rmoment of an n-item test
// under the binomial error model (k = 0) or Lord's two-term model (k > 0).
// tmoment: mean, sd, skewness, kurtosis of n * tau; nctmoment: E[tau^1..4].
// A moment that cannot be formed (non-positive, or non-finite because n is
// too small for its divisor or an input is not finite) is 0.0, "not
// available", in both vectors; tmoment entries are always finite when the
// observed mean is.
void BetaMoments(long n, double k, std::span<const double, 4> rmoment,
                 std::span<double, 4> tmoment, std::span<double, 4> nctmoment);

}  // namespace moldanix
