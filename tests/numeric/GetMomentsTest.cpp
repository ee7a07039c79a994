#include "numeric/GetMoments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/Precondition.h"

namespace moldanix {
namespace {

// Sums of a few exact binary fractions: only rounding in the square root.
constexpr double kTol = 1e-12;

TEST(GetMoments, SymmetricThreePointDistribution) {
    // 0, 1, 2 with weights 1/4, 1/2, 1/4: mean 1, variance 1/2, no skew,
    // fourth central moment 1/2 so kurtosis 0.5 / 0.25 = 2.
    const std::vector<double> score = {0, 1, 2};
    const std::vector<double> prop = {0.25, 0.5, 0.25};
    std::vector<double> m(5, -99.0);
    GetMoments(3, score, prop, 4, m);
    EXPECT_EQ(m[0], -99.0) << "entry 0 is not written";
    EXPECT_NEAR(m[1], 1.0, kTol);
    EXPECT_NEAR(m[2], std::sqrt(0.5), kTol);
    EXPECT_NEAR(m[3], 0.0, kTol);
    EXPECT_NEAR(m[4], 2.0, kTol);
}

TEST(GetMoments, SkewedDistributionAndLengthBound) {
    // 0..3 with weights .1 .2 .3 .4: mean 2, variance 1, third central
    // moment -0.6, fourth 2.2. The fifth point lies past `length` and must
    // not count although it carries weight.
    const std::vector<double> score = {0, 1, 2, 3, 100};
    const std::vector<double> prop = {0.1, 0.2, 0.3, 0.4, 5.0};
    std::vector<double> m(5, 0.0);
    GetMoments(4, score, prop, 4, m);
    EXPECT_NEAR(m[1], 2.0, kTol);
    EXPECT_NEAR(m[2], 1.0, kTol);
    EXPECT_NEAR(m[3], -0.6, kTol);
    EXPECT_NEAR(m[4], 2.2, kTol);
}

TEST(GetMoments, TwoMomentsLeaveSkewAndKurtosisAlone) {
    const std::vector<double> score = {0, 1, 2};
    const std::vector<double> prop = {0.25, 0.5, 0.25};
    std::vector<double> m = {7.0, 7.0, 7.0, 123.0, 456.0};
    GetMoments(3, score, prop, 2, m);
    EXPECT_NEAR(m[1], 1.0, kTol);
    EXPECT_NEAR(m[2], std::sqrt(0.5), kTol);
    EXPECT_EQ(m[3], 123.0);
    EXPECT_EQ(m[4], 456.0);
}

TEST(GetMoments, OnePointDistributionHasNoShape) {
    const std::vector<double> score = {0, 1, 2, 3};
    const std::vector<double> prop = {0, 0, 1, 0};
    std::vector<double> m(5, 0.0);
    GetMoments(4, score, prop, 4, m);
    EXPECT_EQ(m[1], 2.0);
    EXPECT_EQ(m[2], 0.0);
    EXPECT_TRUE(std::isnan(m[3]));
    EXPECT_TRUE(std::isnan(m[4]));
}

// A length beyond the arrays is a caller's bug: no moments of a shorter
// vector come back.
TEST(GetMomentsDeathTest, LengthBeyondTheArraysGivesNoMoments) {
    const std::vector<double> score = {0, 1, 2};
    const std::vector<double> prop = {0.25, 0.5, 0.25, 0.0};
    std::vector<double> m(5, 7.0);
#ifdef NDEBUG
    GetMoments(4, score, prop, 4, m);
    EXPECT_EQ(m[0], 7.0);
    for (std::size_t k = 1; k <= 4; ++k) EXPECT_TRUE(std::isnan(m[k])) << k;
    std::vector<double> two(3, 7.0);
    GetMoments(3, score, prop, 4, two);  // moment[3], moment[4] have no room
    EXPECT_TRUE(std::isnan(two[1]));
    EXPECT_TRUE(std::isnan(two[2]));
#else
    EXPECT_DEATH(GetMoments(4, score, prop, 4, m), "Assertion");
#endif
}

}  // namespace
}  // namespace moldanix
