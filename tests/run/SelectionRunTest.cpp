// The model selection of a run: forms with different numbers of score
// points, the conversion through an AIC pair the control file does not name,
// a run without degrees, saturated degrees, and a form with no counts.
#include "run/SelectionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/Analysis.h"
#include "support/RunFixtures.h"
#include "support/SelectionRunFixture.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::TempDir;
using Vec = std::vector<double>;

using analysis_test::ComputeSelected;
using analysis_test::kFifteen;
using analysis_test::kTwelve;
using analysis_test::Selected;

TEST(ComputeSelection, IsComputedOnlyWhenAskedFor) {
    Selected s;
    ComputeSelected(kTwelve, kFifteen, {{2, 2}}, &s);
    EXPECT_TRUE(s.res.selection.computed);
    AnalysisResults plain;
    ComputeAnalysis(s.run, &plain);
    EXPECT_FALSE(plain.selection.computed);
    EXPECT_FALSE(plain.selection.through_s.has_value());
}

// Each form's statistics cover its own score points; the conversions cover
// Form X's, whichever form is longer.
TEST(ComputeSelection, FormsWithDifferentNumbersOfScorePoints) {
    for (const bool x_shorter : {true, false}) {
        SCOPED_TRACE(x_shorter ? "Form X shorter" : "Form X longer");
        Selected s;
        const Vec& fx = x_shorter ? kTwelve : kFifteen;
        const Vec& fy = x_shorter ? kFifteen : kTwelve;
        ComputeSelected(fx, fy, {{3, 3}, {1, 2}}, &s);
        const SelectionResults& sel = s.res.selection;
        ASSERT_TRUE(sel.has_degrees);
        for (const auto& [form, f] : {std::pair{&sel.x, &fx}, std::pair{&sel.y, &fy}}) {
            EXPECT_EQ(form->score_points, static_cast<long>(f->size()));
            ASSERT_EQ(form->loglin.size(), 3u);
            for (std::size_t di = 0; di < 3; ++di) {
                const FitSelection& fit = form->loglin[di];
                ASSERT_TRUE(fit.available) << di;
                EXPECT_EQ(fit.stats.ft_residual.size(), f->size());
                EXPECT_EQ(fit.stats.parameters, static_cast<int>(di) + 2);
                EXPECT_EQ(fit.stats.df, static_cast<long>(f->size()) - static_cast<long>(di) - 2);
                EXPECT_EQ(fit.test.has_value(), di > 0);
                if (fit.test) {
                    EXPECT_GE(fit.test->delta, -1e-9);  // nested fits
                }
            }
            ASSERT_TRUE(form->beta4.available);
            EXPECT_EQ(form->beta4.stats.ft_residual.size(), f->size());
            EXPECT_EQ(form->choice_status, SelectionStatus::kOk);
        }
        EXPECT_EQ(sel.advice_status, SelectionStatus::kOk);
        ASSERT_TRUE(sel.through_s.has_value());
        ASSERT_TRUE(sel.through_aic.has_value());
        EXPECT_EQ(sel.through_s->raw, s.res.post.raw[sel.post_row]);
        EXPECT_EQ(sel.through_aic->raw.size(), static_cast<std::size_t>(s.run.mtot));
        for (std::size_t i = fx.size(); i < sel.through_aic->raw.size(); ++i) EXPECT_EQ(sel.through_aic->raw[i], 0.0);
        EXPECT_LE(sel.inside.last, static_cast<long>(fx.size()) - 1);
    }
}

// The AIC pair is fitted and equated though the control file does not name
// it; the equivalents are those the report gives when the pair is named.
TEST(ComputeSelection, AnAicPairNotNamedIsWhatTheReportGivesWhenItIsNamed) {
    Selected a;
    ComputeSelected(kTwelve, kFifteen, {{5, 1}, {1, 5}}, &a);
    const SelectionResults& sel = a.res.selection;
    ASSERT_TRUE(sel.through_aic.has_value());
    const int dx = sel.aic_degree_x, dy = sel.aic_degree_y;
    ASSERT_TRUE(!(dx == 5 && dy == 1) && !(dx == 1 && dy == 5)) << "the fixture's AIC pair is named";
    EXPECT_EQ(sel.aic_pair_column, 0);

    Selected b;
    ComputeSelected(kTwelve, kFifteen, {{5, 1}, {dx, dy}}, &b);
    EXPECT_EQ(b.res.selection.aic_pair_column, 2);
    EXPECT_EQ(sel.through_aic->raw, b.res.pairs.raw[2]);
    EXPECT_EQ(sel.through_aic->scale, b.res.pairs.scale[2]);
    EXPECT_EQ(sel.through_aic->rscale, b.res.pairs.rscale[2]);
}

TEST(ComputeSelection, WithoutDegreesOnlyThePostsmoothingAdvice) {
    Selected s;
    ComputeSelected(kTwelve, kFifteen, {}, &s);
    const SelectionResults& sel = s.res.selection;
    EXPECT_FALSE(sel.has_degrees);
    EXPECT_TRUE(sel.x.loglin.empty());
    EXPECT_FALSE(sel.x.beta4.available);
    EXPECT_FALSE(sel.through_aic.has_value());
    EXPECT_EQ(sel.advice_status, SelectionStatus::kOk);
    ASSERT_EQ(sel.advice.checks.size(), 2u);
    ASSERT_TRUE(sel.through_s.has_value());
}

// Degrees at and past the score points less one reproduce the counts: all
// the form's score points are parameters, no degree of freedom is left, and
// G2 is 0.
TEST(ComputeSelection, SaturatedDegreesCountEveryScorePoint) {
    Selected s;
    ComputeSelected({3, 7, 12, 6, 2}, {2, 8, 11, 7, 4}, {{5, 5}}, &s);
    for (std::size_t di : {3u, 4u}) {
        const FitSelection& f = s.res.selection.x.loglin[di];
        ASSERT_TRUE(f.available);
        EXPECT_EQ(f.stats.parameters, 5);
        EXPECT_EQ(f.stats.df, 0);
        EXPECT_NEAR(f.stats.g2, 0.0, 1e-9);
        EXPECT_LT(f.stats.max_ft_residual, 0.25);  // r of a perfect fit: sqrt(n) + sqrt(n+1) - sqrt(4n+1)
    }
}

// A form whose frequencies round to a sample size of 0 has no counts: its
// statistics, the choices and the advice say why, and nothing is converted.
TEST(ComputeSelection, AFormWithNoCountsSaysWhyAndConvertsNothing) {
    Selected s;
    ComputeSelected({0.1, 0.1, 0.1, 0.05, 0.02}, {3, 7, 12, 6, 2}, {{2, 2}}, &s);
    const SelectionResults& sel = s.res.selection;
    for (const FitSelection& f : sel.x.loglin) {
        EXPECT_FALSE(f.available);
        EXPECT_EQ(f.status, SelectionStatus::kInvalidSampleSize);
    }
    EXPECT_EQ(sel.x.beta4.status, SelectionStatus::kInvalidSampleSize);
    EXPECT_EQ(sel.x.choice_status, SelectionStatus::kInvalidSampleSize);
    EXPECT_EQ(sel.y.choice_status, SelectionStatus::kOk);
    EXPECT_EQ(sel.advice_status, SelectionStatus::kInvalidSampleSize);
    EXPECT_FALSE(sel.through_s.has_value());
    EXPECT_FALSE(sel.through_aic.has_value());
}


// The recommended conversions' rounded scale scores: four decimals on a
// whole-number scale, else the decimals the increment is written with.
TEST(ComputeSelection, RoundedScoresOfTheConversionsWithTheScalesDecimals) {
    const struct {
        double increment;
        int decimals;
    } cases[] = {{1.0, 4}, {0.5, 1}, {0.25, 2}};
    for (const auto& c : cases) {
        Selected s;
        ComputeSelected(kTwelve, kFifteen, {{2, 2}}, &s, {0.1, 0.5}, c.increment);
        EXPECT_EQ(s.res.selection.rounded_decimals, c.decimals) << c.increment;
    }
}

// A p-value goes to exponent form exactly where four decimals would not show
// it: finite, above 0 and below 1e-4.
TEST(PValueInExponent, OnlyWhereFourDecimalsHideIt) {
    const struct {
        double p;
        bool exponent;
    } cases[] = {
        {0.5, false},   {1e-4, false}, {9.99e-5, true}, {1e-300, true}, {4.9e-324, true},
        {0.0, false},   {1.0, false},  {std::nan(""), false}, {INFINITY, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PValueInExponent(c.p), c.exponent) << c.p;
}

// Degree 1 against 2 on a bell-shaped form of 222 examinees: the drop in G2
// is far above 30, whose chi-square tail on one df is about 4e-8, so the
// selection writes its p-value in exponent form.
TEST(ComputeSelection, ATinyPValueIsWrittenInExponentForm) {
    Selected s;
    ComputeSelected(kTwelve, kFifteen, {{2, 2}}, &s);
    const FitSelection& d2 = s.res.selection.y.loglin.at(1);
    ASSERT_TRUE(d2.test.has_value());
    EXPECT_GT(d2.test->delta, 30.0);
    EXPECT_TRUE(d2.p_value_in_exponent);
    EXPECT_FALSE(s.res.selection.y.loglin.at(0).p_value_in_exponent) << "no test for degree 1";
}

}  // namespace
}  // namespace moldanix
