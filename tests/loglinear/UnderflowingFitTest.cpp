// Log-linear fits whose fitted counts fall below e^-700 at some scores: the
// guard makes them exactly 0, and the iterations must go on without them (a
// working response divided by a fitted count of 0 would make every parameter
// not a number). Such a fit is a valid fit, not one that broke down.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "loglinear/Fixtures.h"
#include "presmoothing/loglinear/MLLogLin.h"
#include "presmoothing/loglinear/UnivPolyLL.h"

namespace moldanix {
namespace {

constexpr double kTotal = 1e6;

// ln N - 2 (x - 40)^2 over the scores 0..80: below -700 from |x - 40| = 19
// on, and its exponential underflows to 0 from |x - 40| = 27 on.
double Exponent(int x) {
    const double d = x - 40;
    return std::log(kTotal) - 2.0 * d * d;
}

// Counts around two quadratics on the log scale, each changed by up to 5 %
// (a pattern no polynomial follows), so that no fit reproduces them and the
// deviance is well above 0: a peak in the middle, whose both tails fall
// below e^-700, and a peak near the top, whose lower tail does.
std::vector<double> PeakedCounts(bool middle = true) {
    std::vector<double> raw(81);
    for (int x = 0; x <= 80; ++x) {
        const double d = x - 75;
        const double eta = middle ? Exponent(x) : std::log(kTotal) - 0.5 * d * d;
        raw[static_cast<std::size_t>(x)] = std::exp(eta) * (1.0 + 0.05 * std::cos(1.7 * x));
    }
    return raw;
}

TEST(UnderflowingFit, FittedCountsBelowTheFloorAreZeroAndTheFitConverges) {
    const std::vector<double> scores = testing::Scores(81);
    for (const bool middle : {true, false}) {
        SCOPED_TRACE(middle ? "peak in the middle" : "peak near the top");
        const std::vector<double> raw = PeakedCounts(middle);
        ASSERT_EQ(raw[0], 0.0);
        const int degree = 2;
        const testing::ReferenceFit ref = testing::FitByNewtonOnPowers(scores, raw, degree);
        ASSERT_TRUE(ref.converged);
        ASSERT_GT(ref.deviance, 1.0L);

        std::vector<double> fit(81, -1.0), para(static_cast<std::size_t>(degree) + 1, 0.0);
        double deviance = -1.0;
        const LogLinResult r = UnivPolyLL(81, static_cast<int16_t>(degree), scores, raw, fit, &deviance, para);
        EXPECT_EQ(r.status, LogLinStatus::kConverged);
        EXPECT_GE(r.iterations, 1);
        EXPECT_LT(r.iterations, kLogLinMaxIterations);
        ASSERT_TRUE(std::isfinite(deviance));
        // The stop rule leaves the deviance within 0.001 of its minimum,
        // give or take the rounding of the sums.
        EXPECT_NEAR(deviance, static_cast<double>(ref.deviance), 2e-3);
        for (const double p : para) EXPECT_TRUE(std::isfinite(p));
        std::size_t zeros = 0;
        for (int x = 0; x <= 80; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const double m = static_cast<double>(ref.fit[i]);
            if (std::log(ref.fit[i]) < -701.0L) {
                EXPECT_EQ(fit[i], 0.0) << x;  // the guard, exactly
                ++zeros;
            } else {
                EXPECT_NEAR(fit[i], m, 1e-3 * m + 1e-12) << x;
            }
        }
        EXPECT_GT(zeros, 20u);
    }
}

// The iterations themselves, on raw powers of the centred score: a positive
// iteration count, not the -k of a fit that broke down.
TEST(UnderflowingFit, IterationsReturnAPositiveCount) {
    const std::vector<double> raw = PeakedCounts();
    std::vector<double> z(81), z2(81);
    for (std::size_t i = 0; i < 81; ++i) {
        z[i] = (static_cast<double>(i) - 40.0) / 40.0;
        z2[i] = z[i] * z[i];
    }
    const std::vector<std::span<const double>> design = {z, z2};
    std::vector<double> para(3), fit(81);
    LogLinModel m;
    m.ncat = 81;
    m.npara = 3;
    m.para = para;
    m.design = design;
    m.rawcounts = raw;
    m.fitcounts = fit;
    EXPECT_GT(MLLogLin(m), 0);
    const testing::ReferenceFit ref = testing::FitByNewtonOnPowers(testing::Scores(81), raw, 2);
    ASSERT_TRUE(ref.converged);
    EXPECT_NEAR(m.deviance, static_cast<double>(ref.deviance), 2e-3);
    for (const double p : para) EXPECT_TRUE(std::isfinite(p));
    EXPECT_EQ(fit[0], 0.0);
    EXPECT_EQ(fit[80], 0.0);
}

// Counts that an exact degree-2 model gives, fitted with degree 3: the fit
// reproduces them, and its deviance is 0 up to rounding (it comes out a
// little below 0), which is an exact fit, not a breakdown.
TEST(UnderflowingFit, AnExactFitWhoseDevianceRoundsBelowZeroIsAFit) {
    std::vector<double> raw(81);
    for (int x = 0; x <= 80; ++x) raw[static_cast<std::size_t>(x)] = std::exp(Exponent(x));
    std::vector<double> fit(81), para(4);
    double deviance = 0.0;
    const LogLinResult r = UnivPolyLL(81, 3, testing::Scores(81), raw, fit, &deviance, para);
    EXPECT_NEAR(deviance, 0.0, 1e-6);
    EXPECT_EQ(r.status, LogLinStatus::kConverged);
}

}  // namespace
}  // namespace moldanix
