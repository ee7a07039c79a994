#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "loglinear/Fixtures.h"
#include "presmoothing/loglinear/orthpoly.h"

namespace moldanix {
namespace {

// Every value is a handful of products and sums of numbers of order 1.
constexpr double kRoundoff = 1e-14;

double Dot(std::span<const double> a, std::span<const double> b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

void ExpectOrthonormal(const OrthPolyTable& t, double tol) {
    for (long p = 0; p <= t.npoly; ++p)
        for (long q = 0; q <= t.npoly; ++q)
            EXPECT_NEAR(Dot(t.row(p), t.row(q)), p == q ? 1.0 : 0.0, tol) << "rows " << p << "," << q;
}

TEST(OrthPoly, FivePointsGiveTheClassicalContrasts) {
    OrthPolyTable t;
    ASSERT_EQ(InitOrthPoly(2, 5, testing::Scores(5), t), 0);
    const double linear[] = {-2, -1, 0, 1, 2};
    const double quadratic[] = {2, -1, -2, -1, 2};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(t.row(0)[i], 1.0 / std::sqrt(5.0), kRoundoff);
        EXPECT_NEAR(t.row(1)[i], linear[i] / std::sqrt(10.0), kRoundoff);
        EXPECT_NEAR(t.row(2)[i], quadratic[i] / std::sqrt(14.0), kRoundoff);
    }
    ReleaseOrthPoly(2, t);
    EXPECT_TRUE(t.empty());
}

TEST(OrthPoly, UnequalSpacingStaysOrthonormalWithCentredFirstRow) {
    const std::vector<double> x = {0, 1, 3, 7};
    OrthPolyTable t;
    ASSERT_EQ(InitOrthPoly(3, 4, x, t), 0);
    ExpectOrthonormal(t, kRoundoff);
    // Mean 2.75; centred scores -2.75, -1.75, 0.25, 4.25 with sum of squares 28.75.
    const double centred[] = {-2.75, -1.75, 0.25, 4.25};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(t.row(1)[i], centred[i] / std::sqrt(28.75), kRoundoff);
}

TEST(OrthPoly, TranslationOfTheScoresLeavesTheRowsUnchanged) {
    OrthPolyTable base, shifted;
    ASSERT_EQ(InitOrthPoly(6, 41, testing::Scores(41), base), 0);
    ASSERT_EQ(InitOrthPoly(6, 41, testing::Scores(41, 1000.0), shifted), 0);
    // Centring at 1000 costs about three decimal digits of the double mantissa.
    constexpr double kShiftedRoundoff = 1e-11;
    for (long p = 0; p <= 6; ++p)
        for (std::size_t i = 0; i < 41; ++i)
            EXPECT_NEAR(shifted.row(p)[i], base.row(p)[i], kShiftedRoundoff) << p << "," << i;
}

TEST(OrthPoly, DegreeNcatMinusOneIsAFullOrthonormalBasis) {
    const std::vector<double> x = {0, 2, 3, 5, 8, 9};
    OrthPolyTable t;
    ASSERT_EQ(InitOrthPoly(5, 6, x, t), 0);
    ExpectOrthonormal(t, 1e-12);
    // A square matrix with orthonormal rows also has orthonormal columns.
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t k = 0; k < 6; ++k) {
            double s = 0.0;
            for (long p = 0; p <= 5; ++p) s += t.row(p)[i] * t.row(p)[k];
            EXPECT_NEAR(s, i == k ? 1.0 : 0.0, 1e-12) << i << "," << k;
        }
}

TEST(OrthPoly, RowsBeyondTheDistinctScoresAreNotANumber) {
    // Two distinct scores support only degrees 0 and 1.
    const std::vector<double> x = {1, 1, 4, 4};
    OrthPolyTable t;
    ASSERT_EQ(InitOrthPoly(3, 4, x, t), 0);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(t.row(1)[i]));
        EXPECT_TRUE(std::isnan(t.row(3)[i]));
    }
}

TEST(OrthPoly, RefusesUnusableArgumentsAndUnobtainableSizes) {
    const std::vector<double> x = {0, 1, 2};
    struct Case {
        long npoly, ncat;
        int16_t expected;
    };
    const Case cases[] = {
        {0, 3, 2},         // degree 1 is always built
        {2, 0, 2},         // no score points
        {2, 4, 2},         // fewer scores than points
        {LONG_MAX, 3, 1},  // a block whose size cannot be represented
    };
    for (const Case& c : cases) {
        OrthPolyTable t;
        EXPECT_EQ(InitOrthPoly(c.npoly, c.ncat, x, t), c.expected) << c.npoly << "," << c.ncat;
        EXPECT_TRUE(t.empty());
    }
}

}  // namespace
}  // namespace moldanix
