// Bootstrap standard errors and biases against independently known values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "run/Analysis.h"
#include "bootstrap/Bootstrap.h"
#include "run/Columns.h"
#include "bootstrap/Multinomial.h"
#include "bootstrap/BootstrapFixture.h"
#include "control/SimOptions.h"

namespace moldanix {
namespace {

using testing::BetaBinomialCounts;
using testing::MakeRun;
using testing::RunOptions;

// Percentile rank (as a proportion) of every Form X score.
std::vector<double> PercentileRanks(const RunData& run) {
    std::vector<double> pr(static_cast<std::size_t>(run.ncat1));
    double below = 0.0;
    for (std::size_t i = 0; i < pr.size(); ++i) {
        pr[i] = below + run.sprop1[i] / 2.0;
        below += run.sprop1[i];
    }
    return pr;
}

// Lord's formula (the run's analytic SE) is the delta-method standard error
// of the equivalent y - 1/2 + (P - G(y-1)) / g(y) inside the Form Y score
// interval y that holds it. Against it the bootstrap SE differs by:
//  - Monte Carlo error: the SD of R replications has relative SE
//    1/sqrt(2(R-1)); 4 of those bound it for every tested score at once.
//  - The formula's continuous percentile rank: it takes Var(P) as
//    P(1-P)/N_X, while the rank of a discrete score has variance
//    (P(1-P) - f(x)/4)/N_X; the bootstrap sees the latter, smaller by the
//    relative amount d = 1 - sqrt(1 - f(x) / (4 N_X g(y)^2 SE^2)).
//  - Second-order (ratio-estimator) terms, of relative size 1/(N_Y g(y)).
//  - Linearisation inside one interval: where the equivalent lies near an
//    interval edge, the bootstrap equivalents cross into the neighbouring
//    interval, whose density differs, and the formula no longer applies.
//    Only scores at least kEdgeSEs standard errors inside their interval
//    are compared; large samples make that most of the middle scores.
TEST(BootstrapSe, UnsmoothedAgreesWithLordsFormulaBetweenRanks10And90) {
    constexpr int kReplications = 4000;
    constexpr double kMonteCarloSigmas = 4.0;
    constexpr double kEdgeSEs = 2.5;
    const RunData run = MakeRun(BetaBinomialCounts(40, 4.0, 3.0, 120000),
                                BetaBinomialCounts(40, 5.0, 3.5, 80000));
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults boot;
    RunBootstrap(run, full, kReplications, 20240501, 0, nullptr, &boot);
    ASSERT_FALSE(boot.columns.empty());
    const BootstrapColumn& unsmoothed = boot.columns[0];
    ASSERT_EQ(unsmoothed.label.method, Method::kUnsmoothed);

    const std::vector<double> pr = PercentileRanks(run);
    const double monteCarlo = kMonteCarloSigmas / std::sqrt(2.0 * (kReplications - 1));
    int compared = 0;
    for (std::size_t i = 0; i < pr.size(); ++i) {
        if (pr[i] < 0.10 || pr[i] > 0.90) continue;
        const double se = full.seX[i];
        const double e = full.post.raw[0][i];
        const double y = std::floor(e + 0.5);
        const double fromEdge = std::min(e - (y - 0.5), (y + 0.5) - e);
        if (fromEdge < kEdgeSEs * se) continue;
        const double g = run.sprop2[static_cast<std::size_t>(y)];
        const double d = 1.0 - std::sqrt(1.0 - run.sprop1[i] / (4.0 * run.psamp1 * g * g * se * se));
        const double secondOrder = 1.0 / (run.psamp2 * g);
        EXPECT_NEAR(unsmoothed.se_raw[i] / se, 1.0, monteCarlo + d + secondOrder)
            << "score " << i << " (percentile rank " << pr[i] << ")";
        ++compared;
    }
    EXPECT_GE(compared, 12) << "too few middle scores lie inside their Form Y interval";
}

// With identical forms every equivalent's full-sample estimate is its own
// score, and the unsmoothed bootstrap mean stays on it: the bias estimate
// is then Monte Carlo error, of SE SE_boot / sqrt(R), plus the second-order
// bias of the equating function, of order 1/(N g), which with N = 1e6 is
// below a tenth of that Monte Carlo error. Scores outside ranks 10 to 90
// are left out for the same reason as in the SE test: few examinees there.
TEST(BootstrapBias, IdenticalFormsGiveUnsmoothedBiasNearZero) {
    constexpr int kReplications = 1000;
    constexpr double kSigmas = 4.0;
    const std::vector<double> freq = BetaBinomialCounts(40, 4.0, 3.0, 1000000);
    const RunData run = MakeRun(freq, freq);
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults boot;
    RunBootstrap(run, full, kReplications, 7, 0, nullptr, &boot);
    const BootstrapColumn& unsmoothed = boot.columns.at(0);
    const std::vector<double> pr = PercentileRanks(run);
    int compared = 0;
    for (std::size_t i = 0; i < pr.size(); ++i) {
        if (pr[i] < 0.10 || pr[i] > 0.90) continue;
        EXPECT_NEAR(unsmoothed.estimate[i], static_cast<double>(i), 1e-9);
        EXPECT_NEAR(unsmoothed.bias_raw[i], 0.0, kSigmas * unsmoothed.se_raw[i] / std::sqrt(kReplications))
            << "score " << i;
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

// Score points of Form X and Form Y, and the kernel of kernel equating
// (none: off).
struct FormLengths {
    int x, y;
    KernelMethod kernel = KernelMethod::kNone;
};

class BootstrapRedrawn : public ::testing::TestWithParam<FormLengths> {};

// The statistics of every column equal a two-pass mean and standard
// deviation over replications redrawn here from the documented streams:
// replication r uses std::mt19937_64 seeded with ReplicationSeed(seed, r),
// drawing Form X's frequencies over its own score points first and then
// Form Y's over its own. With forms of different lengths a draw over the
// other form's range, or a column cut at the wrong length, shows. With
// kernel equating on, its columns come after the others and follow the same
// rule.
TEST_P(BootstrapRedrawn, EveryColumnMatchesTwoPassStatisticsOfRedrawnReplications) {
    constexpr int kReplications = 24;
    constexpr int32_t kSeed = -12345;
    // Welford's running update and the two-pass formula agree to rounding.
    constexpr double kRoundoff = 1e-11;
    RunOptions opt;
    opt.s = {0.1, 0.5};
    opt.newpara = {1, 2};
    opt.oldpara = {2, 1};
    const FormLengths len = GetParam();
    RunData run = MakeRun(BetaBinomialCounts(len.x - 1, 3.0, 2.0, 500),
                          BetaBinomialCounts(len.y - 1, 2.5, 2.5, 400), opt);
    run.kernel.method = len.kernel;
    ASSERT_EQ(run.ncat1, len.x);
    ASSERT_EQ(run.ncat2, len.y);
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults boot;
    RunBootstrap(run, full, kReplications, kSeed, 3, nullptr, &boot);
    const std::vector<ColumnLabel> labels = DescribeColumns(run, full);
    ASSERT_EQ(boot.columns.size(), labels.size());
    // 1 unsmoothed + 2 S + linear, 2 degrees + Beta4, 2 pairs; with the
    // kernel, no presmoothing and the 2 pairs.
    ASSERT_EQ(labels.size(), len.kernel == KernelMethod::kNone ? 9u : 12u);

    const auto ncat1 = static_cast<std::size_t>(run.ncat1);
    // values[c][q][i][r]: column c, quantity q (raw, scale, rounded), score i.
    std::vector<std::vector<std::vector<std::vector<double>>>> values(
        labels.size(), std::vector<std::vector<std::vector<double>>>(
                           3, std::vector<std::vector<double>>(ncat1)));
    for (int r = 0; r < kReplications; ++r) {
        std::mt19937_64 gen(ReplicationSeed(kSeed, static_cast<uint64_t>(r)));
        std::vector<int64_t> cx(ncat1), cy(static_cast<std::size_t>(run.ncat2));
        SampleMultinomial(run.ssamp1, std::span<const double>(run.sprop1.data(), cx.size()), gen, cx);
        SampleMultinomial(run.ssamp2, std::span<const double>(run.sprop2.data(), cy.size()), gen, cy);
        RunData rep = run;
        for (std::size_t i = 0; i < cx.size(); ++i) rep.freq_pop1[i] = static_cast<double>(cx[i]);
        for (std::size_t i = 0; i < cy.size(); ++i) rep.freq_pop2[i] = static_cast<double>(cy[i]);
        DeriveDistributions(&rep);
        AnalysisResults res;
        ComputeAnalysis(rep, &res);
        const std::vector<ColumnLabel> rl = DescribeColumns(rep, res);
        for (std::size_t c = 0; c < rl.size(); ++c) {
            const ColumnSet& table = TableOf(res, rl[c].phase);
            for (std::size_t i = 0; i < ncat1; ++i) {
                values[c][0][i].push_back(table.raw[rl[c].row][i]);
                values[c][1][i].push_back(table.scale[rl[c].row][i]);
                values[c][2][i].push_back(table.rscale[rl[c].row][i]);
            }
        }
    }
    auto mean = [](const std::vector<double>& v) {
        double s = 0.0;
        for (double x : v) s += x;
        return s / static_cast<double>(v.size());
    };
    auto sd = [&](const std::vector<double>& v) {
        const double m = mean(v);
        double ss = 0.0;
        for (double x : v) ss += (x - m) * (x - m);
        return std::sqrt(ss / static_cast<double>(v.size() - 1));
    };
    auto near = [&](double got, double want) {
        return std::fabs(got - want) <= kRoundoff * std::max(1.0, std::fabs(want));
    };
    for (std::size_t c = 0; c < labels.size(); ++c) {
        const BootstrapColumn& col = boot.columns[c];
        EXPECT_EQ(col.label.phase, labels[c].phase);
        EXPECT_EQ(col.label.parameter, labels[c].parameter);
        ASSERT_EQ(col.se_raw.size(), ncat1);
        for (std::size_t i = 0; i < ncat1; ++i) {
            const double estimate = TableOf(full, labels[c].phase).raw[labels[c].row][i];
            EXPECT_EQ(col.estimate[i], estimate);
            EXPECT_TRUE(near(col.se_raw[i], sd(values[c][0][i]))) << c << " " << i;
            EXPECT_TRUE(near(col.bias_raw[i], mean(values[c][0][i]) - estimate)) << c << " " << i;
            EXPECT_TRUE(near(col.se_scale_unrounded[i], sd(values[c][1][i]))) << c << " " << i;
            EXPECT_TRUE(near(col.se_scale_rounded[i], sd(values[c][2][i]))) << c << " " << i;
        }
    }
    // Every unsmoothed equivalent of every replication lies on Form Y's
    // range, so their mean (estimate + bias) does too, and their spread is
    // at most half that range.
    const BootstrapColumn& unsmoothed = boot.columns[0];
    for (std::size_t i = 0; i < ncat1; ++i) {
        const double mean_equivalent = unsmoothed.estimate[i] + unsmoothed.bias_raw[i];
        EXPECT_GE(mean_equivalent, -0.5) << i;
        EXPECT_LE(mean_equivalent, len.y - 0.5) << i;
        EXPECT_GT(unsmoothed.se_raw[i], 0.0) << i;
        EXPECT_LE(unsmoothed.se_raw[i], len.y / 2.0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(EqualAndDifferentLengths, BootstrapRedrawn,
                         ::testing::Values(FormLengths{21, 21},   // equal lengths
                                           FormLengths{15, 21},   // Form X shorter
                                           FormLengths{21, 13},   // Form X longer
                                           FormLengths{15, 21, KernelMethod::kLogistic}),
                         [](const ::testing::TestParamInfo<FormLengths>& lengths) {
                             const FormLengths& l = lengths.param;
                             return "X" + std::to_string(l.x) + "Y" + std::to_string(l.y) +
                                    (l.kernel == KernelMethod::kNone
                                         ? ""
                                         : std::string("Kernel") + KernelMethodName(l.kernel));
                         });

TEST(BootstrapSe, TinyResampledFormsStillRun) {
    // Five examinees per form over 11 score points: most resampled score
    // points are empty, and every replication still runs every method.
    std::vector<double> fx(11, 0.0), fy(11, 0.0);
    fx[3] = 2; fx[5] = 2; fx[8] = 1;
    fy[2] = 1; fy[4] = 3; fy[9] = 1;
    RunOptions opt;
    opt.newpara = {1};
    opt.oldpara = {1};
    const RunData run = MakeRun(fx, fy, opt);
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults boot;
    RunBootstrap(run, full, 50, 1, 2, nullptr, &boot);
    ASSERT_EQ(boot.columns.size(), 6u);
    for (const BootstrapColumn& col : boot.columns) ASSERT_EQ(col.se_raw.size(), 11u);
    // Unsmoothed equipercentile equivalents are finite for any resample
    // (mixing keeps the cumulative distributions strictly rising), and they
    // vary between resamples from the lowest to the highest observed Form X
    // score.
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_TRUE(std::isfinite(boot.columns[0].se_raw[i])) << i;
        EXPECT_GE(boot.columns[0].se_raw[i], 0.0) << i;
        if (i >= 3 && i <= 8) {
            EXPECT_GT(boot.columns[0].se_raw[i], 0.0) << i;
        }
    }
}

TEST(BootstrapSe, NoExamineesToDrawGivesNaN) {
    // Fractional frequencies that total 0.4 round to a sample size of 0.
    const std::vector<double> fx = {0.1, 0.1, 0.1, 0.1}, fy = {0.1, 0.1, 0.1, 0.1};
    const RunData run = MakeRun(fx, fy);
    ASSERT_EQ(run.ssamp1, 0);
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults boot;
    RunBootstrap(run, full, 10, 0, 1, nullptr, &boot);
    ASSERT_FALSE(boot.columns.empty());
    for (const BootstrapColumn& col : boot.columns) {
        for (std::size_t i = 0; i < col.se_raw.size(); ++i) {
            EXPECT_TRUE(std::isnan(col.se_raw[i]));
            EXPECT_TRUE(std::isnan(col.bias_raw[i]));
            EXPECT_TRUE(std::isnan(col.se_scale_rounded[i]));
        }
    }
}

}  // namespace
}  // namespace moldanix
