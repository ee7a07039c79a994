#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "loglinear/Fixtures.h"
#include "presmoothing/beta4/BetaCBinomial.h"
#include "presmoothing/loglinear/UnivPolyLL.h"
#include "selection/FitStatistics.h"
#include "selection/Status.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;
constexpr double kInf = std::numeric_limits<double>::infinity();

FitStatistics Stats(const Vec& n, const Vec& m, long sample, int p) {
    FitStatistics s;
    EXPECT_EQ(ComputeFitStatistics(n, m, sample, p, s), SelectionStatus::kOk);
    return s;
}

// Values computed from the formulas to 30 digits with an arbitrary-precision
// library, outside this program.
struct Case {
    Vec n, m;
    double g2, pearson, ft, cr;
    Vec residual;
};

TEST(FitStatistics, MatchIndependentValues) {
    const Case cases[] = {
        {{2, 3, 5}, {2.5, 2.5, 5}, 0.20135513550688873, 0.2, 0.21220674616176941,
         0.20029942079497718, {-0.17036042041342751, 0.41542601721347744, 0.10298202532712779}},
        // An empty score point with a positive fitted count.
        {{0, 4, 10, 6}, {1, 5, 9, 5}, 2.5099205841703035, 1.5111111111111111, 2.0676842498611253,
         1.7103865337025495,
         {-1.2360679774997897, -0.34650771745605031, 0.39613992022555949, 0.51266535889192868}},
        // Fractional counts (frequencies as read may have them).
        {{12, 0, 7.5, 0.5}, {10, 1.5, 8, 0.5}, 3.4076395459913435, 1.93125, 3.2008637297106876,
         2.2231255402374672,
         {0.66652865316889519, -1.6457513110645906, -0.090473911589547857, 0.19980084500925928}},
    };
    for (const Case& c : cases) {
        const FitStatistics s = Stats(c.n, c.m, 20, 2);
        EXPECT_NEAR(s.g2, c.g2, 1e-14);
        EXPECT_NEAR(s.pearson, c.pearson, 1e-14);
        EXPECT_NEAR(s.freeman_tukey, c.ft, 1e-14);
        EXPECT_NEAR(s.cressie_read, c.cr, 1e-14);
        ASSERT_EQ(s.ft_residual.size(), c.residual.size());
        double largest = 0.0;
        for (std::size_t i = 0; i < c.residual.size(); ++i) {
            EXPECT_NEAR(s.ft_residual[i], c.residual[i], 1e-14) << i;
            largest = std::max(largest, std::fabs(c.residual[i]));
        }
        EXPECT_DOUBLE_EQ(s.max_ft_residual, largest);
        EXPECT_EQ(s.parameters, 2);
        EXPECT_EQ(s.df, static_cast<long>(c.n.size()) - 2);
        const double ln20 = std::log(20.0);
        EXPECT_NEAR(s.criteria.aic, c.g2 + 4.0, 1e-13);
        EXPECT_NEAR(s.criteria.bic, c.g2 + 2.0 * ln20, 1e-13);
        EXPECT_NEAR(s.criteria.caic, c.g2 + 2.0 * (ln20 + 1.0), 1e-13);
    }
}

TEST(FitStatistics, EmptyFittedScorePoints) {
    // Nothing fitted and nothing observed contributes nothing.
    const FitStatistics both = Stats({0, 3, 5}, {0, 3, 5}, 8, 1);
    EXPECT_EQ(both.g2, 0.0);
    EXPECT_EQ(both.pearson, 0.0);
    EXPECT_EQ(both.cressie_read, 0.0);
    EXPECT_EQ(both.ft_residual[0], 0.0);
    // Something observed where nothing is fitted: the fit is impossible.
    const FitStatistics obs = Stats({1, 3, 4}, {0, 3, 5}, 8, 1);
    EXPECT_EQ(obs.g2, kInf);
    EXPECT_EQ(obs.pearson, kInf);
    EXPECT_EQ(obs.cressie_read, kInf);
    EXPECT_EQ(obs.criteria.aic, kInf);
    EXPECT_EQ(obs.criteria.caic, kInf);
    EXPECT_TRUE(std::isfinite(obs.freeman_tukey));
    EXPECT_NEAR(obs.ft_residual[0], std::sqrt(2.0), 1e-15);  // 1 + sqrt(2) - 1
}

TEST(FitStatistics, PerfectFitResidualsNearZero) {
    // With m = n the residual sqrt(n) + sqrt(n+1) - sqrt(4n+1) is positive and
    // below 1/(4 sqrt(n)): it vanishes as the counts grow.
    const Vec n = {0, 1, 4, 25, 100, 1e4, 1e6};
    const FitStatistics s = Stats(n, n, 1010130, 3);
    EXPECT_EQ(s.g2, 0.0);
    EXPECT_EQ(s.pearson, 0.0);
    EXPECT_EQ(s.cressie_read, 0.0);
    EXPECT_EQ(s.ft_residual[0], 0.0);
    for (std::size_t i = 1; i < n.size(); ++i) {
        EXPECT_GT(s.ft_residual[i], 0.0) << n[i];
        EXPECT_LE(s.ft_residual[i], 0.25 / std::sqrt(n[i])) << n[i];
    }
    EXPECT_LT(s.ft_residual.back(), 2.5e-4);
    EXPECT_DOUBLE_EQ(s.max_ft_residual, s.ft_residual[1]);
}

TEST(FitStatistics, RejectsUnusableInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        Vec n, m;
        long sample;
        int p;
        SelectionStatus want;
    };
    const Bad bad[] = {
        {{}, {}, 10, 1, SelectionStatus::kEmpty},
        {{1, 2}, {1, 2, 0}, 10, 1, SelectionStatus::kSizeMismatch},
        {{1, nan}, {1, 2}, 10, 1, SelectionStatus::kNotFinite},
        {{1, 2}, {1, nan}, 10, 1, SelectionStatus::kNotFinite},
        {{1, 2}, {1, kInf}, 10, 1, SelectionStatus::kNotFinite},
        {{1, -2}, {1, 2}, 10, 1, SelectionStatus::kInvalidCount},
        {{1, 2}, {-1, 2}, 10, 1, SelectionStatus::kInvalidCount},
        {{1, 2}, {1, 2}, 10, 0, SelectionStatus::kInvalidParameters},
        {{1, 2}, {1, 2}, 10, 3, SelectionStatus::kInvalidParameters},
        {{1, 2}, {1, 2}, 0, 1, SelectionStatus::kInvalidSampleSize},
    };
    for (const Bad& b : bad) {
        FitStatistics s;
        s.g2 = 99.0;
        s.ft_residual = {5.0};
        EXPECT_EQ(ComputeFitStatistics(b.n, b.m, b.sample, b.p, s), b.want);
        EXPECT_EQ(s.g2, 0.0);
        EXPECT_TRUE(s.ft_residual.empty());
    }
}

TEST(FitStatistics, ParameterCounts) {
    EXPECT_EQ(LogLinearParameters(1, 41), 2);
    EXPECT_EQ(LogLinearParameters(6, 41), 7);
    EXPECT_EQ(LogLinearParameters(39, 41), 40);
    EXPECT_EQ(LogLinearParameters(40, 41), 41);  // saturated
    EXPECT_EQ(LogLinearParameters(50, 41), 41);
    EXPECT_EQ(LogLinearParameters(0, 41), 0);
    EXPECT_EQ(LogLinearParameters(2, 0), 0);
    const int want[] = {1, 2, 3, 5, 5};
    for (int code = 0; code <= 4; ++code) EXPECT_EQ(Beta4Parameters(code), want[code]) << code;
    EXPECT_EQ(Beta4Parameters(-1), 0);
    EXPECT_EQ(Beta4Parameters(5), 0);
}

TEST(ChiSquareTail, KnownQuantilesAndLimits) {
    // Quantiles of chi-square(1) at 0.95, 0.99, 0.999, and two far-tail values
    // computed to 30 digits outside this program.
    struct Q {
        double x, p, rel;
    };
    const Q q[] = {{3.841459, 0.049999994653195765, 1e-12},
                   {6.634897, 0.0099999977602824721, 1e-12},
                   {10.827566, 0.0010000000921737458, 1e-12},
                   {100.0, 1.5239706048321052e-23, 1e-12},
                   {1000.0, 1.7958327848007262e-219, 1e-11}};
    for (const Q& c : q) EXPECT_NEAR(ChiSquareUpperTail1(c.x), c.p, c.rel * c.p) << c.x;
    // Closed form: P(X > 1) = erfc(1/sqrt(2)) = 2 (1 - Phi(1)).
    EXPECT_NEAR(ChiSquareUpperTail1(1.0), 0.31731050786291410, 1e-15);
    EXPECT_EQ(ChiSquareUpperTail1(0.0), 1.0);
    EXPECT_EQ(ChiSquareUpperTail1(-0.5), 1.0);
    EXPECT_EQ(ChiSquareUpperTail1(kInf), 0.0);
    EXPECT_TRUE(std::isnan(ChiSquareUpperTail1(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(TestNested(kInf, 5.0).p_value, 0.0);
    EXPECT_TRUE(std::isnan(TestNested(kInf, kInf).delta));
    const NestedTest t = TestNested(12.5, 8.658541);
    EXPECT_DOUBLE_EQ(t.delta, 12.5 - 8.658541);
    EXPECT_NEAR(t.p_value, 0.05, 1e-8);
}

// Fitted counts of the program's log-linear fit of every degree to Counts41.
struct ProgramFit {
    Vec fit;
    double deviance = 0.0;
};

ProgramFit FitProgram(const Vec& raw, int degree) {
    ProgramFit f;
    f.fit.assign(raw.size(), 0.0);
    Vec para(static_cast<std::size_t>(degree) + 1, 0.0);
    const Vec scores = testing::Scores(raw.size());
    const LogLinResult r = UnivPolyLL(static_cast<long>(raw.size()), static_cast<int16_t>(degree),
                                      scores, raw, f.fit, &f.deviance, para);
    EXPECT_EQ(r.status, LogLinStatus::kConverged);
    EXPECT_GT(r.iterations, 0);
    return f;
}

double Total(const Vec& v) {
    long double s = 0;
    for (double x : v) s += x;
    return static_cast<double>(s);
}

TEST(FitStatistics, GSquaredIsTheLogLinearDeviance) {
    // The run fits the proportions times the rounded sample size; here that is
    // the counts themselves (4002 examinees, empty bottom score points).
    const Vec raw = testing::Counts41();
    for (int d = 1; d <= 8; ++d) {
        const ProgramFit f = FitProgram(raw, d);
        const FitStatistics s = Stats(raw, f.fit, 4002, LogLinearParameters(d, 41));
        EXPECT_NEAR(s.g2, f.deviance, 1e-12 * f.deviance) << d;
        // The fit stops before its total matches in every digit, so the
        // total term is small but not zero.
        EXPECT_NEAR(Total(f.fit), Total(raw), 1e-3) << d;
        EXPECT_EQ(s.df, 41 - 1 - d);
    }
}

TEST(FitStatistics, DifferencesMatchAPoissonRegression) {
    // An independent Poisson regression on raw powers of the score, fitted by
    // Newton's method in long double; its AIC is on the log-likelihood scale,
    // -2 sum (n ln m - m - ln n!) + 2p.
    const Vec raw = testing::Counts41();
    const Vec x = testing::Scores(raw.size());
    constexpr int kDegrees = 6;
    std::vector<double> g2(kDegrees + 1), aic(kDegrees + 1), ref_dev(kDegrees + 1),
        ref_aic(kDegrees + 1);
    for (int d = 1; d <= kDegrees; ++d) {
        const auto u = static_cast<std::size_t>(d);
        const ProgramFit f = FitProgram(raw, d);
        const FitStatistics s = Stats(raw, f.fit, 4002, LogLinearParameters(d, 41));
        g2[u] = s.g2;
        aic[u] = s.criteria.aic;
        const testing::ReferenceFit r = testing::FitByNewtonOnPowers(x, raw, d);
        ASSERT_TRUE(r.converged) << d;
        long double loglik = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const long double n = raw[i];
            loglik += (n > 0 ? n * std::log(r.fit[i]) : 0.0L) - r.fit[i] - std::lgamma(n + 1.0L);
        }
        ref_dev[u] = static_cast<double>(r.deviance);
        ref_aic[u] = static_cast<double>(-2 * loglik + 2 * (d + 1));
    }
    // The program's fit stops once a step gains less than 0.001 in deviance.
    for (std::size_t d = 2; d <= static_cast<std::size_t>(kDegrees); ++d) {
        EXPECT_NEAR(g2[d] - g2[1], ref_dev[d] - ref_dev[1], 2e-3) << d;
        EXPECT_NEAR(aic[d] - aic[1], ref_aic[d] - ref_aic[1], 2e-3) << d;
        // Nested fits: one more term never fits worse.
        EXPECT_GE(TestNested(g2[d - 1], g2[d]).delta, 0.0) << d;
        EXPECT_GE(ref_dev[d - 1] - ref_dev[d], 0.0) << d;
    }
}

TEST(FitStatistics, MatchBeta4FitStatistics) {
    // The Beta4 routine's own chi-squares over the same fitted counts.
    const Vec raw = testing::Counts41();
    Vec density(raw.size(), 0.0);
    BetaCBinoDist beta;
    beta.num_items = 40;
    beta.density = density;
    ASSERT_EQ(Beta4Smooth(raw, &beta).status, BetaStatus::kFitted);
    Vec fitted(density);
    for (double& v : fitted) v *= beta.num_persons;
    const FitStatistics s = Stats(raw, fitted, 4002, Beta4Parameters(beta.momentsfit));
    EXPECT_NEAR(s.g2, beta.lrchisq, 1e-9 * beta.lrchisq);
    EXPECT_NEAR(s.pearson, beta.pchisq, 1e-9 * beta.pchisq);
    EXPECT_EQ(s.df, 41 - Beta4Parameters(beta.momentsfit));
}

TEST(SelectionStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed(
        {SelectionStatus::kOk, SelectionStatus::kEmpty, SelectionStatus::kSizeMismatch,
         SelectionStatus::kInvalidCount, SelectionStatus::kNotFinite, SelectionStatus::kInvalidParameters,
         SelectionStatus::kInvalidSampleSize, SelectionStatus::kNoScoresInside, SelectionStatus::kNoMemory});
}

}  // namespace
}  // namespace moldanix
