// Equipercentile equating: RawEquate and the routines below it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "equating/epequate.h"
#include "equating/equate.h"
#include "support/Precondition.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;

// Equivalents are sums and quotients of a few O(1) doubles: a handful of
// rounding errors, far below the 1e-7-sized effects of the uniform mixing.
constexpr double kTol = 1e-12;
// The mixing weight RawEquate uses, as its header states it.
constexpr double kMix = 1e-06;
static_assert(kMix == kUniformMix);

Vec Equate(const Vec& x, const Vec& y) {
    Vec out(x.size(), -99.0);
    EXPECT_EQ(RawEquate(static_cast<int>(x.size()), static_cast<int>(y.size()), x, y, out),
              EquateStatus::kOk);
    return out;
}

void ExpectNear(const Vec& got, const Vec& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "score " << i;
}

TEST(RawEquate, IdenticalDistributionsGiveIdentity) {
    const std::vector<Vec> cases = {
        {1, 1, 1, 1},
        {3, 1, 4, 1, 5, 9, 2, 6},
        {0.05, 0.2, 0.5, 0.2, 0.05},
        {7},
    };
    for (const Vec& d : cases) {
        const Vec eq = Equate(d, d);
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(eq[i], static_cast<double>(i), kTol) << "n=" << d.size() << " score " << i;
    }
}

// Cases whose equivalents follow by hand from the percentile ranks and the
// cumulative proportions at the interval edges.
struct HandCase {
    const char* name;
    Vec x, y, want;
};

TEST(RawEquate, MatchesHandComputedEquivalents) {
    const double m = kMix;
    const std::vector<HandCase> cases = {
        // Ranks 0.125, 0.5, 0.875; the middle rank equals G(1) exactly, so the
        // search moves on to score 2 with t = 0. No zero weight: no mixing.
        {"no zeros", {1, 2, 1}, {1, 1, 1, 1}, {0.0, 1.5, 3.0}},
        // Zero weight at score 0 only: no mixing, lowest score on -0.5.
        {"zero at bottom", {0, 1, 1}, {1, 1, 1}, {-0.5, 0.25, 1.75}},
        // Zero at the top X score: X becomes (1-m)p + m/3, Y stays uniform.
        // F = ((1-m)/2 + m/3, 1 - m/3, 1), G = (1/3, 2/3, 1), which gives
        // 3P0 - 1/2, 3(P1 - 2/3) + 3/2 and 3(P2 - 2/3) + 3/2.
        {"zero at top of X", {1, 1, 0}, {1, 1, 1}, {0.25 - m / 4, 1.75 - 3 * m / 4, 2.5 - m / 2}},
        // Zero at the top Y score: only Y is mixed, G = (1/2 - m/6, 1 - m/3, 1),
        // while X keeps F = (1/4, 3/4, 1) (mixing X would move scores 0 and 2).
        {"zero at top of Y",
         {1, 2, 1},
         {1, 1, 0},
         {0.75 / (3 - m) - 0.5, 0.5 + m / (3 - m), 0.5 + (2.25 + m) / (3 - m)}},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Equate(c.x, c.y), c.want, kTol);
    }
    // The mixed top score lands just below the upper limit 2.5.
    EXPECT_LT(Equate({1, 1, 0}, {1, 1, 1})[2], 2.5);
}

TEST(RawEquate, DyadicCaseIsExact) {
    // All proportions, ranks and quotients are dyadic rationals here, so the
    // arithmetic carries no rounding at all.
    const Vec eq = Equate({1, 2, 1}, {1, 1, 1, 1});
    EXPECT_EQ(eq[0], 0.0);
    EXPECT_EQ(eq[1], 1.5);
    EXPECT_EQ(eq[2], 3.0);
}

TEST(RawEquate, CountsAndProportionsAgree) {
    const std::vector<std::pair<Vec, Vec>> cases = {
        {{120, 250, 330, 200, 100}, {50, 150, 300, 300, 150, 50}},
        {{100, 0, 400, 500}, {10, 20, 30, 0, 940}},  // zeros: both forms mixed
    };
    for (const auto& [cx, cy] : cases) {
        double tx = 0, ty = 0;
        for (double v : cx) tx += v;
        for (double v : cy) ty += v;
        Vec px = cx, py = cy;
        for (double& v : px) v /= tx;
        for (double& v : py) v /= ty;
        ExpectNear(Equate(cx, cy), Equate(px, py), kTol);
    }
}

TEST(RawEquate, LeavesCallerArraysUnchanged) {
    const Vec x = {0, 3, 0, 5, 2};
    const Vec y = {4, 0, 6, 1, 0, 2};
    const Vec x0 = x, y0 = y;
    Equate(x, y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
}

TEST(RawEquate, CountsBelowOneAreSafe) {
    const Vec x = {1, 2, 1};
    const Vec y = {1, 1, 1};
    Vec out(3, 42.0);
    EXPECT_EQ(RawEquate(0, 3, x, y, out), EquateStatus::kOk);
    EXPECT_EQ(out, Vec(3, 42.0));
    EXPECT_EQ(RawEquate(-7, 3, x, y, out), EquateStatus::kOk);
    EXPECT_EQ(out, Vec(3, 42.0));
    // No Form Y scale to land on.
    for (int ny : {0, -1, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(RawEquate(3, ny, x, y, out), EquateStatus::kOk);
        for (double v : out) EXPECT_TRUE(std::isnan(v)) << "ntot2=" << ny;
    }
}

TEST(RawEquate, ZeroTotalWeightGivesNaN) {
    Vec out(3, 42.0);
    EXPECT_EQ(RawEquate(3, 3, Vec{0, 0, 0}, Vec{1, 1, 1}, out), EquateStatus::kOk);
    for (double v : out) EXPECT_TRUE(std::isnan(v));
}

// A count beyond an array is a caller's bug: refused, never cut to a
// plausible shorter equating.
TEST(RawEquateDeathTest, CountsBeyondTheArraysAreRefused) {
    const Vec x = {1, 2, 1};
    const Vec y = {1, 1, 1, 1};
    Vec out(3, 7.0);
    EXPECT_REFUSED(RawEquate(4, 4, x, y, out), EquateStatus::kInvalidArguments);
    EXPECT_REFUSED(RawEquate(3, 5, x, y, out), EquateStatus::kInvalidArguments);
    Vec short_out(2, 7.0);
    EXPECT_REFUSED(RawEquate(3, 4, x, y, short_out), EquateStatus::kInvalidArguments);
    EXPECT_EQ(out, Vec(3, 7.0));
    EXPECT_EQ(short_out, Vec(2, 7.0));
    // The counts that fit.
    EXPECT_EQ(RawEquate(3, 4, x, y, out), EquateStatus::kOk);
    ExpectNear(out, {0.0, 1.5, 3.0}, kTol);
}

// MixedCumulative: expected cumulative proportions written as exact fractions.
struct MixCase {
    const char* name;
    Vec dist;
    double mix;
    Vec want;
};

TEST(MixedCumulative, MixesAccordingToSignAndFlatness) {
    const double m = kMix;
    const std::vector<MixCase> cases = {
        {"positive, no flat point", {1, 2, 1}, m, {0.25, 0.75, 1.0}},
        {"positive, zero at bottom only", {0, 1, 1}, m, {0.0, 0.5, 1.0}},
        {"positive, inner zero", {1, 0, 1}, m, {(1 - m) / 2 + m / 3, (1 - m) / 2 + 2 * m / 3, 1.0}},
        // A weight too small to move the running sum counts as flat.
        {"positive, negligible weight",
         {1, 1e-20, 1},
         m,
         {(1 - m) / 2 + m / 3, (1 - m) / 2 + 2 * m / 3, 1.0}},
        // Unconditional weight 0.1: 0.9 p + 1/30 per point.
        {"negative always mixes", {1, 2, 1}, -0.1, {31.0 / 120, 89.0 / 120, 1.0}},
        {"zero never mixes", {1, 0, 1}, 0.0, {0.5, 0.5, 1.0}},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vec d = c.dist;
        MixedCumulative(static_cast<int>(d.size()), d, c.mix);
        ExpectNear(d, c.want, kTol);
    }
}

TEST(MixedCumulative, LastValueIsExactlyOne) {
    Vec d(10, 0.1);
    double naive = 0.0;
    for (double v : d) naive += v;
    ASSERT_NE(naive, 1.0);  // the fixture must leave the running sum off
    MixedCumulative(10, d, 0.0);
    EXPECT_EQ(d[9], 1.0);

    Vec e = {0.3, 0.3, 0.4};
    MixedCumulative(3, e, -1e-6);
    EXPECT_EQ(e[2], 1.0);
}

struct CumCase {
    const char* name;
    Vec F, G;
    double min, inc;
    Vec want;
};

TEST(EPEquate, InvertsWithTheUpperRealLimitRule) {
    const std::vector<CumCase> cases = {
        // Cumulatives of X (1,2,1) and Y (1,1,1,1): unit equivalents 0, 1.5, 3
        // become min + inc * e with score values min + k*inc.
        {"min and increment",
         {0.25, 0.75, 1.0},
         {0.25, 0.5, 0.75, 1.0},
         10.0,
         2.0,
         {10.0, 13.0, 16.0}},
        // G is flat over score 1. The rank 0.5 of score 1 equals G(0) = G(1),
        // so the smallest score whose cumulative exceeds it is 2: 1.5, not 0.5.
        {"flat Form Y", {0.25, 0.75, 1.0}, {0.5, 0.5, 1.0}, 0.0, 1.0, {-0.25, 1.5, 2.25}},
        // Both tops flat: the rank of score 2 is 1, no score exceeds it, the
        // search ends on the top score whose interval has zero mass: t = 0.
        {"zero-width top interval", {0.5, 1.0, 1.0}, {0.5, 1.0, 1.0}, 0.0, 1.0, {0.0, 1.0, 1.5}},
    };
    for (const CumCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vec conv(c.F.size(), -99.0);
        EPEquate(static_cast<int>(c.F.size()), static_cast<int>(c.G.size()), c.min, c.inc, c.F, c.G,
                 conv);
        ExpectNear(conv, c.want, kTol);
    }
}

TEST(EquateStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed(
        {EquateStatus::kOk, EquateStatus::kInvalidArguments, EquateStatus::kNoMemory});
}

}  // namespace
}  // namespace moldanix
