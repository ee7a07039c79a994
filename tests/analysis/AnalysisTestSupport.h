// Helpers for the analysis-run tests: the shared test support and a
// reference moments routine.
#pragma once

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix::analysis_test {

using moldanix::testing::CaptureFile;
using moldanix::testing::Fmt;
using moldanix::testing::ReadFile;
using moldanix::testing::ScopedChdir;
using moldanix::testing::TempDir;

// Mean, standard deviation, skewness, kurtosis (entries 1..4) of score[i]
// weighted by prop[i], i < n, by the two-pass route: the mean first, then the
// central moments by repeated multiplication. A different computation from
// the program's (raw second moment, powers), so agreement is a real check.
inline std::array<double, 5> RefMoments(const std::vector<double>& score,
                                        const std::vector<double>& prop, int n) {
    double mean = 0.0;
    for (int i = 0; i < n; ++i) mean += score[static_cast<std::size_t>(i)] * prop[static_cast<std::size_t>(i)];
    double c2 = 0.0, c3 = 0.0, c4 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = score[static_cast<std::size_t>(i)] - mean;
        const double w = prop[static_cast<std::size_t>(i)];
        c2 += d * d * w;
        c3 += d * d * d * w;
        c4 += d * d * d * d * w;
    }
    const double sd = std::sqrt(c2);
    return {0.0, mean, sd, c3 / (sd * sd * sd), c4 / (c2 * c2)};
}

}  // namespace moldanix::analysis_test
