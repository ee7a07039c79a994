// The computation of a run into its results: statuses of the fits and the
// warnings they give, the standard errors on their own, and a form whose
// frequencies add up to a tiny fraction.
#include "run/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "beta4/Reference.h"
#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::TempDir;
using Vec = std::vector<double>;

struct Computed {
    RunData run;
    AnalysisResults res;
    Diagnostics diag;  // no echo: the items are inspected
};

// Writes the two frequency columns (and scale scores 1, 2, ...) and runs the
// setup and the whole computation, on a scale (as from a Scale line) that
// holds the table, so that only the warnings of the fits arise.
void Compute(const Vec& fx, const Vec& fy, SimOptions options, Computed* out) {
    options.scalegiven = true;
    options.scaleprop = {1.0, static_cast<double>(std::max(fx.size(), fy.size())), 1.0};
    TempDir dir;
    const std::string path = dir.Write("data.txt", testing::FrequencyColumns(fx, fy));
    ASSERT_EQ(SetupRun(options, path, &out->run, &out->diag).text, "");
    ComputeAnalysis(out->run, &out->res, &out->diag);
}

SimOptions Degrees(int16_t degree) {
    SimOptions o;
    o.newpara = {static_cast<int16_t>(degree)};
    o.oldpara = {static_cast<int16_t>(degree)};
    return o;
}

std::vector<std::string> Warnings(const Diagnostics& diag) {
    std::vector<std::string> w;
    for (const Diagnostic& d : diag.items()) w.push_back(d.Format());
    return w;
}

bool Fitted(const LogLinResult& r) { return r.fitted(); }

const Vec kSmoothY = {1, 3, 6, 11, 17, 24, 30, 34, 36, 35, 32, 27, 21, 15, 10, 6, 3, 2, 1};

TEST(ComputeAnalysis, SaturatedLogLinearFitsAreFitsAndGiveNoWarning) {
    // Five score points: degree 4 reproduces the data, degrees 1 to 3 converge.
    Computed c;
    Compute({3, 7, 12, 6, 2}, {2, 8, 11, 7, 4}, Degrees(4), &c);
    const auto& st = c.res.fitsX.loglin_status;
    ASSERT_EQ(st.size(), 4u);
    for (int d = 1; d <= 3; ++d) {
        EXPECT_EQ(st[static_cast<std::size_t>(d - 1)].status, LogLinStatus::kConverged) << d;
        EXPECT_GE(st[static_cast<std::size_t>(d - 1)].iterations, 1) << d;
    }
    EXPECT_EQ(st[3].status, LogLinStatus::kSaturated);
    EXPECT_EQ(st[3].iterations, 0);
    EXPECT_EQ(c.res.fitsY.loglin_status[3].status, LogLinStatus::kSaturated);
    // The saturated fit is the observed distribution itself.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(c.res.fitsX.loglin[3][i], c.run.sprop1[i], 1e-15) << i;
    }
    EXPECT_EQ(c.res.fitsX.deviance[3], 0.0);
    EXPECT_EQ(c.res.fitsX.beta_status.status, BetaStatus::kFitted);
    EXPECT_TRUE(c.diag.empty()) << Warnings(c.diag)[0];
}

TEST(ComputeAnalysis, ALogLinearFitThatBreaksDownIsRecordedAndWarned) {
    // Form X has its lower eleven score points empty: degree 10 drives them
    // down until a fitted count overflows and the deviance turns negative.
    const auto [fx, fy] = analysis_test::FormsWhoseDegree10FitBreaksDown();
    Computed c;
    Compute(fx, fy, Degrees(10), &c);
    const LogLinResult& top = c.res.fitsX.loglin_status[9];
    EXPECT_EQ(top.status, LogLinStatus::kFailed);
    EXPECT_LT(c.res.fitsX.deviance[9], 0.0);
    for (const LogLinResult& r : c.res.fitsY.loglin_status) EXPECT_EQ(r.status, LogLinStatus::kConverged);

    // One warning per fit that is not a fit, naming the degree and the form.
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < 10; ++k) {
        const LogLinResult& r = c.res.fitsX.loglin_status[k];
        if (Fitted(r)) continue;
        const std::string fit =
            "moldanix: warning: the log-linear fit of degree " + std::to_string(k + 1) + " of Form X";
        expected.push_back(r.status == LogLinStatus::kFailed
                               ? fit + " broke down (a singular or negative fit); its numbers are not a fit"
                               : fit + " did not converge in 30 iterations; its last iterate is reported");
    }
    EXPECT_EQ(expected.back(),
              "moldanix: warning: the log-linear fit of degree 10 of Form X broke down (a singular "
              "or negative fit); its numbers are not a fit");
    // The equatings through that fit have no equivalents: each is named.
    for (const char* column : {"equating through the log-linear fits of degree 10",
                               "equating through the log-linear pair (10,10)"}) {
        expected.push_back(std::string("moldanix: warning: ") + column +
                           " could not be computed for any Form X score; its cells are printed as \".\" (nan "
                           "in the CSV tables)");
    }
    EXPECT_EQ(Warnings(c.diag), expected);
}

TEST(ComputeAnalysis, ALongFormWithNarrowLimitsGetsItsRealBeta4FitAndNoWarning) {
    // Form X: 1000 items, frequencies of the compound binomial with limits 0.3
    // and 0.7. The moments give those limits back (fit code 4); the density
    // needs 0.4^1000, far below the smallest double, yet it is the model's
    // own, not a uniform stand-in. Form Y: a beta-binomial on [0, 1].
    const long n = 1000;
    const Vec px = beta4ref::CompoundBinomial(n, {2.5, 3.5, 0.3, 0.7});
    Vec fx = px;
    for (double& v : fx) v *= 1e5;
    Vec fy = beta4ref::BetaBinomial(n, 2.0, 3.0);
    for (double& v : fy) v *= 1e5;
    SimOptions o;  // no log-linear degrees
    Computed c;
    Compute(fx, fy, o, &c);
    const BetaResult& x = c.res.fitsX.beta_status;
    EXPECT_EQ(x.status, BetaStatus::kFitted);
    EXPECT_EQ(x.momentsfit, 4);
    EXPECT_NEAR(c.res.fitsX.beta_para[2], 0.3, 1e-6);
    EXPECT_NEAR(c.res.fitsX.beta_para[3], 0.7, 1e-6);
    double peak = 0.0;
    for (double v : px) peak = std::max(peak, v);
    for (std::size_t i = 0; i < px.size(); ++i) EXPECT_NEAR(c.res.fitsX.beta_density[i], px[i], 1e-5 * peak) << i;
    EXPECT_EQ(c.res.fitsY.beta_status.status, BetaStatus::kFitted);
    EXPECT_TRUE(Warnings(c.diag).empty());
}

// Lord's standard error of the unsmoothed equivalent of score i, from the
// frequencies (the closed form, with the run's 1e-09 additions left out).
double LordSE(const Vec& fx, const Vec& fy, std::size_t i) {
    double nx = 0, ny = 0;
    for (double v : fx) nx += v;
    for (double v : fy) ny += v;
    double below = 0;
    for (std::size_t k = 0; k < i; ++k) below += fx[k];
    const double P = (below + fx[i] / 2) / nx;
    double G = 0;
    std::size_t j = 0;
    for (; j < fy.size(); ++j) {
        G += fy[j] / ny;
        if (G >= P) break;
    }
    const double g = fy[j] / ny;
    const double var = (P * (1 - P) * (1 / nx + 1 / ny) - (G - P) * (P - G + g) / (ny * g)) / (g * g);
    return std::sqrt(var);
}

TEST(ComputePostsmoothing, StandardErrorsNeedNoSValue) {
    const Vec fx = {2, 5, 9, 14, 18, 16, 12, 8, 4, 2};
    const Vec fy = {1, 4, 8, 12, 17, 18, 15, 10, 6, 3};
    SimOptions none;
    none.smoothpara.clear();
    SimOptions three;
    three.smoothpara = {0.25, 0.5, 1.0};
    Computed a, b;
    Compute(fx, fy, none, &a);
    Compute(fx, fy, three, &b);
    ASSERT_EQ(a.res.seX.size(), 10u);
    EXPECT_EQ(a.res.seX, b.res.seX);
    for (std::size_t i = 0; i < fx.size(); ++i) {
        EXPECT_NEAR(a.res.seX[i], LordSE(fx, fy, i), 1e-6) << i;
    }
    // With no S value the columns are the unsmoothed and the linear ones.
    EXPECT_EQ(a.res.post.raw.size(), 2u);
}

// A form whose frequencies add up to 0.003: the run goes on. Everything
// computed from proportions is the same as for the same shape in counts;
// what works on counts (the rounded sample size 0) is named in a warning.
TEST(ComputeAnalysis, TinyFractionalTotalGivesTheNumbersOfItsProportionsAndAWarning) {
    const Vec tiny = {0.0001, 0.0003, 0.0006, 0.0008, 0.0006, 0.0004, 0.0002};
    Vec counts = tiny;
    for (double& v : counts) v *= 10000;  // 1 3 6 8 6 4 2, total 30
    const Vec fy = {2, 5, 9, 12, 8, 4, 1};
    Computed t, r;
    Compute(tiny, fy, Degrees(2), &t);
    Compute(counts, fy, Degrees(2), &r);
    EXPECT_EQ(t.run.ssamp1, 0);
    EXPECT_NEAR(t.run.psamp1, 0.003, 1e-15);
    for (std::size_t i = 0; i < tiny.size(); ++i) {
        EXPECT_NEAR(t.run.sprop1[i], counts[i] / 30.0, 1e-15) << i;
        // Equipercentile and linear equating, and the Beta4 fit, use the
        // proportions only.
        EXPECT_NEAR(t.res.post.raw[0][i], r.res.post.raw[0][i], 1e-12) << i;
        EXPECT_NEAR(t.res.post.raw[2][i], r.res.post.raw[2][i], 1e-12) << i;
        EXPECT_NEAR(t.res.fitsX.beta_density[i], r.res.fitsX.beta_density[i], 1e-12) << i;
        EXPECT_NEAR(t.res.pre.raw[3][i], r.res.pre.raw[3][i], 1e-9) << i;
    }
    // Linear equating in closed form from the proportions.
    double mx = 0, vx = 0, my = 0, vy = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        mx += static_cast<double>(i) * counts[i] / 30.0;
        my += static_cast<double>(i) * fy[i] / 41.0;
    }
    for (std::size_t i = 0; i < 7; ++i) {
        vx += (static_cast<double>(i) - mx) * (static_cast<double>(i) - mx) * counts[i] / 30.0;
        vy += (static_cast<double>(i) - my) * (static_cast<double>(i) - my) * fy[i] / 41.0;
    }
    for (std::size_t i = 0; i < 7; ++i) {
        const double want = my + std::sqrt(vy / vx) * (static_cast<double>(i) - mx);
        EXPECT_NEAR(t.res.post.raw[2][i], want, 1e-12) << i;
    }
    // Every number is a number.
    for (const auto* set : {&t.res.post, &t.res.pre, &t.res.pairs}) {
        for (const Vec& row : set->raw)
            for (double v : row) EXPECT_TRUE(std::isfinite(v));
        for (const Vec& row : set->rscale)
            for (double v : row) EXPECT_TRUE(std::isfinite(v));
    }
    for (double v : t.res.seX) EXPECT_TRUE(std::isfinite(v));
    // The data reader's word on proportions, then the run's on the count of 0.
    const std::vector<std::string> warnings = Warnings(t.diag);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("data.txt: warning: the Form X frequencies (column 1) add up to 0.003: "
                               "they look like proportions"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("data.txt: warning: the frequencies of Form X add up to 0.003, a "
                               "sample size that rounds to 0"),
              std::string::npos)
        << warnings[1];
    for (const std::string& w : Warnings(r.diag)) ADD_FAILURE() << w;
}

}  // namespace
}  // namespace moldanix
