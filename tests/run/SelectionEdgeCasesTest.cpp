// Model selection on runs at its edges: a log-linear fit that broke down,
// the AIC pair against the control file's pairs, the rounded-score changes
// of each S, and a Form X with every examinee at one score.
#include "run/SelectionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "run/Analysis.h"
#include "support/RunFixtures.h"
#include "support/SelectionRunFixture.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::TempDir;
using Vec = std::vector<double>;
using Pairs = std::vector<std::pair<int, int>>;

using analysis_test::ComputeSelected;
using analysis_test::kFifteen;
using analysis_test::kTwelve;
using analysis_test::Selected;

// Form X with its lower eleven score points empty, fitted up to degree 10:
// the iterations of degree 10 drive the empty points down until the fit
// breaks down. That fit has no statistics and takes no part in the choices
// (it is neither "not converged" nor a candidate); the others do.
TEST(SelectionEdgeCases, AFitThatBrokeDownHasNoStatisticsAndIsNeverChosen) {
    const auto [fx, fy] = analysis_test::FormsWhoseDegree10FitBreaksDown();
    Selected s;
    ComputeSelected(fx, fy, {{10, 10}}, &s, {0.25});
    const std::vector<LogLinResult>& status = s.res.fitsX.loglin_status;
    ASSERT_EQ(status.size(), 10u);
    ASSERT_EQ(status[9].status, LogLinStatus::kFailed);
    EXPECT_FALSE(status[9].fitted());

    const FormSelection& x = s.res.selection.x;
    ASSERT_EQ(x.loglin.size(), 10u);
    const FitSelection& broken = x.loglin[9];
    EXPECT_TRUE(broken.fit_failed);
    EXPECT_FALSE(broken.available);
    EXPECT_FALSE(broken.not_converged);
    EXPECT_EQ(broken.status, SelectionStatus::kOk);  // no refusal: the fit itself is missing
    EXPECT_FALSE(broken.test.has_value());
    // Every other degree has its statistics, marked when it ran out of
    // iterations, and the nested tests between neighbours that have them.
    for (std::size_t di = 0; di < 9; ++di) {
        SCOPED_TRACE(di + 1);
        const FitSelection& f = x.loglin[di];
        EXPECT_FALSE(f.fit_failed);
        ASSERT_TRUE(f.available);
        EXPECT_EQ(f.not_converged, status[di].status == LogLinStatus::kNotConverged);
        EXPECT_EQ(f.test.has_value(), di > 0);
    }
    ASSERT_EQ(x.choice_status, SelectionStatus::kOk);
    for (const int d : {x.choices.aic, x.choices.bic, x.choices.caic, x.choices.stepwise}) {
        EXPECT_GE(d, 1);
        EXPECT_LE(d, 9);
    }
    // The warning says what happened to the fit.
    std::size_t broke = 0, not_converged_10 = 0;
    for (const Diagnostic& d : s.diag.items()) {
        const std::string t = d.Format();
        if (t.find("degree 10 of Form X broke down") != std::string::npos) ++broke;
        if (t.find("degree 10 of Form X did not converge") != std::string::npos) ++not_converged_10;
    }
    EXPECT_EQ(broke, 1u);
    EXPECT_EQ(not_converged_10, 0u);
}

// The conversion through the AIC choices (dx, dy) is the report's paired
// column p only when pair p is (dx, dy) itself: New degree dx and Old degree
// dy, not the other way round, not one of them alone; the first such pair
// when there are two.
TEST(SelectionEdgeCases, TheAicPairIsMatchedToTheControlFilesPairsInOrderAndDirection) {
    // Form Y: a skewed beta-binomial of 3000 examinees, which needs a higher
    // degree than Form X.
    const Vec fy = {237, 368, 423, 423, 387, 332, 268, 204, 146, 98, 60, 33, 15, 5, 1};
    Selected first;
    ComputeSelected(kTwelve, fy, {{5, 5}}, &first, {0.25});
    const SelectionResults& sel = first.res.selection;
    ASSERT_TRUE(sel.through_aic.has_value());
    const int dx = sel.aic_degree_x, dy = sel.aic_degree_y;
    ASSERT_NE(dx, dy) << "the fixture needs different AIC degrees for the two forms";
    ASSERT_NE(dx, 5);
    ASSERT_NE(dy, 5);
    const int other_x = dx == 1 ? 2 : 1, other_y = dy == 1 ? 2 : 1;
    ASSERT_NE(other_x, dx);

    struct Case {
        const char* what;
        Pairs pairs;
        int column;
    };
    // Each list reaches degree 5, so the same degrees are fitted and chosen.
    const Case cases[] = {
        {"not named", {{5, 5}}, 0},
        {"named", {{5, 5}, {dx, dy}}, 2},
        {"named the other way round", {{dy, dx}, {5, 5}}, 0},
        {"the other way round, then named", {{dy, dx}, {dx, dy}, {5, 5}}, 2},
        {"only the Form X degree", {{dx, other_y}, {5, 5}}, 0},
        {"only the Form Y degree", {{other_x, dy}, {5, 5}}, 0},
        {"named twice: the first", {{5, 5}, {dx, dy}, {dx, dy}}, 2},
        {"first of all", {{dx, dy}, {5, 5}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selected s;
        ComputeSelected(kTwelve, fy, c.pairs, &s, {0.25});
        const SelectionResults& r = s.res.selection;
        ASSERT_EQ(r.aic_degree_x, dx);
        ASSERT_EQ(r.aic_degree_y, dy);
        EXPECT_EQ(r.aic_pair_column, c.column);
        ASSERT_TRUE(r.through_aic.has_value());
        // The conversion is the same whether or not the pair is named; when
        // it is, it is that paired column.
        EXPECT_EQ(r.through_aic->raw, sel.through_aic->raw);
        if (c.column > 0) {
            EXPECT_EQ(r.through_aic->raw, s.res.pairs.raw[static_cast<std::size_t>(c.column)]);
        }
    }
}

// The advice's rounded-score count of each S: the Form X scores (all of
// them, inside the limits or not) where that S's rounded scale score differs
// from the unsmoothed one, read here from the report's own rounded columns.
TEST(SelectionEdgeCases, RoundedChangesCountEachSAgainstTheUnsmoothedColumn) {
    // A small Form X that zigzags, so that the smoothing moves rounded
    // scores, and moves them differently for each S.
    const Vec fx = {1, 6, 2, 9, 3, 14, 5, 18, 6, 15, 4, 9, 2, 5, 1};
    const Vec s_values = {0.05, 0.5, 1.0};
    Selected s;
    ComputeSelected(fx, kFifteen, {{2, 2}}, &s, s_values);
    const SelectionResults& sel = s.res.selection;
    ASSERT_EQ(sel.advice_status, SelectionStatus::kOk);
    ASSERT_EQ(sel.advice.checks.size(), s_values.size());
    const ColumnSet& post = s.res.post;  // 0: unsmoothed, 1..3: the S values, 4: linear
    auto changes = [&](std::size_t a, std::size_t b) {
        long n = 0;
        for (std::size_t i = 0; i < fx.size(); ++i) n += post.rscale[a][i] != post.rscale[b][i] ? 1 : 0;
        return n;
    };
    for (std::size_t k = 0; k < s_values.size(); ++k) {
        SCOPED_TRACE(s_values[k]);
        EXPECT_EQ(sel.advice.checks[k].rounded_changes, changes(k + 1, 0));
    }
    // The fixture tells the columns apart: counted against any other base
    // column, or for any other column, some S would get another count.
    for (std::size_t other = 1; other < post.rscale.size(); ++other) {
        bool base_differs = false, column_differs = false;
        for (std::size_t k = 0; k < s_values.size(); ++k) {
            if (changes(k + 1, other) != changes(k + 1, 0)) base_differs = true;
            if (other != k + 1 && changes(other, 0) != changes(k + 1, 0)) column_differs = true;
        }
        EXPECT_TRUE(base_differs && column_differs) << "column " << other;
    }
    long total = 0;
    for (const SmoothingCheck& c : sel.advice.checks) total += c.rounded_changes;
    EXPECT_GT(total, 0);
}

// Every Form X examinee at score 5 of 0..10: the percentile ranks are about
// 0 below it, 0.5 at it and about 1 above it, so score 5 alone lies inside
// the limits. Every S is then inside the band there, the largest ratio (0,
// at score 5, the only score looked at) included, and the largest S is
// recommended.
TEST(SelectionEdgeCases, AOnePointFormXIsAdvisedOnItsOneScore) {
    Vec fx(11, 0.0);
    fx[5] = 50;
    Vec fy;
    for (int i = 0; i <= 10; ++i) fy.push_back(std::round(100 * std::exp(-0.1 * (i - 5) * (i - 5))));
    Selected s;
    ComputeSelected(fx, fy, {{2, 2}}, &s, {0.1, 0.5, 0.3});
    const SelectionResults& sel = s.res.selection;
    ASSERT_EQ(sel.inside_status, SelectionStatus::kOk);
    EXPECT_EQ(sel.inside.first, 5);
    EXPECT_EQ(sel.inside.last, 5);
    ASSERT_EQ(sel.advice_status, SelectionStatus::kOk);
    ASSERT_EQ(sel.advice.checks.size(), 3u);
    for (const SmoothingCheck& c : sel.advice.checks) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(c.scores_inside, 1);
        EXPECT_EQ(c.inside_band, 1);
        EXPECT_EQ(c.share_inside, 1.0);
        EXPECT_TRUE(c.all_inside);
        // The spline through the one score meets the unsmoothed equivalent
        // there up to rounding.
        EXPECT_NEAR(c.max_ratio, 0.0, 1e-9);
        EXPECT_EQ(c.max_ratio_score, 5);
    }
    EXPECT_FALSE(sel.advice.none_inside);
    EXPECT_EQ(sel.advice.recommended, 1u);
    EXPECT_EQ(sel.recommended_s, 0.5);
    EXPECT_EQ(sel.post_row, 2u);
}

}  // namespace
}  // namespace moldanix
