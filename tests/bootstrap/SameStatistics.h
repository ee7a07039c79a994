// What the bootstrap worker tests share: a small run with every kind of
// column, and the bit-for-bit comparison of two runs' statistics.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "bootstrap/BootstrapFixture.h"
#include "run/RunSetup.h"

namespace moldanix::testing {

// Two S values, degrees 1 and 2 and the pairs (1,2) and (2,1) on 16-item forms.
inline RunData SmallWorkerRun() {
    RunOptions opt;
    opt.s = {0.1, 0.5};
    opt.newpara = {1, 2};
    opt.oldpara = {2, 1};
    return MakeRun(BetaBinomialCounts(16, 3.0, 2.0, 600), BetaBinomialCounts(16, 2.5, 2.5, 500), opt);
}

// Bit for bit, so that NaN equals NaN.
inline bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

inline void ExpectSameStatistics(const BootstrapResults& a, const BootstrapResults& b) {
    ASSERT_EQ(a.columns.size(), b.columns.size());
    ASSERT_FALSE(a.columns.empty());
    for (std::size_t c = 0; c < a.columns.size(); ++c) {
        EXPECT_TRUE(SameBits(a.columns[c].se_raw, b.columns[c].se_raw)) << c;
        EXPECT_TRUE(SameBits(a.columns[c].bias_raw, b.columns[c].bias_raw)) << c;
        EXPECT_TRUE(SameBits(a.columns[c].se_scale_unrounded, b.columns[c].se_scale_unrounded)) << c;
        EXPECT_TRUE(SameBits(a.columns[c].se_scale_rounded, b.columns[c].se_scale_rounded)) << c;
    }
}

}  // namespace moldanix::testing
