#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "presmoothing/loglinear/MLLogLin.h"

namespace moldanix {
namespace {

TEST(StopRule, DevianceOrParameterChangesDecide) {
    // eps = 2 * 1e6 * DBL_EPSILON, the absolute scale for parameters near zero.
    const double eps = 2.220446049250313e-16 * 1000000.0 * 2.0;
    struct Case {
        const char* what;
        double pdev, dev;
        std::vector<double> ppara, para;
        int stop;
        bool updates;  // previous deviance and parameters take the new values
    };
    const Case cases[] = {
        {"deviance moved less than 0.001", 100.0, 100.0009, {1.0, 2.0}, {1.5, 3.0}, 1, false},
        {"deviance moved, parameters by 1e-7", 100.0, 100.002, {1.0, 2.0}, {1.0000001, 2.0}, 1, true},
        {"deviance moved, a parameter by 2e-6", 100.0, 99.998, {1.0, -2.0}, {1.0, -2.000004}, 0, true},
        {"near zero: change of 1e-16 is small against eps", 5.0, 6.0, {1e-12}, {1e-12 + 1e-16}, 1, true},
        {"near zero: change of 1e-15 exceeds 1e-6 of eps", 5.0, 6.0, {1e-12}, {1e-12 + 1e-15}, 0, true},
        {"just above eps the change is relative", 5.0, 6.0, {2 * eps}, {2 * eps * (1 + 5e-7)}, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<double> para = c.para;
        std::vector<double> ppara = c.ppara;
        LogLinModel m;
        m.npara = static_cast<int>(para.size());
        m.para = para;
        m.deviance = c.dev;
        double pdev = c.pdev;
        EXPECT_EQ(StopCrit(m, pdev, ppara), c.stop) << c.what;
        EXPECT_EQ(pdev, c.updates ? c.dev : c.pdev) << c.what;
        EXPECT_EQ(ppara, c.updates ? c.para : c.ppara) << c.what;
    }
}

TEST(StartingValues, ZeroCountsStartAtHalf) {
    const std::vector<double> raw = {0.0, 1.0, std::exp(1.0), 4.0, 0.0};
    std::vector<double> start(5);
    LogLinModel m;
    m.ncat = 5;
    m.rawcounts = raw;
    RemoveZero(m, start);
    EXPECT_DOUBLE_EQ(start[0], std::log(0.5));
    EXPECT_DOUBLE_EQ(start[1], 0.0);
    EXPECT_NEAR(start[2], 1.0, 1e-15);
    EXPECT_DOUBLE_EQ(start[3], std::log(4.0));
    EXPECT_DOUBLE_EQ(start[4], std::log(0.5));
    EXPECT_DOUBLE_EQ(m.nsamp, 5.0 + std::exp(1.0));
}

struct Predicted {
    std::vector<double> fit;
    std::vector<double> eta;
    double deviance;
};

// Intercept-only prediction, so every category gets exp(intercept).
Predicted PredictIntercept(double intercept, const std::vector<double>& raw) {
    const std::size_t n = raw.size();
    std::vector<double> ones(n, 1.0);
    std::vector<double> para = {intercept};
    Predicted out{std::vector<double>(n), std::vector<double>(n), 0.0};
    LogLinModel m;
    m.ncat = static_cast<int>(n);
    m.npara = 1;
    m.para = para;
    m.rawcounts = raw;
    m.fitcounts = out.fit;
    const std::span<const double> cols[] = {ones};
    LLPred(m, cols, out.eta);
    out.deviance = m.deviance;
    return out;
}

TEST(Prediction, ZeroCountAddsOnlyItsFittedCount) {
    // fit = 2 everywhere: 2 * [(0 - (0 - 2)) + (2 ln 1 - 0) + (8 ln 4 - 6)].
    const Predicted p = PredictIntercept(std::log(2.0), {0.0, 2.0, 8.0});
    EXPECT_NEAR(p.deviance, 2.0 * (2.0 + 0.0 + 8.0 * std::log(4.0) - 6.0), 1e-12);
    EXPECT_NEAR(p.fit[0], 2.0, 1e-15);
    EXPECT_DOUBLE_EQ(p.eta[0], std::log(2.0));
}

TEST(Prediction, ExponentAtOrBelowMinus700GivesExactlyZero) {
    // exp(-710) and exp(-700) are representable (subnormal and normal), so a
    // zero here is the guard, not underflow.
    ASSERT_GT(std::exp(-710.0), 0.0);
    for (double eta : {-700.0, -710.0}) {
        const Predicted p = PredictIntercept(eta, {0.0, 0.0});
        EXPECT_EQ(p.fit[0], 0.0) << eta;
        EXPECT_EQ(p.deviance, 0.0) << eta;
        EXPECT_EQ(p.eta[0], eta);
    }
    const Predicted above = PredictIntercept(-699.0, {0.0, 0.0});
    EXPECT_GT(above.fit[0], 0.0);
    // A positive count whose fit is guarded to zero loses its logarithmic
    // term: the deviance is -2 * raw, negative.
    EXPECT_DOUBLE_EQ(PredictIntercept(-710.0, {3.0}).deviance, -6.0);
}

TEST(Prediction, PredictorThatIsNotANumberIsNotAboveTheFloor) {
    // Only a predictor above -700 is exponentiated; not-a-number is not, so
    // its fitted count is 0 and the deviance keeps only -(raw - 0) per
    // category: 2 * (0 - 3) = -6.
    const Predicted p = PredictIntercept(std::numeric_limits<double>::quiet_NaN(), {0.0, 3.0});
    EXPECT_EQ(p.fit[0], 0.0);
    EXPECT_EQ(p.fit[1], 0.0);
    EXPECT_EQ(p.deviance, -6.0);
    EXPECT_TRUE(std::isnan(p.eta[0]));
}

}  // namespace
}  // namespace moldanix
