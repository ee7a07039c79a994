// The statistics the writers print, computed once from the results.
#include "run/Moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "run/Analysis.h"
#include "run/Columns.h"
#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::RefMoments;
using Vec = std::vector<double>;

void ExpectMoments(const MomentRow& got, const std::array<double, 5>& want, const char* what) {
    for (std::size_t j = 1; j <= 4; ++j) EXPECT_NEAR(got[j], want[j], 1e-12) << what << ", moment " << j;
}

// Form X has 3 score points, Form Y 5; two log-linear degrees, one pair.
struct Fixture {
    RunData run;
    AnalysisResults res;
    Fixture() {
        run.mtot = 5;
        run.ncat1 = 3;
        run.ncat2 = 5;
        run.scores = {0, 1, 2, 3, 4};
        run.degreenum = 2;
        run.newpara = {2};
        run.oldpara = {1};
        run.freq_pop1 = {1.5, 3, 1.5, 0, 0};
        run.freq_pop2 = {1, 2, 3, 2, 1};
        run.sprop1 = {0.25, 0.5, 0.25, 0, 0};
        run.sprop2 = {1.0 / 9, 2.0 / 9, 3.0 / 9, 2.0 / 9, 1.0 / 9};
        run.scaleprop = {0, 10, 0.5};
        run.oldscale = {-1.2, 2.3, 4.75, 7.0, 12};
        for (FormFits* f : {&res.fitsX, &res.fitsY}) {
            f->deviance = {7.0, 6.5};
            f->beta_num_items = 4;
            f->beta_momentsfit = 3;
        }
        res.fitsX.loglin = {{0.2, 0.6, 0.2, 0, 0}, {0.3, 0.4, 0.3, 0, 0}};
        res.fitsY.loglin = {{0.1, 0.2, 0.4, 0.2, 0.1}, {0.2, 0.2, 0.2, 0.2, 0.2}};
        res.presmooth_x = {res.fitsX.loglin[0], res.fitsX.loglin[1], {0.1, 0.8, 0.1, 0, 0}};
        const Vec u = {0.5, 1.5, 3.5, 0, 0}, c1 = {0.25, 1.75, 3.0, 0, 0}, c2 = {0.0, 2.0, 3.25, 0, 0},
                  b4 = {1.0, 2.0, 3.0, 0, 0};
        res.pre.raw = {u, c1, c2, b4};
        res.pre.scale = {u, c1, c2, b4};
        res.pre.rscale = {u, c1, c2, b4};
        res.pairs.raw = {u, c2};
        res.pairs.scale = {u, c2};
        res.pairs.rscale = {u, c2};
        ComputeSummaryStatistics(run, &res);
    }
};

TEST(SummaryStatistics, DegreesOfFreedomAndStepsAreEachFormsOwn) {
    const Fixture f;
    const SummaryStatistics& s = f.res.summary;
    EXPECT_EQ(s.x.loglin_df, (std::vector<int>{1, 0}));  // 3 points - 1 - d
    EXPECT_EQ(s.y.loglin_df, (std::vector<int>{3, 2}));  // 5 points - 1 - d
    EXPECT_EQ(s.x.deviance_step, (std::vector<double>{0.5, 0.0}));
    EXPECT_EQ(s.y.beta_df, 1);
    ExpectMoments(s.x.loglin[1], RefMoments(f.run.scores, f.res.fitsX.loglin[1], 3), "Form X C=2");
    ExpectMoments(s.y.loglin[0], RefMoments(f.run.scores, f.res.fitsY.loglin[0], 5), "Form Y C=1");
}

// Form Y's rounded scale scores use the Scale line's increment and limits:
// -1.2 below the minimum 0, 2.3 to 2.5, 4.75 to 5, 7 stays, 12 above 10.
TEST(SummaryStatistics, FormYRoundedScaleUsesIncrementAndLimits) {
    const Fixture f;
    const SummaryStatistics& s = f.res.summary;
    EXPECT_EQ(s.y_rounded_scale, (std::vector<double>{0, 2.5, 5, 7, 10}));
    ExpectMoments(s.y_rscale, RefMoments({0, 2.5, 5, 7, 10}, f.run.sprop2, 5), "rounded");
    ExpectMoments(s.y_scale, RefMoments(f.run.oldscale, f.run.sprop2, 5), "unrounded");
}

// Raw equivalents are weighted by the distribution behind their column: the
// observed one for the unsmoothed column, the fitted one of each degree, the
// new form's degree for a pair. Scale scores by the observed distribution.
TEST(SummaryStatistics, EachColumnWeightedByItsOwnDistribution) {
    const Fixture f;
    const SummaryStatistics& s = f.res.summary;
    ASSERT_EQ(s.pre.raw.size(), 4u);
    ExpectMoments(s.pre.raw[0], RefMoments(f.res.pre.raw[0], f.run.sprop1, 3), "unsmoothed");
    for (std::size_t k = 1; k < 4; ++k) {
        ExpectMoments(s.pre.raw[k], RefMoments(f.res.pre.raw[k], f.res.presmooth_x[k - 1], 3), "presmoothed");
        ExpectMoments(s.pre.scale[k], RefMoments(f.res.pre.scale[k], f.run.sprop1, 3), "scale");
    }
    ExpectMoments(s.pairs.raw[1], RefMoments(f.res.pairs.raw[1], f.res.presmooth_x[1], 3), "pair (2,1)");
}

TEST(SummaryStatistics, DataTableCountsAndPercentileRanks) {
    const Fixture f;
    const FormSummary& x = f.res.summary.x;
    // The frequencies as read, fractions kept, and their running sums; the
    // table prints them with the one decimal that writes 1.5.
    EXPECT_EQ(x.freq, (std::vector<double>{1.5, 3, 1.5, 0, 0}));
    EXPECT_EQ(x.cum_freq, (std::vector<double>{1.5, 4.5, 6, 6, 6}));
    EXPECT_EQ(f.res.summary.freq_decimals, 1);
    EXPECT_EQ(x.cum_prop, (std::vector<double>{0.25, 0.75, 1, 1, 1}));
    EXPECT_EQ(x.percentile, (std::vector<double>{12.5, 50, 87.5, 100, 100}));
}

using Row = std::array<double, 5>;  // entries 1..4: mean, sd, skewness, kurtosis

TEST(MarkClosest, PicksStrictlyCloserCandidatePerMoment) {
    const double nan = std::nan("");
    const Row target = {0, 10.0, 2.0, 0.0, 3.0};
    const struct {
        const char* what;
        std::vector<Row> candidates;
        std::array<int, 4> winners;  // per moment 1..4
    } cases[] = {
        {"single candidate wins everything", {{0, 99, 99, 99, 99}}, {0, 0, 0, 0}},
        {"later closer candidate replaces",
         {{0, 12.0, 2.5, 1.0, 3.5}, {0, 10.5, 3.0, 0.5, 3.4}, {0, 9.0, 2.1, 0.7, 2.0}},
         {1, 2, 1, 1}},
        {"tie keeps the earlier column, also across the target",
         {{0, 11.0, 2.5, -0.25, 3.0}, {0, 9.0, 1.5, 0.25, 3.0}}, {0, 0, 0, 0}},
        {"NaN candidate never replaces",
         {{0, 12.0, 2.5, 1.0, 3.5}, {0, nan, nan, nan, nan}}, {0, 0, 0, 0}},
        {"candidate after a NaN still compared with the current one",
         {{0, 12.0, 2.5, 1.0, 3.5}, {0, nan, nan, nan, nan}, {0, 11.0, 2.0, 2.0, 3.5}},
         {2, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        const MomentMarks m = MarkClosest(target.data(), c.candidates);
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(m.winner[j], c.winners[static_cast<std::size_t>(j - 1)]) << c.what << ", moment " << j;
        }
    }
}

TEST(MarkClosest, NoCandidatesMarksTheFirstPosition) {
    const Row target = {0, 1, 1, 1, 1};
    const std::vector<Row> none;
    const MomentMarks m = MarkClosest(target.data(), none);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(m.winner[j], 0);
}


// Columns of constant equivalents: a column's mean is its constant whatever
// the weights, so which column is closest to Form Y's mean is known. Form Y
// has raw mean 2 (scores 0..4 weighted 1, 2, 2, 2, 1) and scale mean 4
// (scale scores twice the raw ones); every weight is a power of 2, so that
// the sums are exact and a tie is a tie.
struct MarkCase {
    const char* what;
    int s_values, degrees, pairs;
    Vec raw, scale;  // per row of the phase's ColumnSet, its constant
    Phase phase;
    int raw_row, scale_row;  // the rows marked at the mean; -1: none
};

AnalysisResults MarkedResults(const MarkCase& c, RunData* run) {
    run->mtot = 5;
    run->ncat1 = 3;
    run->ncat2 = 5;
    run->scores = {0, 1, 2, 3, 4};
    run->sprop1 = {0.25, 0.5, 0.25, 0, 0};
    run->sprop2 = {0.125, 0.25, 0.25, 0.25, 0.125};
    run->freq_pop1 = {1, 2, 1, 0, 0};
    run->freq_pop2 = {1, 2, 2, 2, 1};
    run->scaleprop = {0, 10, 1};
    run->oldscale = {0, 2, 4, 6, 8};
    run->smooth_para.assign(static_cast<std::size_t>(c.s_values), 0.5);
    run->degreenum = c.degrees;
    run->newpara.assign(static_cast<std::size_t>(c.pairs), 1);
    run->oldpara.assign(static_cast<std::size_t>(c.pairs), 1);
    AnalysisResults res;
    const Vec fit = {0.25, 0.5, 0.25, 0, 0};
    res.fitsX.loglin.assign(static_cast<std::size_t>(c.degrees), fit);
    res.presmooth_x = res.fitsX.loglin;
    res.presmooth_x.push_back(fit);
    const std::size_t rows[] = {static_cast<std::size_t>(c.s_values) + 2, static_cast<std::size_t>(c.degrees) + 2,
                                static_cast<std::size_t>(c.pairs) + 1};
    ColumnSet* sets[] = {&res.post, &res.pre, &res.pairs};
    for (int p = 0; p < 3; ++p) {
        ColumnSet& set = *sets[p];
        const bool mine = p == static_cast<int>(c.phase);
        for (std::size_t k = 0; k < rows[p]; ++k) {
            set.raw.push_back(Vec(5, mine ? c.raw[k] : 0.0));
            set.scale.push_back(Vec(5, mine ? c.scale[k] : 0.0));
            set.rscale.push_back(Vec(5, mine ? c.scale[k] : 0.0));
        }
    }
    ComputeSummaryStatistics(*run, &res);
    return res;
}

TEST(SummaryStatistics, ClosestMomentMarksOnlyTheCandidates) {
    const MarkCase cases[] = {
        // unsmoothed, S, S, linear: only the S columns compete; the
        // unsmoothed and linear columns equal to Form Y's are not marked.
        {"two S values", 2, 0, 0, {2, 3, 2.5, 2}, {4, 6, 5, 4}, Phase::kPostsmoothing, 2, 2},
        // Without S no raw row is marked, and the linear column stands alone
        // for the scale moments however far it is.
        {"no S value", 0, 0, 0, {2, 9}, {4, 9}, Phase::kPostsmoothing, -1, 1},
        // unsmoothed, C=1, C=2, Beta4: Beta4 competes for the raw moments
        // only.
        {"two degrees", 0, 2, 0, {2, 3, 2.6, 2}, {4, 6, 5.5, 4}, Phase::kPresmoothing, 3, 2},
        {"no degree: Beta4 alone", 0, 0, 0, {2, 9}, {4, 9}, Phase::kPresmoothing, 1, 1},
        {"pairs all compete, a tie keeps the first", 0, 1, 3, {2, 3, 1, 3.5}, {4, 5, 3, 6}, Phase::kPairs, 1, 1},
        {"no pair", 0, 1, 0, {2}, {4}, Phase::kPairs, -1, -1},
    };
    for (const MarkCase& c : cases) {
        RunData run;
        const AnalysisResults res = MarkedResults(c, &run);
        ASSERT_EQ(res.summary.y.raw[1], 2.0);
        ASSERT_EQ(res.summary.y_scale[1], 4.0);
        const ColumnMoments& cm = c.phase == Phase::kPostsmoothing ? res.summary.post
                                  : c.phase == Phase::kPresmoothing ? res.summary.pre
                                                                    : res.summary.pairs;
        EXPECT_EQ(cm.closest_raw[1], c.raw_row) << c.what;
        EXPECT_EQ(cm.closest_scale[1], c.scale_row) << c.what;
        EXPECT_EQ(cm.closest_rscale[1], c.scale_row) << c.what;
    }
}


// The change marks compare the rounded scale scores as printed: with a whole
// increment the whole number toward zero, with 0.5 one decimal; "." for NaN.
// Postsmoothing columns unsmoothed, S, S, linear: the unsmoothed column and
// the first S are compared with the next, the last S not with linear.
TEST(SummaryStatistics, ChangeMarksComparePrintedRoundedScores) {
    const double nan = std::nan("");
    const struct {
        const char* what;
        double increment;
        std::array<double, 4> row;  // unsmoothed, S, S, linear at one score
        std::array<bool, 4> changed;
    } cases[] = {
        {"same whole number", 1, {10, 10.9, 10.2, 99}, {false, false, false, false}},
        {"next whole number", 1, {10, 11, 12, 13}, {true, true, false, false}},
        {"toward zero: -0.4 and 0.3 both print 0", 1, {-0.4, 0.3, 0.3, 0}, {false, false, false, false}},
        {"missing beside missing prints alike", 1, {nan, nan, 4, 4}, {false, true, false, false}},
        {"half points print one decimal", 0.5, {20.5, 20.0, 20.0, 20.5}, {true, false, false, false}},
        {"half points: 20.5 twice", 0.5, {20.5, 20.5, 21, 7}, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        RunData run;
        const MarkCase shape = {c.what, 2, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, Phase::kPostsmoothing, -1, -1};
        AnalysisResults res = MarkedResults(shape, &run);
        run.scaleprop = {0, 100, c.increment};
        for (std::size_t k = 0; k < 4; ++k) res.post.rscale[k] = Vec(5, c.row[k]);
        ComputeSummaryStatistics(run, &res);
        ASSERT_EQ(res.post.changed.size(), 4u) << c.what;
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(res.post.changed[k].size(), 3u) << c.what;  // one per Form X score
            EXPECT_EQ(res.post.Changed(k, 1), c.changed[k]) << c.what << ", column " << k;
        }
        EXPECT_FALSE(res.post.Changed(0, 3)) << "past the Form X scores";
    }
}

}  // namespace
}  // namespace moldanix
