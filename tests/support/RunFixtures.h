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

using moldanix::testing::RefMoments;

// Two forms on which the log-linear fit of degree 10 to Form X breaks down:
// Form X has its lower eleven score points empty (of 26), and the
// iterations drive them down until a fitted count overflows; Form Y is
// bell-shaped on the same 26 points.
struct BreakdownForms {
    std::vector<double> x, y;
};
inline BreakdownForms FormsWhoseDegree10FitBreaksDown() {
    BreakdownForms f;
    f.x.assign(11, 0.0);
    for (double v : {1, 1, 1, 2, 3, 3, 4, 4, 6, 8, 11, 17, 27, 43, 69}) f.x.push_back(v);
    for (int i = 0; i < 26; ++i) f.y.push_back(std::round(80 * std::exp(-0.02 * (i - 14) * (i - 14))));
    return f;
}

}  // namespace moldanix::analysis_test
