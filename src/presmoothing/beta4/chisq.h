// Chi-square fit statistics of expected against observed frequencies.
#pragma once

#include <span>

namespace moldanix {

// 2 * sum of rawc * ln(rawc / fitc) over the categories (i < n) where both are
// positive; ncat = n, every category counted.
double LRChiSqr(long n, std::span<const double> rawc, std::span<const double> fitc, long& ncat);

// Pearson chi-square: categories with fitc > minexpcount add
// (rawc - fitc)^2 / fitc; the others are pooled into one more term (with a
// zero pooled expected frequency: infinite for a positive pooled observed,
// not a number when nothing was observed either). ncat = the number of terms.
double PChiSqr(long n, double minexpcount, std::span<const double> rawc,
               std::span<const double> fitc, long& ncat);

}  // namespace moldanix
