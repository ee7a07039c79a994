#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "postsmoothing/Fixtures.h"
#include "postsmoothing/eqsmooth.h"

namespace moldanix {
namespace {

using testing_fixtures::Vec;

// Every frequency carries 1e-09 extra, which moves proportions of totals
// near 10 by about 1e-10: far below this.
constexpr double kFloorShift = 1e-8;

TEST(Freq, RaisesFrequenciesAndAccumulatesFromTheBottom) {
    Vec f{0.0, 2.0, 3.0, 5.0};
    Vec rf(4), rcf(4), pr(4);
    double tn = 0.0;
    freq(f, rf, rcf, pr, &tn, 0, 3);
    EXPECT_DOUBLE_EQ(tn, 10.0 + 4e-09);
    EXPECT_EQ(f[0], 1e-09);
    EXPECT_EQ(f[3], 5.0 + 1e-09);
    const Vec wantRf{0.0, 0.2, 0.3, 0.5};
    const Vec wantRcf{0.0, 0.2, 0.5, 1.0};
    const Vec wantPr{0.0, 0.1, 0.35, 0.75};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(rf[i], wantRf[i], kFloorShift) << i;
        EXPECT_NEAR(rcf[i], wantRcf[i], kFloorShift) << i;
        EXPECT_NEAR(pr[i], wantPr[i], kFloorShift) << i;
    }
    // The zero frequency keeps a positive share.
    EXPECT_GT(rf[0], 0.0);
    EXPECT_NEAR(rf[0], 1e-09 / tn, 1e-24);
}

struct StdErrCase {
    const char* name;
    double P, g, G, nX, nY;
    double variance;  // worked out by hand or from Lord's formula
};

class StdErrCases : public ::testing::TestWithParam<StdErrCase> {};

TEST_P(StdErrCases, MatchesTheVariance) {
    const StdErrCase& c = GetParam();
    double se = -1.0;
    stdErr(c.P, c.g, c.G, c.nX, c.nY, &se);
    EXPECT_NEAR(se * se, c.variance, 1e-12 * (1.0 + c.variance)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StdErrCases,
    ::testing::Values(
        // 0.25 * 0.02 / 0.04 - (0.4 - 0.5)(0.5 - 0.6) / (100 * 0.008) = 0.125 - 0.0125.
        StdErrCase{"worked example", 0.5, 0.2, 0.6, 100.0, 100.0, 0.1125},
        StdErrCase{"unequal groups", 0.3, 0.25, 0.4, 250.0, 4000.0,
                   testing_fixtures::lordVariance(0.3, 0.25, 0.15, 250.0, 4000.0)},
        // Zero-frequency target score: g' = 1/(2 N_Y) = 0.005 and no
        // correction: 0.21 * 0.02 / 0.005^2.
        StdErrCase{"empty target score", 0.3, 1e-10, 0.3 + 1e-10, 100.0, 100.0, 168.0},
        // Rank below 1e-09 as well: P' = 1/(2 N_X) = 0.05, g' = 0.05.
        StdErrCase{"empty bottom of both", 5e-11, 1e-10, 1e-10, 10.0, 10.0,
                   0.05 * 0.95 * 0.2 / 0.0025},
        // Uncorrected variance below 1e-09 is taken as 0: with P' = 1/(2 N_X)
        // it would be 5e-06 (1 - 5e-06) 2e-05 / 0.25, about 4e-10.
        StdErrCase{"tiny uncorrected variance", 5e-10, 0.5, 0.5, 1e5, 1e5, 0.0}),
    [](const ::testing::TestParamInfo<StdErrCase>& tested) {
        std::string n = tested.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST(StdErr, WorkedExampleToFourPlaces) {
    double se = 0.0;
    stdErr(0.5, 0.2, 0.6, 100.0, 100.0, &se);
    EXPECT_NEAR(se, 0.3354, 0.00005);
}

// equiv on four-point forms after freq, Form X to Form Y.
struct SmallEquiv {
    Vec prX = Vec(4), xprime = Vec(4), se = Vec(4);
    int low = -1, high = -1;
};

SmallEquiv EquivOfSmallForms(Vec fX, Vec fY, double slim) {
    SmallEquiv e;
    Vec rfX(4), rcfX(4), rfY(4), rcfY(4), prY(4);
    double tnx = 0.0, tny = 0.0;
    freq(fX, rfX, rcfX, e.prX, &tnx, 0, 3);
    freq(fY, rfY, rcfY, prY, &tny, 0, 3);
    const Vec scores{0.0, 1.0, 2.0, 3.0};
    equiv(e.prX, scores, rfY, rcfY, tnx, tny, 0, 0, 3, 3, e.xprime, e.se, slim, &e.low, &e.high);
    return e;
}

// Form X frequencies {4,3,2,1} against Form Y {1,2,3,4} (N = 10 each):
// percentile ranks 0.2, 0.55, 0.8, 0.95 on Form Y's cumulative 0.1, 0.3,
// 0.6, 1.0 give 0.5 + 0.1/0.2, 1.5 + 0.25/0.3, 2.5 + 0.2/0.4, 2.5 + 0.35/0.4.
TEST(Equiv, SmallFormsMatchHandComputedEquivalentsAndLordErrors) {
    Vec fX{4.0, 3.0, 2.0, 1.0}, fY{1.0, 2.0, 3.0, 4.0};
    const Vec srcX = fX, srcY = fY;
    const SmallEquiv e = EquivOfSmallForms(fX, fY, 0.0);
    const Vec &prX = e.prX, &xprime = e.xprime, &se = e.se;
    const int low = e.low, high = e.high;

    const Vec want{1.0, 1.5 + 0.25 / 0.3, 3.0, 3.375};
    const Vec below{0.1, 0.3, 0.6, 0.6};  // Form Y proportion below the score found
    const Vec at{0.2, 0.3, 0.4, 0.4};     // Form Y proportion at it
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(xprime[i], want[i], kFloorShift) << i;
        EXPECT_NEAR(xprime[i], testing_fixtures::equipercentileByBisection(srcX, srcY, int(i)),
                    kFloorShift)
            << i;
        const double var =
            testing_fixtures::lordVariance(prX[i], at[i], below[i], 10.0, 10.0);
        EXPECT_NEAR(se[i], std::sqrt(var), 1e-7) << i;
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
}

struct LimitCase {
    double slim;
    int low;
    int high;
};

class EquivLimits : public ::testing::TestWithParam<LimitCase> {};

// Percentile ranks 0.2, 0.55, 0.8, 0.95: low is the first rank above slim,
// high the count of top ranks at or above 1 - slim.
TEST_P(EquivLimits, CountsScoresOutsideThePercentileRankLimits) {
    const LimitCase c = GetParam();
    Vec fX{4.0, 3.0, 2.0, 1.0}, fY{1.0, 2.0, 3.0, 4.0};
    const SmallEquiv e = EquivOfSmallForms(fX, fY, c.slim);
    const int low = e.low, high = e.high;
    EXPECT_EQ(low, c.low) << c.slim;
    EXPECT_EQ(high, c.high) << c.slim;
}

INSTANTIATE_TEST_SUITE_P(Limits, EquivLimits,
                         ::testing::Values(LimitCase{-0.3, 0, 0}, LimitCase{0.0, 0, 0},
                                           LimitCase{0.1, 0, 1}, LimitCase{0.25, 1, 2},
                                           LimitCase{0.5, 1, 3}, LimitCase{0.6, 2, 3},
                                           LimitCase{0.96, 4, 4}));

TEST(Equiv, IdenticalDistributionsGiveTheScoresThemselves) {
    Vec fX = testing_fixtures::betaBinomialCounts(40, 5.0, 3.0, 4000.0);
    Vec fY = fX;
    const std::size_t n = fX.size();
    Vec rfX(n), rcfX(n), prX(n), rfY(n), rcfY(n), prY(n), scores(n), xprime(n), se(n);
    for (std::size_t i = 0; i < n; ++i) scores[i] = static_cast<double>(i);
    double tnx = 0.0, tny = 0.0;
    freq(fX, rfX, rcfX, prX, &tnx, 0, 40);
    freq(fY, rfY, rcfY, prY, &tny, 0, 40);
    int low = 0, high = 0;
    equiv(prX, scores, rfY, rcfY, tnx, tny, 0, 0, 40, 40, xprime, se, 0.0, &low, &high);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(xprime[i], scores[i], 1e-9) << i;
}

struct SolverCase {
    const char* name;
    double a, b, c, d, y, start;
    double want;
};

class SolverCases : public ::testing::TestWithParam<SolverCase> {};

TEST_P(SolverCases, ReturnsTheNewtonIterate) {
    const SolverCase& c = GetParam();
    EXPECT_NEAR(solver(c.a, c.b, c.c, c.d, c.y, c.start), c.want, 1e-13 * (1.0 + c.want))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverCases,
    ::testing::Values(
        // t^3 = 2 from 1: quadratic convergence well inside the tolerance.
        SolverCase{"cube root", 0.0, 0.0, 0.0, 1.0, 2.0, 1.0, std::cbrt(2.0)},
        // A cubic piece a + b t + c t^2 + d t^3 = y with its root at t = 0.5.
        SolverCase{"spline piece", 1.0, 0.8, 0.1, -0.05, 1.0 + 0.4 + 0.025 - 0.00625, 0.3, 0.5},
        // t^3 = 0 shrinks t by 2/3 per step; from 1 every step exceeds 1e-05,
        // so the 22-step cap returns (2/3)^22.
        SolverCase{"step cap", 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, std::pow(2.0 / 3.0, 22)},
        // From 1e-04 the steps are 3.3e-05, 2.2e-05, 1.5e-05, 9.9e-06: the
        // fourth is below the tolerance and its iterate is returned.
        SolverCase{"tolerance", 0.0, 0.0, 0.0, 1.0, 0.0, 1e-4, 1e-4 * std::pow(2.0 / 3.0, 4)},
        // t^3 - 2t + 2 cycles 0 -> 1 -> 0 ...: after 22 steps it is back at 0.
        SolverCase{"cycle", 2.0, -2.0, 0.0, 1.0, 0.0, 0.0, 0.0},
        // A flat start takes no step.
        SolverCase{"zero slope", 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<SolverCase>& tested) {
        std::string n = tested.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

}  // namespace
}  // namespace moldanix
