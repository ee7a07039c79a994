// Raw-to-scale conversion and rounding to the scale.
#include "equating/scale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "equating/equate.h"
#include "support/Precondition.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;

// Each scale score is one product and one sum of O(10) values.
constexpr double kTol = 1e-12;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Vec kTable = {10, 12, 15};  // Form Y scale scores of raw 0, 1, 2

TEST(EquatedScale, InterpolatesAndRoundsOrTruncates) {
    const Vec raw = {-0.5, 0.25, 1.5, 2.0, 2.4};
    const Vec prop = {10, 16, 1};
    // Segments 10 + 2r below raw 1 (extended downward) and 9 + 3r above it.
    const Vec unrounded = {9, 10.5, 13.5, 15, 16.2};
    const Vec rounded = {10, 11, 14, 15, 16};
    const Vec truncated = {10, 10, 13, 15, 16};

    Vec s(5), rs(5);
    ASSERT_EQ(EquatedScale(5, 3, prop, 0, raw, kTable, s, rs), EquateStatus::kOk);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_NEAR(s[i], unrounded[i], kTol) << i;
        EXPECT_EQ(rs[i], rounded[i]) << i;
    }
    ASSERT_EQ(EquatedScale(5, 3, prop, 1, raw, kTable, s, rs), EquateStatus::kOk);
    for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(rs[i], truncated[i]) << i;
}

TEST(EquatedScaleDeathTest, CountsBeyondTheArraysAndAShortScaleAreRefused) {
    const Vec raw = {0.0, 1.0, 2.0};
    Vec s(3, 7.0), rs(3, 7.0);
    EXPECT_REFUSED(EquatedScale(4, 3, Vec{0, 100, 1}, 0, raw, kTable, s, rs),
                   EquateStatus::kInvalidArguments);
    EXPECT_REFUSED(EquatedScale(3, 4, Vec{0, 100, 1}, 0, raw, kTable, s, rs),
                   EquateStatus::kInvalidArguments);
    Vec short_rs(2, 7.0);
    EXPECT_REFUSED(EquatedScale(3, 3, Vec{0, 100, 1}, 0, raw, kTable, s, short_rs),
                   EquateStatus::kInvalidArguments);
    EXPECT_REFUSED(EquatedScale(3, 3, Vec{0, 100}, 0, raw, kTable, s, rs),
                   EquateStatus::kInvalidArguments);
    EXPECT_EQ(s, Vec(3, 7.0));
    EXPECT_EQ(rs, Vec(3, 7.0));
}

// A negative scale: the equated scale scores round to the nearest point,
// -5.08 to -5 (not -4) and -5.6 to -6.
TEST(EquatedScale, NegativeScaleScoresRoundToTheNearestPoint) {
    const Vec table = {-6, -5, -4};
    const Vec raw = {0.92, 0.4, 1.5, -0.5};
    const Vec unrounded = {-5.08, -5.6, -4.5, -6.5};
    const Vec rounded = {-5, -6, -4, -6};
    Vec s(4), rs(4);
    ASSERT_EQ(EquatedScale(4, 3, Vec{-10, 10, 1}, 0, raw, table, s, rs), EquateStatus::kOk);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_NEAR(s[i], unrounded[i], kTol) << i;
        EXPECT_EQ(rs[i], rounded[i]) << i;
    }
}

TEST(EquatedScale, IntegerRawScoresReturnTableEntries) {
    const Vec raw = {0.0, 1.0, 2.0};
    Vec s(3), rs(3);
    ASSERT_EQ(EquatedScale(3, 3, Vec{0, 100, 1}, 0, raw, kTable, s, rs), EquateStatus::kOk);
    EXPECT_EQ(s, kTable);
}

TEST(EquatedScale, NaNRawScoreGivesNaNScaleScores) {
    const Vec raw = {kNaN, 1.0};
    for (int truncate : {0, 1}) {
        Vec s(2), rs(2);
        ASSERT_EQ(EquatedScale(2, 3, Vec{10, 16, 1}, truncate, raw, kTable, s, rs), EquateStatus::kOk);
        EXPECT_TRUE(std::isnan(s[0]));
        EXPECT_TRUE(std::isnan(rs[0]));
        EXPECT_EQ(s[1], 12.0);
    }
}

TEST(EquatedScale, ExtremeRawScoresStayOnTheTable) {
    const Vec raw = {kInf,
                     -kInf,
                     DBL_MAX,
                     -DBL_MAX,
                     1e300,
                     std::nextafter(2.0, 0.0),
                     std::nextafter(0.0, 1.0),
                     DBL_MIN,
                     kNaN};
    const std::size_t n = raw.size();
    Vec s(n), rs(n);
    ASSERT_EQ(EquatedScale(static_cast<int>(n), 3, Vec{10, 16, 1}, 0, raw, kTable, s, rs), EquateStatus::kOk);
    EXPECT_EQ(s[0], kInf);
    EXPECT_EQ(rs[0], 16.0);
    EXPECT_EQ(s[1], -kInf);
    EXPECT_EQ(rs[1], 10.0);
    EXPECT_EQ(rs[2], 16.0);
    EXPECT_EQ(rs[3], 10.0);
    EXPECT_EQ(rs[4], 16.0);
    EXPECT_NEAR(s[5], 15.0, kTol);
    EXPECT_NEAR(s[6], 10.0, kTol);
    EXPECT_NEAR(s[7], 10.0, kTol);
    EXPECT_TRUE(std::isnan(s[8]) && std::isnan(rs[8]));
}

TEST(RawToScaleConversion, LinearTableIsReproducedEverywhere) {
    // A table on a line a + b*raw gives that line at every raw score, inside
    // or outside the table. The grid min 0.1, step 0.7, six points puts the
    // floor of the segment index of the value just below the top on 5, past
    // the last segment, so that case must be held on the table.
    const double mn = 0.1, inc = 0.7, a = 3.0, b = -2.0;
    const int nOld = 6;
    const double mx = mn + (nOld - 1) * inc;
    Vec table(nOld);
    for (int k = 0; k < nOld; ++k) table[static_cast<std::size_t>(k)] = a + b * (mn + k * inc);
    const Vec raw = {-4.0, mn, 0.45, 1.2, 2.0, std::nextafter(mx, -kInf), mx, 9.0};
    Vec out(raw.size());
    RawToScaleConversion(static_cast<int>(raw.size()), nOld, raw, table, mn, mx, inc, out);
    // The table itself carries a rounding error or so per entry.
    constexpr double kLineTol = 1e-12;
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(out[i], a + b * raw[i], kLineTol) << raw[i];
}

TEST(RawToScaleConversion, DegenerateTablesGiveNonFiniteNotCrashes) {
    const Vec raw = {-1.0, 0.5, 3.0};
    Vec out(3, 0.0);
    RawToScaleConversion(3, 1, raw, Vec{10}, 0.0, 0.0, 1.0, out);
    for (double v : out) EXPECT_TRUE(std::isnan(v));
    // Zero increment: the inner segment index is held on the table.
    RawToScaleConversion(3, 3, raw, kTable, 0.0, 2.0, 0.0, out);
    for (double v : out) EXPECT_FALSE(std::isfinite(v));
    // Counts beyond the arrays are held to them.
    Vec big(3, 0.0);
    RawToScaleConversion(1000, 1000, raw, kTable, 0.0, 2.0, 1.0, big);
    EXPECT_NEAR(big[1], 11.0, kTol);
}

struct RoundCase {
    double x, smin, smax, sinc, rounded, truncated;
};

TEST(RoundToScale, RoundsToTheNearestMultipleAndClampsBeforeRounding) {
    const std::vector<RoundCase> cases =
        {
            {13.0, 10, 20, 2, 14, 12},  // multiples of the increment from 0
            {12.2, 10, 20, 2, 12, 12},
            {13.0, 11, 20, 2, 14, 12},  // still even with an odd minimum
            {12.2, 11, 20, 2, 12, 12},
            // Below zero the nearest multiple as well (floor(-2.2) = -3),
            // while truncation stays toward zero.
            {-2.7, -10, 10, 1, -3, -2},
            {-5.08, -10, 10, 1, -5, -5},
            {-5.6, -10, 10, 1, -6, -5},
            {-0.7, -10, 10, 1, -1, 0},
            {-5.08, -10, 10, 2, -6, -4},  // -2.54 increments: nearest is -3
            // Ties go up on both sides of zero.
            {-2.5, -10, 10, 1, -2, -2},
            {-1.5, -10, 10, 1, -1, -1},
            {-0.5, -10, 10, 1, 0, 0},
            {0.5, -10, 10, 1, 1, 0},
            {2.5, -10, 10, 1, 3, 2},
            {-3.0, -10, 10, 2, -2, -2},  // -1.5 increments
            {-0.25, -10, 10, 0.5, 0, 0},
            {35.6, 0, 35.7, 1, 35.7, 35},  // rounded past a maximum off the grid: held to it
            {40.0, 0, 35.7, 1, 35.7, 35.7},
            {35.7, 0, 35.7, 1, 35.7, 35.7},
            {-20, -10, 10, 1, -10, -10},
            {-10, -10, 10, 1, -10, -10},
            {kInf, 0, 5, 1, 5, 5},
            {-kInf, 0, 5, 1, 0, 0},
        };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(RoundToScale(c.x, c.smin, c.smax, c.sinc), c.rounded) << c.x << " inc " << c.sinc;
        EXPECT_EQ(TruncateToScale(c.x, c.smin, c.smax, c.sinc), c.truncated)
            << c.x << " inc " << c.sinc;
    }
}

// A minimum or maximum that is not a multiple of the increment: the nearest
// multiple counted from 0 is taken, then held to the range. Scale 100 to 160
// by 7: the multiples 98 and 161 lie outside it.
TEST(RoundToScale, TheNearestMultipleIsHeldToTheRange) {
    const struct {
        double x, rounded, truncated;
    } cases[] = {
        {100.5, 100, 100},  // nearest 98 (14 * 7), truncated 98: both held to 100
        {101.4, 100, 100},  // 14.49 increments: 98 again
        {101.5, 105, 100},  // 14.5: a half goes up, to 105
        {110, 112, 105},    // 15.71: 16 * 7
        {159.9, 160, 154},  // 22.84: 23 * 7 = 161, held to 160; truncated 22 * 7
        {157.4, 154, 154},  // 22.49
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToScale(c.x, 100, 160, 7), c.rounded) << c.x;
        EXPECT_EQ(TruncateToScale(c.x, 100, 160, 7), c.truncated) << c.x;
    }
}

// The decimals of a rounded scale score: none for a whole-number increment
// (whatever the range), else the fewest that write the increment and the
// ends of the range exactly, at most six.
TEST(ScaleDecimals, FewestDecimalsThatWriteTheIncrementAndTheRange) {
    const struct {
        double smin, smax, sinc;
        int decimals;
    } cases[] = {
        {1, 36, 1, 0},      {100, 160, 7, 0},  {0, 35.7, 1, 0},   {0, 20, 0.5, 1},    {0, 20, 0.25, 2},
        {0, 20, 0.1, 1},    {0, 20, 0.2, 1},   {0, 1, 0.05, 2},   {0, 20, 0.125, 3},  {0, 40, 1.0 / 3, 6},
        {0, 40, 2.0 / 3, 6}, {0.3, 20, 0.25, 2}, {0.125, 20, 0.5, 3}, {-10, 10, 0.5, 1}, {0, 1, 1e-7, 6},
        {0, 1e6, 2.5, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScaleDecimals(c.smin, c.smax, c.sinc), c.decimals) << c.smin << " " << c.smax << " " << c.sinc;
    }
    for (const auto& [v, d] : std::vector<std::pair<double, int>>{{0, 0}, {3, 0}, {2.5, 1}, {7.25, 2}, {1.65, 2},
                                                                   {12.7, 1}, {0.001, 3}, {1.0 / 3, 6}}) {
        EXPECT_EQ(DecimalsOf(v), d) << v;
    }
}

TEST(RoundToScale, ZeroQuotientIsPositiveZero) {
    // A rounded or truncated quotient of 0 is 0, never -0.
    EXPECT_FALSE(std::signbit(RoundToScale(-0.3, -10, 10, 1)));
    EXPECT_FALSE(std::signbit(RoundToScale(-0.5, -10, 10, 1)));
    EXPECT_FALSE(std::signbit(TruncateToScale(-0.7, -10, 10, 1)));
}

TEST(RoundToScale, NonFiniteInputsAreDefined) {
    EXPECT_TRUE(std::isnan(RoundToScale(kNaN, 0, 10, 1)));
    EXPECT_TRUE(std::isnan(TruncateToScale(kNaN, 0, 10, 1)));
    // A huge scale: the quotient is far beyond any int and still exact.
    EXPECT_EQ(RoundToScale(4e300, -DBL_MAX, DBL_MAX, 1), 4e300);
    EXPECT_EQ(TruncateToScale(-4e300, -DBL_MAX, DBL_MAX, 1), -4e300);
    // Zero increment inside the bounds: no defined multiple.
    EXPECT_TRUE(std::isnan(RoundToScale(3.0, 0, 10, 0)));
}

}  // namespace
}  // namespace moldanix
