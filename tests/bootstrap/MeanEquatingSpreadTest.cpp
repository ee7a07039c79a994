// The sampling spread of the mean equating under multinomial resampling,
// against its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "bootstrap/Multinomial.h"
#include "equating/SmallSample.h"
#include "support/ExampleData.h"

namespace moldanix {
namespace {

// A deviation of this many standard errors has probability below 1e-6 for
// a normal statistic.
constexpr double kSigmas = 5.0;

struct Population {
    double var = 0.0;      // population variance (divided by N)
    double cumulant4 = 0.0;  // fourth cumulant
};

Population Describe(const std::vector<double>& freq) {
    double n = 0.0;
    for (double f : freq) n += f;
    double mean = 0.0;
    for (std::size_t i = 0; i < freq.size(); ++i) mean += static_cast<double>(i) * freq[i] / n;
    double m2 = 0.0;
    double m4 = 0.0;
    for (std::size_t i = 0; i < freq.size(); ++i) {
        const double dev = static_cast<double>(i) - mean;
        m2 += dev * dev * freq[i] / n;
        m4 += dev * dev * dev * dev * freq[i] / n;
    }
    return {m2, m4 - 3.0 * m2 * m2};
}

// Samples of N_X and N_Y examinees drawn from the bundled example's two
// distributions: the mean equivalent x - mu_X + mu_Y has the exact sampling
// variance sigma_X^2 / N_X + sigma_Y^2 / N_Y (the variances of the sampled
// distributions), the standard error the bootstrap will estimate. Its
// standard deviation over R draws has a relative standard error of
// sqrt(2 / (R - 1) + kappa / R) / 2, kappa the statistic's excess kurtosis
// (k4_X / N_X^3 + k4_Y / N_Y^3) / variance^2; at R = 20000 that is about
// 0.5 %, and the test allows kSigmas times it.
TEST(MeanEquatingSpread, MatchesTheClosedFormStandardError) {
    const auto example = testing::ReadExampleFrequencies();
    const Population px = Describe(example.x);
    const Population py = Describe(example.y);
    SmallSampleResults population;
    ASSERT_EQ(SmallSampleEquate(example.x, example.y, population), SmallSampleStatus::kOk);

    struct Case {
        const char* name;
        int64_t nx, ny;
    };
    const std::vector<Case> cases = {
        {"the example's own sizes", 4300, 4150},
        {"small samples", 30, 20},
        {"very unequal samples", 12, 400},
    };
    constexpr int kDraws = 20000;
    constexpr std::size_t kScore = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double nx = static_cast<double>(c.nx);
        const double ny = static_cast<double>(c.ny);
        const double var = px.var / nx + py.var / ny;
        const double se = std::sqrt(var);
        const double kappa = (px.cumulant4 / (nx * nx * nx) + py.cumulant4 / (ny * ny * ny)) /
                             (var * var);
        const double rel_se_of_sd =
            0.5 * std::sqrt(2.0 / (kDraws - 1.0) + kappa / static_cast<double>(kDraws));

        std::vector<int64_t> cx(example.x.size());
        std::vector<int64_t> cy(example.y.size());
        std::vector<double> fx(example.x.size());
        std::vector<double> fy(example.y.size());
        SmallSampleResults r;
        double sum = 0.0;
        double sum2 = 0.0;
        const double centre = population.mean[kScore];
        for (int draw = 0; draw < kDraws; ++draw) {
            std::mt19937_64 gen(ReplicationSeed(24, static_cast<uint64_t>(draw)));
            SampleMultinomial(c.nx, example.x, gen, cx);
            SampleMultinomial(c.ny, example.y, gen, cy);
            for (std::size_t i = 0; i < cx.size(); ++i) fx[i] = static_cast<double>(cx[i]);
            for (std::size_t i = 0; i < cy.size(); ++i) fy[i] = static_cast<double>(cy[i]);
            ASSERT_EQ(SmallSampleEquate(fx, fy, r), SmallSampleStatus::kOk);
            // The same shift at every score.
            ASSERT_DOUBLE_EQ(r.mean[0] + static_cast<double>(kScore), r.mean[kScore]);
            const double dev = r.mean[kScore] - centre;
            sum += dev;
            sum2 += dev * dev;
        }
        const double avg = sum / kDraws;
        const double sd = std::sqrt((sum2 - kDraws * avg * avg) / (kDraws - 1.0));
        EXPECT_NEAR(avg, 0.0, kSigmas * se / std::sqrt(static_cast<double>(kDraws)));
        EXPECT_NEAR(sd / se, 1.0, kSigmas * rel_se_of_sd) << "sd " << sd << ", closed form " << se;
    }
}

}  // namespace
}  // namespace moldanix
