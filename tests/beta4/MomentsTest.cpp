#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "beta4/Reference.h"
#include "presmoothing/beta4/ObsDist.h"
#include "presmoothing/beta4/lordk.h"
#include "presmoothing/beta4/moment.h"

namespace moldanix {
namespace {

using Vec4 = std::array<double, 4>;

// Moments of a few dozen terms in double: agreement to ~1e-12 relative.
constexpr double kMomentTol = 1e-12;
// Observed moments -> factorial moments -> true moments cancels digits (the
// fourth factorial moment subtracts terms of size n^4); 1e-8 relative keeps
// a wide margin while still catching any wrong coefficient.
constexpr double kTrueMomentTol = 1e-8;

void ExpectRelNear(const Vec4& got, const Vec4& want, double rel) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], rel * std::max(1.0, std::fabs(want[i]))) << "entry " << i;
    }
}

TEST(CalcMoments, ClosedFormsOfSmallDistributions) {
    struct Case {
        long nitems;
        std::vector<double> dist;
        Vec4 want;
    };
    const double p = 0.3, q = 0.7, pq = p * q;
    const double m = 11.0;  // uniform over 0..10
    const Case cases[] = {
        // Bernoulli(p): skewness (q - p)/sqrt(pq), kurtosis (1 - 3pq)/pq.
        {1, {q, p}, {p, std::sqrt(pq), (q - p) / std::sqrt(pq), (1 - 3 * pq) / pq}},
        // Two points at 0 and 2: mean 1, sd 1, symmetric, kurtosis 1.
        {2, {0.5, 0.0, 0.5}, {1, 1, 0, 1}},
        // Discrete uniform over m points: var (m^2-1)/12, kurtosis 3(3m^2-7)/(5(m^2-1)).
        {10, std::vector<double>(11, 1.0 / m),
         {5, std::sqrt((m * m - 1) / 12), 0, 3 * (3 * m * m - 7) / (5 * (m * m - 1))}},
    };
    for (const Case& c : cases) {
        Vec4 got{};
        CalcMoments(c.nitems, c.dist, got);
        ExpectRelNear(got, c.want, kMomentTol);
    }
}

TEST(CalcMoments, ZeroVarianceLeavesShapeMomentsNonFinite) {
    Vec4 got{};
    CalcMoments(4, std::vector<double>{0, 0, 1, 0, 0}, got);
    EXPECT_EQ(got[0], 2.0);
    EXPECT_EQ(got[1], 0.0);
    EXPECT_FALSE(std::isfinite(got[2]));
    EXPECT_FALSE(std::isfinite(got[3]));
}

// E[X ... (X-r+1)] computed directly from the distribution.
double Factorial(const std::vector<double>& f, int r) {
    double s = 0.0;
    for (std::size_t x = 0; x < f.size(); ++x) {
        double t = 1.0;
        for (int j = 0; j < r; ++j) t *= static_cast<double>(x) - j;
        s += t * f[x];
    }
    return s;
}

TEST(BetaMoments, ZeroKGivesBinomialErrorRelation) {
    // Any distribution will do: E[tau^r] = E[X^(r)] / n^(r) under binomial error.
    const long n = 12;
    std::vector<double> f{1, 3, 7, 12, 20, 24, 25, 22, 17, 10, 6, 2, 1};
    double tot = 0;
    for (double v : f) tot += v;
    for (double& v : f) v /= tot;
    Vec4 obs{}, tm{}, nct{};
    CalcMoments(n, f, obs);
    BetaMoments(n, 0.0, obs, tm, nct);
    const double dn = n;
    EXPECT_NEAR(nct[0], obs[0] / dn, kMomentTol);
    EXPECT_NEAR(nct[1], Factorial(f, 2) / (dn * (dn - 1)), kTrueMomentTol * nct[1]);
    EXPECT_NEAR(nct[2], Factorial(f, 3) / (dn * (dn - 1) * (dn - 2)), kTrueMomentTol * nct[2]);
    EXPECT_NEAR(nct[3], Factorial(f, 4) / (dn * (dn - 1) * (dn - 2) * (dn - 3)), kTrueMomentTol * nct[3]);
}

TEST(BetaMoments, RecoverTrueMomentsOfCompoundBinomial) {
    // The observed distribution is the compound binomial of a known
    // four-parameter beta (with Lord's correction for k > 0); its observed
    // moments must map back to the beta's closed-form moments.
    const long n = 30;
    const beta4ref::Beta4 p{2.5, 3.5, 0.1, 0.85};
    const std::array<double, 4> para{p.alpha, p.beta, p.lower, p.upper};
    for (double k : {0.0, 2.0, 6.5}) {
        std::vector<double> f(n + 1);
        ASSERT_EQ(ObsDensity(n + 1, 1.0, para, f), 0);
        ObsDenK(n, k, f);
        Vec4 obs{}, tm{}, nct{};
        CalcMoments(n, f, obs);
        BetaMoments(n, k, obs, tm, nct);
        const auto raw = beta4ref::RawMoments(p);
        ExpectRelNear(nct, {raw[0], raw[1], raw[2], raw[3]}, kTrueMomentTol);
        ExpectRelNear(tm, beta4ref::TrueMoments(p, n), kTrueMomentTol);
    }
}

TEST(BetaMoments, MomentsThatCannotBeFormedAreUnavailableNotNonFinite) {
    struct Case {
        long n;
        Vec4 obs;
        const char* why;
        bool kurtosisOnly;  // only the fourth moment is lost
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {3, {1.7, 0.9, -0.2, 2.25}, "(n-2)(n-3) = 0", true},
        {2, {1.0, 0.6, 0.1, 2.0}, "n - 2 = 0", false},
        {1, {0.5, 0.5, 0.0, 1.0}, "n (n-1) = 0", false},
        {10, {4.0, 0.0, nan, nan}, "zero observed variance", false},
        {10, {4.0, 2.0, nan, 3.0}, "non-finite skewness", false},
    };
    for (const Case& c : cases) {
        Vec4 tm{}, nct{};
        BetaMoments(c.n, 0.0, c.obs, tm, nct);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::isfinite(tm[i])) << c.why << " t" << i;
            EXPECT_TRUE(std::isfinite(nct[i])) << c.why << " nct" << i;
        }
        EXPECT_EQ(tm[3], 0.0) << c.why;
        EXPECT_EQ(nct[3], 0.0) << c.why;
        if (c.kurtosisOnly) {
            EXPECT_GT(nct[1], 0.0) << c.why;
            EXPECT_GT(nct[2], 0.0) << c.why;
            EXPECT_GT(tm[1], 0.0) << c.why;
        }
    }
}

TEST(CalcLordk, ZeroItemDifficultyVarianceGivesZeroK) {
    // n = 9, mean 3, sd 2: the reliability 0.5625 equals KR-21,
    // 9/8 * (1 - 3 * 6 / (9 * 4)), at which the implied item variance is 0.
    const Vec4 obs{3.0, 2.0, 0.0, 3.0};
    double k = -1.0;
    CalcLordk(0.5625, 9, obs, k);
    EXPECT_NEAR(k, 0.0, 1e-12);
    // A higher reliability implies spread in the item difficulties: k > 0.
    CalcLordk(0.8, 9, obs, k);
    EXPECT_GT(k, 0.0);
}

}  // namespace
}  // namespace moldanix
