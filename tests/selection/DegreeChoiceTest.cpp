#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "selection/DegreeChoice.h"

namespace moldanix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Each case worked by hand: AIC = G^2 + 2p, BIC = G^2 + ln(N) p,
// CAIC = G^2 + (ln N + 1) p with p = d + 1 (J when saturated); the stepwise
// test moves up while G^2(d) - G^2(d+1) exceeds the chi-square(1) quantile
// (3.84 at 0.05; 5.70 at the adjusted level 0.0170 of four degrees, 5.02 at
// 0.025 for three).
struct Case {
    const char* what;
    std::vector<double> g2;
    long points, sample;
    int aic, bic, caic, stepwise;
    std::optional<int> adjusted;
};

TEST(DegreeChoice, HandWorkedCases) {
    const Case cases[] = {
        // AIC 104, 56, 55, 56.5; BIC 113.8, 70.7, 74.6, 81.0; CAIC alike;
        // steps: 50 rejects, 3 does not.
        {"criteria differ", {100, 50, 47, 46.5}, 21, 1000, 3, 2, 2, 2, 2},
        // Steps 5, 45, 5: all reject at 0.05, the first not at 0.0170.
        // AIC 104, 101, 58, 55; BIC 113.8, 115.7, 77.6, 79.5.
        {"adjusted level stops early", {100, 95, 50, 45}, 21, 1000, 4, 3, 3, 4, 1},
        // The first step 0.5 does not reject, so the large second one is
        // never tested.
        {"stepwise stops at the first acceptance", {100, 99.5, 50}, 21, 1000, 3, 3, 3, 1, 1},
        // AIC 14 and 14: the tie keeps the smaller degree.
        {"tie", {10, 8}, 10, 100, 1, 1, 1, 1, 1},
        {"one degree", {7}, 10, 100, 1, 1, 1, 1, std::nullopt},
        // An impossible degree 1 loses to any finite fit; its step is infinite.
        {"infinite G2", {kInf, 30, 29}, 21, 1000, 2, 2, 2, 2, 2},
        // Four score points: degrees 3 and 4 both saturated with 4 parameters,
        // AIC 14, 9, 8, 8.
        {"saturated", {10, 3, 0, 0}, 4, 100, 3, 2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        DegreeChoices got;
        ASSERT_EQ(ChooseDegrees(c.g2, c.points, c.sample, std::nullopt, got), SelectionStatus::kOk)
            << c.what;
        EXPECT_EQ(got.aic, c.aic) << c.what;
        EXPECT_EQ(got.bic, c.bic) << c.what;
        EXPECT_EQ(got.caic, c.caic) << c.what;
        EXPECT_EQ(got.stepwise, c.stepwise) << c.what;
        EXPECT_EQ(got.stepwise_adjusted, c.adjusted) << c.what;
        EXPECT_FALSE(got.beta4_beats_aic.has_value()) << c.what;
    }
}

TEST(DegreeChoice, AdjustedLevel) {
    EXPECT_NEAR(AdjustedAlpha(2), 0.05, 1e-16);
    EXPECT_NEAR(AdjustedAlpha(4), 0.016952427508441499, 1e-16);
    // Over many tests it approaches -ln(0.95)/(M - 1).
    EXPECT_NEAR(AdjustedAlpha(1001) * 1000, -std::log(0.95), 1e-4);
    EXPECT_TRUE(std::isnan(AdjustedAlpha(1)));
    DegreeChoices got;
    ASSERT_EQ(ChooseDegrees(std::vector<double>{100, 50, 47, 46.5}, 21, 1000, std::nullopt, got),
              SelectionStatus::kOk);
    EXPECT_DOUBLE_EQ(got.adjusted_alpha, AdjustedAlpha(4));
}

TEST(DegreeChoice, Beta4AgainstTheAicChoice) {
    // The AIC choice is degree 3 with AIC 55.
    const std::vector<double> g2 = {100, 50, 47, 46.5};
    const struct {
        double beta4;
        bool beats;
    } cases[] = {{54.9, true}, {55.0, false}, {60.0, false}, {-kInf, true}, {kInf, false}};
    for (const auto& c : cases) {
        DegreeChoices got;
        ASSERT_EQ(ChooseDegrees(g2, 21, 1000, c.beta4, got), SelectionStatus::kOk);
        ASSERT_TRUE(got.beta4_beats_aic.has_value());
        EXPECT_EQ(*got.beta4_beats_aic, c.beats) << c.beta4;
        EXPECT_EQ(got.aic, 3);
    }
}

TEST(DegreeChoice, RejectsUnusableInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> g2;
        long points, sample;
        std::optional<double> beta4;
        SelectionStatus want;
    } bad[] = {
        {{}, 10, 100, std::nullopt, SelectionStatus::kEmpty},
        {{5, nan}, 10, 100, std::nullopt, SelectionStatus::kNotFinite},
        {{5, -kInf}, 10, 100, std::nullopt, SelectionStatus::kNotFinite},
        {{5, 4}, 10, 100, nan, SelectionStatus::kNotFinite},
        {{5, 4}, 0, 100, std::nullopt, SelectionStatus::kInvalidParameters},
        {{5, 4}, 10, 0, std::nullopt, SelectionStatus::kInvalidSampleSize},
    };
    for (const auto& b : bad) {
        DegreeChoices got;
        got.aic = 7;
        EXPECT_EQ(ChooseDegrees(b.g2, b.points, b.sample, b.beta4, got), b.want);
        EXPECT_EQ(got.aic, 0);
    }
}

}  // namespace
}  // namespace moldanix
