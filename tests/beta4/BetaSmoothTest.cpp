#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "beta4/Reference.h"
#include "presmoothing/beta4/BetaCBinomial.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using beta4ref::Beta4;
using Vec = std::vector<double>;

// Frequencies built by quadrature are exact to ~1e-15; fitting goes through
// observed moments, factorial moments and the method of moments, which lose
// a few digits (fourth moments of scores up to 40): parameters to ~1e-12.
constexpr double kParaTol = 1e-9;
// Fitted proportions of an exactly fitting model agree to ~1e-15.
constexpr double kDensityTol = 1e-13;
// Moments of fitted and observed distributions over 41 points.
constexpr double kMomentTol = 1e-8;

struct Fit {
    BetaCBinoDist rec;
    Vec density;
    BetaResult status;
};

Fit Smooth(const Vec& freq, long n, int twoParameter = 0, double lordk = 0.0) {
    Fit f;
    f.density.assign(static_cast<std::size_t>(n) + 1, -7.0);
    f.rec.num_items = n;
    f.rec.lordk = lordk;
    f.rec.momentsfit = 4;
    f.rec.density = f.density;
    f.status = BetaSmooth(freq, &f.rec, twoParameter);
    return f;
}

Vec Scaled(const Vec& p, double total) {
    Vec out(p);
    for (double& v : out) v *= total;
    return out;
}

void ExpectProportions(const Fit& f) {
    double sum = 0.0;
    for (double v : f.density) {
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

void ExpectMomentsMatch(const double* got, const double* want, int count, const char* why) {
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(got[i], want[i], kMomentTol * std::max(1.0, std::fabs(want[i]))) << why << " moment " << i;
    }
}

// Observed moments of the compound binomial of p on n items, in closed form:
// factorial moments n^(r) E[tau^r], turned into raw moments with the Stirling
// numbers of the second kind, then central moments.
std::array<double, 4> ObservedMoments(const Beta4& p, long n) {
    const auto t = beta4ref::RawMoments(p);
    const long double dn = n;
    const long double f1 = dn * t[0];
    const long double f2 = dn * (dn - 1) * t[1];
    const long double f3 = dn * (dn - 1) * (dn - 2) * t[2];
    const long double f4 = dn * (dn - 1) * (dn - 2) * (dn - 3) * t[3];
    const long double m1 = f1, m2 = f2 + f1, m3 = f3 + 3 * f2 + f1, m4 = f4 + 6 * f3 + 7 * f2 + f1;
    const long double var = m2 - m1 * m1;
    const long double c3 = m3 - 3 * m1 * m2 + 2 * m1 * m1 * m1;
    const long double c4 = m4 - 4 * m1 * m3 + 6 * m1 * m1 * m2 - 3 * m1 * m1 * m1 * m1;
    const long double sd = std::sqrt(var);
    return {static_cast<double>(m1), static_cast<double>(sd), static_cast<double>(c3 / (sd * sd * sd)),
            static_cast<double>(c4 / (var * var))};
}

TEST(Beta4Smooth, RecoversGeneratingParametersOfCompoundBinomial) {
    for (const Beta4& p : {Beta4{2.5, 3.5, 0.1, 0.85}, Beta4{4.5, 1.5, 0.05, 0.7}}) {
        const Vec prob = beta4ref::CompoundBinomial(40, p);
        const Fit f = Smooth(Scaled(prob, 2000.0), 40);
        ASSERT_EQ(f.status.status, BetaStatus::kFitted);
    EXPECT_EQ(f.status.momentsfit, f.rec.momentsfit);
        EXPECT_EQ(f.rec.momentsfit, 4);
        EXPECT_NEAR(f.rec.beta[0], p.alpha, kParaTol * p.alpha);
        EXPECT_NEAR(f.rec.beta[1], p.beta, kParaTol * p.beta);
        EXPECT_NEAR(f.rec.beta[2], p.lower, kParaTol);
        EXPECT_NEAR(f.rec.beta[3], p.upper, kParaTol);
        EXPECT_NEAR(f.rec.num_persons, 2000.0, 1e-9);
        EXPECT_NEAR(f.rec.lrchisq, 0.0, 1e-9);
        EXPECT_NEAR(f.rec.pchisq, 0.0, 1e-9);
        ExpectMomentsMatch(f.rec.fmoments, f.rec.rmoments, 4, "fitted vs observed");
        const auto tm = beta4ref::TrueMoments(p, 40);
        ExpectMomentsMatch(f.rec.tmoments, tm.data(), 4, "true");
        for (std::size_t i = 0; i < prob.size(); ++i) EXPECT_NEAR(f.density[i], prob[i], kDensityTol) << i;
    }
}

TEST(BetaSmooth, TwoParameterModeRecoversBetaBinomial) {
    const Vec prob = beta4ref::BetaBinomial(40, 2.3, 4.1);
    const Fit f = Smooth(Scaled(prob, 1000.0), 40, 1);
    ASSERT_EQ(f.status.status, BetaStatus::kFitted);
    EXPECT_EQ(f.status.momentsfit, f.rec.momentsfit);
    EXPECT_EQ(f.rec.momentsfit, 2);
    EXPECT_NEAR(f.rec.beta[0], 2.3, kParaTol);
    EXPECT_NEAR(f.rec.beta[1], 4.1, kParaTol);
    EXPECT_EQ(f.rec.beta[2], 0.0);
    EXPECT_EQ(f.rec.beta[3], 1.0);
    for (std::size_t i = 0; i < prob.size(); ++i) EXPECT_NEAR(f.density[i], prob[i], kDensityTol) << i;
}

// Made-up but realistic 40-item score distributions (1400 to 2000 examinees).
const Vec kNegSkew{0,  1,  2,  3,  5,  5,  7,  11, 14, 16, 17, 19, 25, 29, 32, 35, 39, 46, 53, 53, 56,
                   64, 65, 72, 72, 80, 82, 78, 80, 85, 81, 79, 73, 62, 56, 50, 39, 28, 21, 12, 5};
const Vec kPosSkew{7,  17, 26, 35, 46, 52, 61, 60, 66, 70, 75, 79, 74, 74, 75, 74, 73, 69, 64, 63, 64,
                   58, 52, 50, 45, 37, 34, 31, 27, 22, 18, 13, 12, 7,  4,  3,  1,  1,  0,  0,  0};
const Vec kFlat{2,  4,  8,  13, 18, 22, 23, 29, 33, 37, 39, 42, 49, 46, 49, 57, 56, 57, 53, 56, 54,
                60, 54, 53, 55, 54, 53, 50, 46, 46, 40, 36, 32, 28, 24, 19, 18, 14, 8,  5,  2};
const Vec kEasy{1,  2,  4,  4,  6,  8,  7,   9,   9,   13,  12,  15,  18, 19, 22, 27, 29, 38, 40, 50, 54,
                64, 73, 84, 92, 97, 113, 118, 115, 116, 122, 115, 110, 94, 86, 70, 54, 39, 24, 14, 5};

TEST(Beta4Smooth, RealisticFormsReproduceAsManyMomentsAsTheFitCodeSays) {
    // Under the binomial error model the fitted distribution's factorial
    // moments are n^(r) E[tau^r], so every true moment that the parameters
    // reproduce is an observed moment that the fit reproduces.
    for (const Vec* freq : {&kNegSkew, &kPosSkew, &kFlat, &kEasy}) {
        const Fit f = Smooth(*freq, 40);
        ASSERT_EQ(f.status.status, BetaStatus::kFitted);
    EXPECT_EQ(f.status.momentsfit, f.rec.momentsfit);
        EXPECT_GE(f.rec.momentsfit, 3);
        ExpectProportions(f);
        ExpectMomentsMatch(f.rec.fmoments, f.rec.rmoments, f.rec.momentsfit, "realistic");
        EXPECT_GE(f.rec.beta[2], 0.0);
        EXPECT_LE(f.rec.beta[3], 1.0);
        EXPECT_GT(f.rec.lrchisq, 0.0);
        EXPECT_GT(f.rec.pchisq, 0.0);
    }
}

Vec AllAt(std::size_t score, double count, std::size_t n) {
    Vec f(n + 1, 0.0);
    f[score] = count;
    return f;
}

TEST(Beta4Smooth, FallBackCodesFromFrequencies) {
    const double N = 500.0;
    const Vec uniform(41, 1.0 / 41.0);
    struct Case {
        const char* why;
        Vec freq;
        int16_t code;
        std::array<double, 4> para;
        Vec density;
    };
    // In every case the true sd is not available, so tmoments are those
    // implied by the fitted beta-binomial: the moments of 40 * beta(a, b).
    const Case cases[] = {
        // Everyone at 10: the observed variance 0 is below the binomial error
        // variance, so the true variance is not positive: mean only, beta = 3.
        {"all at 10", AllAt(10, N, 40), 1, {1, 3, 0, 1}, beta4ref::BetaBinomial(40, 1, 3)},
        // Everyone at the top: beta = 40 / 40 - 1 = 0 is not positive.
        {"all at the top", AllAt(40, N, 40), 0, {1, 1, 0, 1}, uniform},
        // Everyone at 0: the mean-only beta would be infinite.
        {"all at zero", AllAt(0, N, 40), 0, {1, 1, 0, 1}, uniform},
    };
    for (const Case& c : cases) {
        const Fit f = Smooth(c.freq, 40);
        ASSERT_EQ(f.status.status, BetaStatus::kFitted) << c.why;
        EXPECT_EQ(f.status.momentsfit, f.rec.momentsfit) << c.why;
        EXPECT_EQ(f.rec.momentsfit, c.code) << c.why;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(f.rec.beta[i], c.para[i]) << c.why;
        for (std::size_t i = 0; i < 41; ++i) EXPECT_NEAR(f.density[i], c.density[i], 1e-12) << c.why << i;
        const auto truth = beta4ref::TrueMoments({c.para[0], c.para[1], 0.0, 1.0}, 40);
        ExpectMomentsMatch(f.rec.tmoments, truth.data(), 4, c.why);
        ExpectMomentsMatch(f.rec.fmoments, f.rec.rmoments, c.code, c.why);
    }
    // Against the uniform fit with all 500 at 0: LR = 2 N ln(N / (N/41)),
    // Pearson = (N - N/41)^2 / (N/41) + 40 N/41 = 40 N.
    const Fit zero = Smooth(AllAt(0, N, 40), 40);
    EXPECT_NEAR(zero.rec.lrchisq, 2.0 * N * std::log(41.0), 1e-9);
    EXPECT_NEAR(zero.rec.pchisq, 40.0 * N, 1e-9);
}

TEST(Beta4Smooth, ThreeItemFormStaysFinite) {
    // Four score points: the true kurtosis needs (n-2)(n-3) = 0 as divisor and
    // is not available, so no four-moment fit; the fall-backs take over.
    const Fit f = Smooth({10, 30, 40, 20}, 3);
    ASSERT_EQ(f.status.status, BetaStatus::kFitted);
    EXPECT_EQ(f.status.momentsfit, f.rec.momentsfit);
    EXPECT_LE(f.rec.momentsfit, 3);
    EXPECT_EQ(f.rec.tmoments[3], 0.0);
    for (double v : f.rec.beta) EXPECT_TRUE(std::isfinite(v));
    for (double v : f.rec.tmoments) EXPECT_TRUE(std::isfinite(v));
    EXPECT_LT(f.rec.beta[2], f.rec.beta[3]);
    ExpectProportions(f);
    ExpectMomentsMatch(f.rec.fmoments, f.rec.rmoments, f.rec.momentsfit, "three items");
}

TEST(Beta4Smooth, AllZeroFrequenciesGiveUniformWithoutStatistics) {
    const Fit f = Smooth(Vec(11, 0.0), 10);
    ASSERT_EQ(f.status.status, BetaStatus::kNoTotal);
    EXPECT_EQ(f.status.momentsfit, f.rec.momentsfit);
    EXPECT_EQ(f.rec.momentsfit, 0);
    EXPECT_EQ(f.rec.num_persons, 0.0);
    EXPECT_EQ(f.rec.lrchisq, -1.0);
    EXPECT_EQ(f.rec.pchisq, -1.0);
    const double want[4] = {1, 1, 0, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.rec.beta[i], want[i]);
        EXPECT_EQ(f.rec.rmoments[i], 0.0);
        EXPECT_TRUE(std::isfinite(f.rec.tmoments[i]));
    }
    for (double v : f.density) EXPECT_NEAR(v, 1.0 / 11.0, 1e-15);
    EXPECT_NEAR(f.rec.fmoments[0], 5.0, 1e-12);
    EXPECT_NEAR(f.rec.fmoments[1], std::sqrt(120.0 / 12.0), 1e-12);
}

TEST(Beta4Smooth, WithoutFrequenciesUsesCallersMoments) {
    const Beta4 p{2.5, 3.5, 0.1, 0.85};
    const auto obs = ObservedMoments(p, 40);
    Fit f;
    f.density.assign(41, 0.0);
    f.rec.num_items = 40;
    f.rec.num_persons = 123.0;
    f.rec.density = f.density;
    for (std::size_t i = 0; i < 4; ++i) f.rec.rmoments[i] = obs[i];
    const BetaResult r = Beta4Smooth({}, &f.rec);
    ASSERT_EQ(r.status, BetaStatus::kFitted);
    EXPECT_EQ(r.momentsfit, 4);
    EXPECT_EQ(f.rec.momentsfit, 4);
    EXPECT_EQ(f.rec.num_persons, 123.0);
    EXPECT_EQ(f.rec.lrchisq, -1.0);
    EXPECT_EQ(f.rec.pchisq, -1.0);
    EXPECT_NEAR(f.rec.beta[0], p.alpha, kParaTol * p.alpha);
    EXPECT_NEAR(f.rec.beta[1], p.beta, kParaTol * p.beta);
    EXPECT_NEAR(f.rec.beta[2], p.lower, kParaTol);
    EXPECT_NEAR(f.rec.beta[3], p.upper, kParaTol);
    const Vec prob = beta4ref::CompoundBinomial(40, p);
    for (std::size_t i = 0; i < prob.size(); ++i) EXPECT_NEAR(f.density[i], prob[i], kDensityTol) << i;
}

TEST(Beta4Smooth, LongFormWithNarrowLimitsGetsTheRealFit) {
    // 2000 items with limits 0.3 and 0.7: 0.4^2000 is far below the smallest
    // double, yet the fitted distribution is the model's own, with the
    // observed moments (code 4).
    const long n = 2000;
    const auto obs = ObservedMoments({2.5, 3.5, 0.3, 0.7}, n);
    Fit f;
    f.density.assign(n + 1, 0.0);
    f.rec.num_items = n;
    f.rec.density = f.density;
    for (std::size_t i = 0; i < 4; ++i) f.rec.rmoments[i] = obs[i];
    // A fit, with the code of the parameter step.
    const BetaResult r = Beta4Smooth({}, &f.rec);
    ASSERT_EQ(r.status, BetaStatus::kFitted);
    EXPECT_EQ(r.momentsfit, 4);
    EXPECT_EQ(f.rec.momentsfit, 4);
    EXPECT_NEAR(f.rec.beta[2], 0.3, kParaTol);
    EXPECT_NEAR(f.rec.beta[3], 0.7, kParaTol);
    ExpectMomentsMatch(f.rec.fmoments, obs.data(), 4, "fitted vs observed");
    // Nothing below the lower limit's reach: score 0 needs every item wrong
    // at tau >= 0.3.
    EXPECT_LT(f.density[0], 1e-300);
}

TEST(Beta4Smooth, ReliabilityGivingNegativeKUsesBinomialModel) {
    // KR-21 of this form is about 0.86; a KR-20 of 0.5 below it implies a
    // negative item-difficulty variance and so a negative k, which is dropped.
    const Fit viaReliability = Smooth(kNegSkew, 40, 0, -0.5);
    const Fit binomial = Smooth(kNegSkew, 40, 0, 0.0);
    EXPECT_EQ(viaReliability.rec.lordk, 0.0);
    EXPECT_EQ(viaReliability.density, binomial.density);
    EXPECT_EQ(viaReliability.rec.momentsfit, binomial.rec.momentsfit);
}

TEST(Beta4Smooth, LordsModelFromReliabilityReproducesMoments) {
    // A KR-20 of 0.95 above KR-21 gives k > 0; under Lord's two-term model the
    // true raw moments are again exact transforms of the factorial moments,
    // so the reproduced moments follow the fit code as in the binomial case.
    const Fit f = Smooth(kNegSkew, 40, 0, -0.95);
    ASSERT_EQ(f.status.status, BetaStatus::kFitted);
    EXPECT_EQ(f.status.momentsfit, f.rec.momentsfit);
    EXPECT_GT(f.rec.lordk, 0.0);
    ExpectProportions(f);
    EXPECT_GE(f.rec.momentsfit, 3);
    ExpectMomentsMatch(f.rec.fmoments, f.rec.rmoments, f.rec.momentsfit, "Lord");
}

TEST(BetaSmooth, RefusesUnusableRecordsWithoutWriting) {
    const Vec freq(11, 5.0);
    Vec shortDensity(10, -7.0);
    BetaCBinoDist rec;
    rec.num_items = 10;
    rec.lrchisq = 42.0;
    rec.density = shortDensity;
    EXPECT_EQ(BetaSmooth(freq, &rec, 0).status, BetaStatus::kInvalidArguments);  // density one short
    rec.density = {};
    EXPECT_EQ(BetaSmooth(freq, &rec, 0).status, BetaStatus::kInvalidArguments);  // no density
    Vec density(11, -7.0);
    rec.density = density;
    EXPECT_EQ(BetaSmooth(Vec(10, 5.0), &rec, 0).status, BetaStatus::kInvalidArguments);  // frequencies one short
    rec.num_items = 0;
    EXPECT_EQ(BetaSmooth(freq, &rec, 0).status, BetaStatus::kInvalidArguments);  // no items
    EXPECT_EQ(BetaSmooth(freq, nullptr, 0).status, BetaStatus::kInvalidArguments);
    EXPECT_EQ(rec.lrchisq, 42.0);
    EXPECT_EQ(density, Vec(11, -7.0));
    EXPECT_EQ(shortDensity, Vec(10, -7.0));
}

TEST(BetaStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed({BetaStatus::kFitted, BetaStatus::kUniformStandIn, BetaStatus::kNoTotal,
                                        BetaStatus::kNoMemory, BetaStatus::kInvalidArguments});
}

}  // namespace
}  // namespace moldanix
