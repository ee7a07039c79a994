// Synthetic score distributions for the benchmarks.
#pragma once

#include <vector>

namespace moldanix_bench {

// Frequencies of a beta-binomial distribution over n score points with
// shape (a, b), scaled to `total` examinees and rounded to whole numbers.
std::vector<double> BetaBinomialFrequencies(int n, double a, double b, double total);

// A nonlinear raw-to-scale table over n score points from 1 to 36.
std::vector<double> ScaleTable(int n);

}  // namespace moldanix_bench
