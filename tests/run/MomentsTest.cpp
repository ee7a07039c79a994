// The statistics the writers print, computed once from the results.
#include "run/Moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "run/Analysis.h"
#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::RefMoments;
using Vec = std::vector<double>;

void ExpectMoments(const MomentRow& got, const std::array<double, 5>& want, const char* what) {
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(got[j], want[j], 1e-12) << what << ", moment " << j;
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

}  // namespace
}  // namespace moldanix
