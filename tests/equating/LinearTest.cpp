// Linear and mean equating.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "equating/linequate.h"
#include "support/Precondition.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;

// A few sums of O(1) products and one square root per moment.
constexpr double kTol = 1e-12;

// Fills the output with -99 first, so a score that LinearEquate leaves unwritten fails the
// caller's comparison. The status check is an EXPECT, which lets the values come back even after a
// mismatch.
Vec Linear(const Vec& x, const Vec& y, int16_t fmean) {
    Vec out(x.size(), -99.0);
    EXPECT_EQ(
        LinearEquate(static_cast<int>(x.size()), static_cast<int>(y.size()), x, y, fmean, out),
        EquateStatus::kOk);
    return out;
}

struct LineCase {
    const char* name;
    Vec x, y;
    int16_t fmean;
    double slope, intercept;
};

// The slope is sd(Y)/sd(X), or 1 when fmean is 1, and the intercept is mean(Y) - slope * mean(X).
// For "unbounded" that is 1.5/0.5 = 3 and 1.5 - 3 * 1.5 = -3, so score 3 goes to 6.
TEST(LinearEquate, MatchesClosedFormLines) {
    const double r2 = std::sqrt(2.0);
    const std::vector<LineCase> cases = {
        // X mean 0.5, sd 0.5; Y mean 1, sd sqrt(0.5).
        {"linear", {0.5, 0.5}, {0.25, 0.5, 0.25}, 0, r2, 1 - 0.5 * r2},
        {"mean", {0.5, 0.5}, {0.25, 0.5, 0.25}, 1, 1.0, 0.5},
        // X mean 1.5, sd 0.5; Y mean 1.5, sd 1.5: the line leaves the Form Y
        // range on both sides (-3 and 6).
        {"unbounded", {0, 0.5, 0.5, 0}, {0.5, 0, 0, 0.5}, 0, 3.0, -3.0},
        {"identical", {0.1, 0.2, 0.4, 0.3}, {0.1, 0.2, 0.4, 0.3}, 0, 1.0, 0.0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec eq = Linear(c.x, c.y, c.fmean);
        for (std::size_t i = 0; i < eq.size(); ++i)
            EXPECT_NEAR(eq[i], c.intercept + c.slope * static_cast<double>(i), kTol)
                << "score " << i;
    }
}

TEST(LinearEquate, EquatedScoresMatchFormYMoments) {
    const Vec x = {0.05, 0.15, 0.3, 0.25, 0.15, 0.1};
    const Vec y = {0.1, 0.1, 0.2, 0.3, 0.1, 0.1, 0.05, 0.05};
    // The weights must sum to 1, since nothing divides by their total. The mean needs a loop of
    // its own because the variance loop uses its final value.
    auto moments = [](const Vec& values, const Vec& w) {
        double m = 0, v = 0;
        for (std::size_t i = 0; i < w.size(); ++i) m += w[i] * values[i];
        for (std::size_t i = 0; i < w.size(); ++i) v += w[i] * (values[i] - m) * (values[i] - m);
        return std::pair{m, std::sqrt(v)};
    };
    Vec yscores(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) yscores[i] = static_cast<double>(i);
    const auto [ymean, ysd] = moments(yscores, y);

    // Equated scores are weighted with Form X's proportions, not Form Y's: it is the Form X group
    // whose mean and spread must land on those of Form Y.
    const auto [lmean, lsd] = moments(Linear(x, y, 0), x);
    EXPECT_NEAR(lmean, ymean, kTol);
    EXPECT_NEAR(lsd, ysd, kTol);

    // Mean equating moves the mean and keeps the Form X spread.
    Vec xscores(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) xscores[i] = static_cast<double>(i);
    const auto [mmean, msd] = moments(Linear(x, y, 1), x);
    EXPECT_NEAR(mmean, ymean, kTol);
    EXPECT_NEAR(msd, moments(xscores, x).second, kTol);
}

// All the weight of x sits on score 1, so its spread is 0 while that of y is sqrt(0.5). The three
// linear results must then be infinite or NaN, under a kOk status.
TEST(LinearEquate, ZeroFormXSpreadIsNotGuarded) {
    const Vec x = {0, 1, 0};
    const Vec y = {0.25, 0.5, 0.25};
    for (double v : Linear(x, y, 0)) EXPECT_FALSE(std::isfinite(v));
    // Mean equating needs no spread: 1 - 1 + i.
    const Vec mean = Linear(x, y, 1);
    for (std::size_t i = 0; i < mean.size(); ++i)
        EXPECT_NEAR(mean[i], static_cast<double>(i), kTol);
}

TEST(LinearEquateDeathTest, CountsBelowOneWriteNothingAndCountsBeyondArraysAreRefused) {
    const Vec x = {0.5, 0.5};
    const Vec y = {0.25, 0.5, 0.25};
    Vec out(2, 42.0);
    EXPECT_EQ(LinearEquate(0, 3, x, y, 0, out), EquateStatus::kOk);
    EXPECT_EQ(out, Vec(2, 42.0));
    // Three scores exceed both x and out, which hold two. The next calls overrun y alone and then
    // the output alone, so each array's length matters by itself.
    EXPECT_REFUSED(LinearEquate(3, 3, x, y, 0, out), EquateStatus::kInvalidArguments);
    EXPECT_REFUSED(LinearEquate(2, 4, x, y, 0, out), EquateStatus::kInvalidArguments);
    Vec short_out(1, 42.0);
    EXPECT_REFUSED(LinearEquate(2, 3, x, y, 0, short_out), EquateStatus::kInvalidArguments);
    EXPECT_EQ(out, Vec(2, 42.0));
    EXPECT_EQ(short_out, Vec(1, 42.0));
    EXPECT_EQ(LinearEquate(2, 3, x, y, 0, out), EquateStatus::kOk);
    // Neighbouring equivalents differ by the slope, here sqrt(0.5)/0.5 = sqrt(2).
    EXPECT_NEAR(out[1] - out[0], std::sqrt(2.0), kTol);
}

}  // namespace
}  // namespace moldanix
