#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "loglinear/Fixtures.h"
#include "presmoothing/loglinear/MLLogLin.h"
#include "presmoothing/loglinear/UnivPolyLL.h"
#include "presmoothing/loglinear/orthpoly.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

// The fit stops once a step lowers the deviance by less than this.
constexpr double kStopDeviance = 0.001;
static_assert(kStopDeviance == kLogLinDevianceStep);
// Round-off in a deviance summed over a few dozen categories of order 1e3.
constexpr double kDevianceRoundoff = 1e-9;

struct Fit {
    LogLinResult result;
    double deviance = 0.0;
    std::vector<double> fit;
    std::vector<double> para;
};

Fit RunFit(const std::vector<double>& raw, int degree, const std::vector<double>& scores) {
    Fit f;
    f.fit.assign(raw.size(), -1.0);
    f.para.assign(static_cast<std::size_t>(degree) + 1, -1.0);
    f.result = UnivPolyLL(static_cast<long>(raw.size()), static_cast<int16_t>(degree), scores, raw,
                         f.fit, &f.deviance, f.para);
    return f;
}

Fit RunFit(const std::vector<double>& raw, int degree) {
    return RunFit(raw, degree, testing::Scores(raw.size()));
}

class RealisticDegrees : public ::testing::TestWithParam<int> {};

// At the stop the last Newton step lowered the deviance by less than
// kStopDeviance; to second order that decrease is the Newton decrement
// g'H^-1 g, with g = X'(raw - fit) and H = X' diag(fit) X, and the score left
// after the step is smaller still. For a polynomial q = Xv of degree <= C,
// Cauchy-Schwarz gives |sum q (raw - fit)| = |v'g| <= sqrt(v'Hv * g'H^-1 g)
// < sqrt(kStopDeviance * sum fit q^2).
TEST_P(RealisticDegrees, FitReproducesTotalAndFirstCMoments) {
    const int degree = GetParam();
    const std::vector<double> raw = testing::Counts41();
    const Fit f = RunFit(raw, degree);
    ASSERT_EQ(f.result.status, LogLinStatus::kConverged);
    ASSERT_GE(f.result.iterations, 1);
    ASSERT_LE(f.result.iterations, 29);
    for (int r = 0; r <= degree; ++r) {
        double observed = 0, fitted = 0, weight = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const double q = std::pow((static_cast<double>(i) - 20.0) / 20.0, r);
            observed += q * raw[i];
            fitted += q * f.fit[i];
            weight += q * q * f.fit[i];
        }
        EXPECT_NEAR(fitted, observed, std::sqrt(kStopDeviance * weight)) << "moment " << r;
    }
}

// The deviance is a strictly convex function of the parameters with its
// minimum at the independent fit; stopping short of it by the rule leaves at
// most about one last decrease, kStopDeviance, above it. Near the minimum the
// excess is about sum (fit - ref)^2 / ref, which bounds each fitted count.
TEST_P(RealisticDegrees, AgreesWithAnIndependentNewtonFitOnRawPowers) {
    const int degree = GetParam();
    const std::vector<double> raw = testing::Counts41();
    const testing::ReferenceFit ref = testing::FitByNewtonOnPowers(testing::Scores(41), raw, degree);
    ASSERT_TRUE(ref.converged);
    const Fit f = RunFit(raw, degree);
    const double dstar = static_cast<double>(ref.deviance);
    EXPECT_GE(f.deviance, dstar - kDevianceRoundoff);
    EXPECT_LE(f.deviance, dstar + kStopDeviance);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const double m = static_cast<double>(ref.fit[i]);
        EXPECT_NEAR(f.fit[i], m, std::sqrt(2.0 * kStopDeviance * m) + 1e-12) << "category " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Degrees1To10, RealisticDegrees, ::testing::Range(1, 11));

TEST(UnivPolyLL, LowDegreeDoesNotReproduceTheNextMoment) {
    // The skewed fixture is far from a discretised exponential tilt, so the
    // variance of the degree-1 fit misses the observed one by more than the
    // moment tolerance.
    const std::vector<double> raw = testing::Counts41();
    const Fit f = RunFit(raw, 1);
    double observed = 0, fitted = 0, weight = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const double q = std::pow((static_cast<double>(i) - 20.0) / 20.0, 2);
        observed += q * raw[i];
        fitted += q * f.fit[i];
        weight += q * q * f.fit[i];
    }
    EXPECT_GT(std::fabs(fitted - observed), 10.0 * std::sqrt(kStopDeviance * weight));
}

TEST(UnivPolyLL, SaturatedModelCopiesTheCounts) {
    struct Case {
        std::vector<double> raw;
        int degree;
    };
    const Case cases[] = {
        {{3, 0, 7, 1, 2}, 4},
        {{3, 0, 7, 1, 2}, 15},
        {{9}, 1},
        {{2, 5}, 1},
    };
    for (const Case& c : cases) {
        const Fit f = RunFit(c.raw, c.degree);
        EXPECT_EQ(f.result.status, LogLinStatus::kSaturated);
        EXPECT_TRUE(f.result.fitted());
        EXPECT_EQ(f.result.iterations, 0);
        EXPECT_EQ(f.deviance, 0.0);
        EXPECT_EQ(f.fit, c.raw);
        for (double p : f.para) EXPECT_EQ(p, -1.0);
    }
}

// All counts zero: the start is 0.5 everywhere, every iteration lowers every
// log count by exactly 1 (the working response is eta - 1), so after k
// iterations each fit is 0.5 e^-k and the deviance, made only of fitted
// counts, is ncat e^-k. The rule stops at the first k with
// ncat e^-k (e - 1) < 0.001.
int ZeroCountIterations(long ncat) {
    int k = 1;
    while (static_cast<double>(ncat) * std::exp(-k) * (std::exp(1.0) - 1.0) >= kStopDeviance) ++k;
    return k;
}

TEST(UnivPolyLL, AllZeroCountsDecayGeometricallyToTheStopRule) {
    // Twelve iterations of exp and the solver: relative error well below 1e-9.
    constexpr double kRel = 1e-9;
    for (long ncat : {5L, 41L, 2001L}) {
        for (int degree : {1, 3}) {
            const Fit f = RunFit(std::vector<double>(static_cast<std::size_t>(ncat), 0.0), degree);
            const int k = ZeroCountIterations(ncat);
            EXPECT_EQ(f.result.status, LogLinStatus::kConverged) << ncat << "," << degree;
            EXPECT_EQ(f.result.iterations, k) << ncat << "," << degree;
            EXPECT_NEAR(f.deviance, static_cast<double>(ncat) * std::exp(-k),
                        kRel * f.deviance);
            double total = 0;
            for (double v : f.fit) {
                EXPECT_NEAR(v, 0.5 * std::exp(-k), kRel * v);
                total += v;
            }
            EXPECT_NEAR(f.deviance, 2.0 * total, kRel * f.deviance);
        }
    }
}

struct DirectModel {
    OrthPolyTable table;
    std::vector<std::span<const double>> design;
    std::vector<double> para, fit;
    LogLinModel model;

    DirectModel(const std::vector<double>& raw, int degree) {
        const long ncat = static_cast<long>(raw.size());
        EXPECT_EQ(InitOrthPoly(degree, ncat, testing::Scores(raw.size()), table), 0);
        for (long j = 1; j <= degree; ++j) design.push_back(table.row(j));
        para.assign(static_cast<std::size_t>(degree) + 1, 0.0);
        fit.assign(raw.size(), 0.0);
        model.ncat = static_cast<int>(ncat);
        model.npara = degree + 1;
        model.para = para;
        model.design = design;
        model.rawcounts = raw;
        model.fitcounts = fit;
    }
};

TEST(MLLogLin, IterationLimitNegatesTheCountEvenWhenTheRuleIsMetOnTheLast) {
    const std::vector<double> raw(41, 0.0);
    const int k = ZeroCountIterations(41);  // 12
    struct Case {
        int maxiter, expected;
    };
    const Case cases[] = {{5, -5}, {k, -k}, {k + 1, k}, {30, k}};
    for (const Case& c : cases) {
        DirectModel d(raw, 2);
        EXPECT_EQ(MLLogLin(d.model, c.maxiter), c.expected) << c.maxiter;
        // The last iterate stays in the outputs.
        EXPECT_NEAR(d.model.deviance, 41.0 * std::exp(-std::abs(c.expected)), 1e-9);
    }
    DirectModel d(raw, 2);
    EXPECT_EQ(MLLogLin(d.model), k);
}

TEST(UnivPolyLL, FailureBeforeTheFirstPredictionLeavesNaNNotTheEarlierFit) {
    std::vector<double> fit(41), para(4);
    double deviance = 0;
    const std::vector<double> scores = testing::Scores(41);
    const std::vector<double> good = testing::Counts41();
    ASSERT_EQ(UnivPolyLL(41, 3, scores, good, fit, &deviance, para).status,
              LogLinStatus::kConverged);
    ASSERT_TRUE(std::isfinite(deviance));

    // Counts below e^-700 give the start weights of exactly 0, so the first
    // cross-product matrix is zero and not positive definite.
    const std::vector<double> tiny(41, 1e-305);
    ASSERT_LT(std::log(1e-305), -700.0);
    const LogLinResult failed = UnivPolyLL(41, 3, scores, tiny, fit, &deviance, para);
    EXPECT_EQ(failed.status, LogLinStatus::kFailed);
    EXPECT_FALSE(failed.fitted());
    EXPECT_TRUE(std::isnan(deviance));
    for (double v : fit) EXPECT_TRUE(std::isnan(v));
}

TEST(MLLogLin, DegenerateDesignFailsAtTheFirstMatrix) {
    const std::vector<double> raw = {4, 6, 9, 3, 1};
    const std::vector<double> zero(5, 0.0);
    const std::vector<std::span<const double>> design = {zero};
    std::vector<double> para(2), fit(5, 7.0);
    LogLinModel m;
    m.ncat = 5;
    m.npara = 2;
    m.para = para;
    m.deviance = 7.0;
    m.design = design;
    m.rawcounts = raw;
    m.fitcounts = fit;
    EXPECT_EQ(MLLogLin(m), -1);
    EXPECT_TRUE(std::isnan(m.deviance));
    for (double v : fit) EXPECT_TRUE(std::isnan(v));
}

// A count that is not a number starts at a not-a-number log count: its
// weight is 0, but 0 times that response still makes X'Wy, and so every
// parameter, not a number. The predictor is then nowhere above -700, every
// fitted count is 0, the deviance carries the count's NaN, and the next
// weights (the fitted counts) give a zero matrix, which ends the fit with -1.
TEST(UnivPolyLL, NotANumberInTheCountsPropagatesToTheDeviance) {
    std::vector<double> raw = testing::Counts41();
    raw[17] = std::numeric_limits<double>::quiet_NaN();
    const Fit f = RunFit(raw, 4);
    EXPECT_TRUE(std::isnan(f.deviance));
    for (double v : f.fit) EXPECT_EQ(v, 0.0);
    for (double p : f.para) EXPECT_TRUE(std::isnan(p));
    EXPECT_EQ(f.result.status, LogLinStatus::kFailed);
}

// A form whose lower half is empty, fitted with degree 10: the iterations
// drive the empty categories down until a step overshoots, a fitted count
// overflows and the next solve yields a predictor that is not a number.
// Such a predictor is not above -700, so every fitted count becomes 0: the
// deviance is then exactly 2 * sum(-(raw - 0)) = -2 * total, and a negative
// deviance marks the fit as failed, not merely unconverged.
TEST(UnivPolyLL, DivergingFitEndsWithZeroCountsAndNegativeDeviance) {
    std::vector<double> raw(11, 0.0);
    for (double v : {1, 1, 1, 2, 3, 3, 4, 4, 6, 8, 11, 17, 27, 43, 69}) raw.push_back(v);
    double total = 0;
    for (double v : raw) total += v;
    const Fit f = RunFit(raw, 10);
    EXPECT_EQ(f.deviance, -2.0 * total);
    for (double v : f.fit) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(f.result.status, LogLinStatus::kFailed);
    EXPECT_GE(f.result.iterations, 1);
    EXPECT_LE(f.result.iterations, 30);
}

TEST(UnivPolyLL, UnusableArgumentsWriteNaNAndAreRefused) {
    const std::vector<double> raw = testing::Counts41();
    const std::vector<double> scores = testing::Scores(41);
    std::vector<double> fit(41, 1.0), para(16, 1.0), shortpara(2, 1.0);
    double deviance = 1.0;
    struct Case {
        const char* what;
        long ncat;
        int16_t degree;
        std::span<const double> scores;
        std::span<double> para;
    };
    const Case cases[] = {
        {"degree 0", 41, 0, scores, para},
        {"no categories", 0, 2, scores, para},
        {"scores too short", 41, 2, std::span<const double>(scores).first(40), para},
        {"para too short", 41, 2, scores, shortpara},
    };
    for (const Case& c : cases) {
        fit.assign(41, 1.0);
        deviance = 1.0;
        EXPECT_EQ(UnivPolyLL(c.ncat, c.degree, c.scores, raw, fit, &deviance, c.para).status,
                  LogLinStatus::kInvalidArguments)
            << c.what;
        EXPECT_TRUE(std::isnan(deviance)) << c.what;
        if (c.ncat > 0) {
            for (double v : fit) EXPECT_TRUE(std::isnan(v)) << c.what;
        }
    }
}

// Every size and degree the program can meet, on awkward inputs: the result
// stays a valid status, and realistic inputs converge to their total.
TEST(UnivPolyLL, AnySizeAndDegreeOnAwkwardInputsStaysWellDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (long ncat : {1L, 2L, 3L, 4L, 41L, 2001L}) {
        const auto n = static_cast<std::size_t>(ncat);
        std::vector<double> smooth(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double z = (static_cast<double>(i) + 0.5) / static_cast<double>(n) - 0.6;
            smooth[i] = std::round(4000.0 / static_cast<double>(n) * 3.0 * std::exp(-8.0 * z * z));
        }
        std::vector<std::vector<double>> inputs = {smooth, std::vector<double>(n, 0.0),
                                                   std::vector<double>(n, 1e-305),
                                                   std::vector<double>(n, 1e200)};
        for (double bad : {nan, inf, -3.0}) {
            std::vector<double> v = smooth;
            v[n / 2] = bad;
            inputs.push_back(v);
        }
        for (int degree = 1; degree <= 15; ++degree) {
            for (std::size_t k = 0; k < inputs.size(); ++k) {
                const Fit f = RunFit(inputs[k], degree);
                const LogLinStatus st = f.result.status;
                EXPECT_NE(st, LogLinStatus::kInvalidArguments) << ncat << "," << degree << "," << k;
                EXPECT_NE(st, LogLinStatus::kNoMemory) << ncat << "," << degree << "," << k;
                EXPECT_EQ(st == LogLinStatus::kSaturated, degree >= ncat - 1)
                    << ncat << "," << degree << "," << k;
                EXPECT_GE(f.result.iterations, 0) << ncat << "," << degree << "," << k;
                EXPECT_LE(f.result.iterations, 30) << ncat << "," << degree << "," << k;
            }
            if (degree < ncat - 1 && degree <= 8) {
                const Fit f = RunFit(smooth, degree);
                double raw = 0, fitted = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    raw += smooth[i];
                    fitted += f.fit[i];
                }
                EXPECT_EQ(f.result.status, LogLinStatus::kConverged) << ncat << "," << degree;
                // The total is the score of the intercept: bounded as for the moments.
                EXPECT_NEAR(fitted, raw, std::sqrt(kStopDeviance * fitted)) << ncat << "," << degree;
            }
        }
    }
}

}  // namespace
}  // namespace moldanix

namespace moldanix {
namespace {

// 2 sum [raw ln(raw / fit) - (raw - fit)], summed in the routine's order and
// without any allowance for round-off.
double PlainDeviance(const std::vector<double>& raw, const std::vector<double>& fit) {
    double sum = 0.0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != 0.0 && fit[i] != 0.0) {
            sum += raw[i] * std::log(raw[i] / fit[i]) - (raw[i] - fit[i]);
        } else {
            sum -= raw[i] - fit[i];
        }
    }
    return 2.0 * sum;
}

// Counts that are exactly exp of a quadratic in the score: every degree from
// 2 up reproduces them, so the deviance is 0 but for round-off, which can
// leave the plain sum a little below 0. Such a fit is an exact fit with
// deviance 0, converged, never a fit that broke down.
TEST(UnivPolyLL, AnExactFitWhoseDevianceRoundsBelowZeroIsAnExactFit) {
    const struct {
        double a, b, total;
    } shapes[] = {{-0.45, 0.14, 200}, {-0.2, 0.0, 150}, {-0.3, -0.1, 800}, {-0.12, 0.05, 50}};
    int below_zero = 0;
    for (const auto& s : shapes) {
        std::vector<double> raw;
        for (int x = 0; x < 12; ++x) {
            const double z = x - 5.5;
            raw.push_back(s.total * std::exp(s.a * z * z / 4 + s.b * z));
        }
        for (int degree = 2; degree <= 6; ++degree) {
            const Fit f = RunFit(raw, degree);
            EXPECT_EQ(f.result.status, LogLinStatus::kConverged) << s.a << " degree " << degree;
            EXPECT_GE(f.deviance, 0.0) << s.a << " degree " << degree;
            EXPECT_LT(f.deviance, 1e-9) << s.a << " degree " << degree;
            for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_NEAR(f.fit[i], raw[i], 1e-9 * raw[i]);
            const double plain = PlainDeviance(raw, f.fit);
            EXPECT_LT(std::fabs(plain), 1e-9);
            if (plain < 0.0) ++below_zero;
        }
    }
    // The table holds fits that a plain sum would call negative.
    EXPECT_GT(below_zero, 0);
}

// A fit that is far from exact keeps its deviance, and a deviance below 0 by
// more than round-off is still a breakdown: the allowance is relative to the
// magnitudes summed, a few hundred units in their last place.
TEST(UnivPolyLL, TheRoundOffAllowanceIsAFewHundredUnitsInTheLastPlace) {
    static_assert(kLogLinDevianceRoundoff >= 64 && kLogLinDevianceRoundoff <= 1024);
    const Fit f = RunFit({3, 9, 14, 11, 6, 2, 1}, 1);
    EXPECT_EQ(f.result.status, LogLinStatus::kConverged);
    EXPECT_GT(f.deviance, 1.0);
    EXPECT_DOUBLE_EQ(f.deviance, PlainDeviance({3, 9, 14, 11, 6, 2, 1}, f.fit));
}

TEST(LogLinStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed({LogLinStatus::kConverged, LogLinStatus::kSaturated,
                                        LogLinStatus::kNotConverged, LogLinStatus::kFailed,
                                        LogLinStatus::kNoMemory, LogLinStatus::kInvalidArguments});
}

}  // namespace
}  // namespace moldanix
