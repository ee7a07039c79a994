#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "presmoothing/beta4/GaussJacobi.h"

namespace moldanix {
namespace {

double Weight(const BetaGaussRule& r, std::size_t j) { return std::ldexp(r.weight[j], r.wexp[j]); }

TEST(BetaGaussRule, IntegratesEveryPowerUpToTheDegreeExactly) {
    // E[t^k] = prod_{i<k} (a + i) / (a + b + i) and E[(1-t)^k] likewise with
    // b: the high powers weigh the nodes nearest each end, so they check
    // that t and 1 - t are both held to full relative accuracy.
    struct Case {
        std::size_t m;
        double a, b;
    };
    for (const Case c : {Case{1, 2.0, 3.0}, Case{3, 0.5, 0.5}, Case{20, 2.5, 3.5}, Case{101, 0.05, 0.3},
                         Case{150, 300.0, 2.0}, Case{251, 1.0, 1.0}, Case{300, 40.0, 700.0}}) {
        BetaGaussRule r;
        ASSERT_TRUE(MakeBetaGaussRule(c.m, c.a, c.b, r)) << c.m;
        ASSERT_EQ(r.t.size(), c.m);
        for (std::size_t j = 0; j < c.m; ++j) {
            ASSERT_GT(r.t[j], 0.0);
            ASSERT_GT(r.tc[j], 0.0);
            EXPECT_NEAR(r.t[j] + r.tc[j], 1.0, 2e-16);
            if (j > 0) {
                ASSERT_LT(r.t[j - 1], r.t[j]) << j;
            }
        }
        double left = 1.0;   // E[t^k]
        double right = 1.0;  // E[(1-t)^k]
        for (std::size_t k = 0; k < 2 * c.m; ++k) {
            double sl = 0.0, sr = 0.0;
            for (std::size_t j = 0; j < c.m; ++j) {
                sl += Weight(r, j) * std::pow(r.t[j], static_cast<double>(k));
                sr += Weight(r, j) * std::pow(r.tc[j], static_cast<double>(k));
            }
            if (left > 1e-290) {
                EXPECT_NEAR(sl, left, 1e-12 * left) << "m " << c.m << " a " << c.a << " t^" << k;
            }
            if (right > 1e-290) {
                EXPECT_NEAR(sr, right, 1e-12 * right) << "m " << c.m << " b " << c.b << " (1-t)^" << k;
            }
            const double dk = static_cast<double>(k);
            left *= (c.a + dk) / (c.a + c.b + dk);
            right *= (c.b + dk) / (c.a + c.b + dk);
        }
    }
}

TEST(BetaGaussRule, WeightsBelowTheSmallestDoubleAreKept) {
    // Far-out nodes of a long rule at a large shape: weights like 1e-400 are
    // carried as mantissa and exponent.
    BetaGaussRule r;
    ASSERT_TRUE(MakeBetaGaussRule(400, 400.0, 1.0, r));
    EXPECT_LT(r.wexp.front(), -1100);
    double total = 0.0;
    for (std::size_t j = 0; j < r.t.size(); ++j) {
        ASSERT_GE(r.weight[j], 0.5);
        ASSERT_LT(r.weight[j], 1.0);
        total += Weight(r, j);
    }
    EXPECT_NEAR(total, 1.0, 1e-15);
}

TEST(BetaGaussRule, RefusesArgumentsOutsideItsRange) {
    BetaGaussRule r;
    EXPECT_FALSE(MakeBetaGaussRule(0, 2.0, 3.0, r));
    EXPECT_FALSE(MakeBetaGaussRule(5, 0.0, 3.0, r));
    EXPECT_FALSE(MakeBetaGaussRule(5, 2.0, -1.0, r));
    EXPECT_FALSE(MakeBetaGaussRule(5, NAN, 3.0, r));
    EXPECT_FALSE(MakeBetaGaussRule(5, 2.0, INFINITY, r));
}

}  // namespace
}  // namespace moldanix
