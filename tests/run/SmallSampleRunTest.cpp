// The small-sample methods in a run: the methods a Methods line names, their
// columns in a fixed order with their moments and markers, and the warning
// for a circle-arc that turns back beyond an end point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/Columns.h"
#include "run/RunSetup.h"
#include "text/InputSource.h"

namespace moldanix {
namespace {

using SM = SmallSampleMethod;

TEST(SmallSampleMethods, FixedOrderEachOnceOthersLeftOut) {
    const struct {
        std::vector<std::string> names;
        std::vector<SM> want;
    } cases[] = {
        {{}, {}},
        {{"circle_arc_symmetric", "Mean", "identity", "mean", "tucker"},
         {SM::kIdentity, SM::kMean, SM::kCircleArcSymmetric}},
        {{"CIRCLE-ARC", "circle-arc-symmetric"}, {SM::kCircleArc, SM::kCircleArcSymmetric}},
        {{"circle", "levine-true"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SmallSampleMethods(c.names), c.want) << c.names.size();
}

// A run of `x` on `y` (Form Y's scale table is its raw scores) with the
// methods `methods`, no S value and no degree.
struct SmallRun {
    RunData run;
    AnalysisResults res;
    Diagnostics diag;
};
void RunOf(const std::vector<int>& x, const std::vector<int>& y, const std::vector<std::string>& methods,
           SmallRun* r) {
    SimOptions o;
    o.smoothpara = {};
    o.methods = methods;
    o.scaleprop = {0.0, static_cast<double>(y.size() - 1), 1.0};
    MemorySource source;
    std::string text;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        text += (i < x.size() ? std::to_string(x[i]) : "*") + " " + (i < y.size() ? std::to_string(y[i]) : "*") +
                " " + (i < y.size() ? std::to_string(i) : "*") + "\n";
    }
    source.files["d.dat"] = text;
    ASSERT_EQ(SetupRun(o, "d.dat", &r->run, &r->diag, source).text, "");
    ComputeAnalysis(r->run, &r->res, &r->diag);
}

std::vector<std::string> ArcWarnings(const Diagnostics& diag) {
    std::vector<std::string> w;
    for (const Diagnostic& d : diag.items()) {
        if (d.Format().find("circle-arc") != std::string::npos) w.push_back(d.Format());
    }
    return w;
}

// The line's order does not matter: the columns come identity, mean,
// circle-arc, symmetric circle-arc, after every other phase, each a
// candidate of both moment markers and each but the last compared with the
// next. Identity's moments are Form X's, mean equating's mean is Form Y's.
TEST(SmallSampleColumns, FixedOrderLabelsMomentsAndMarks) {
    SmallRun r;
    RunOf({1, 3, 6, 9, 7, 4, 2}, {2, 4, 5, 8, 9, 6, 3, 1}, {"circle-arc-symmetric", "identity", "mean", "circle-arc"},
          &r);
    const std::vector<ColumnLabel> all = DescribeColumns(r.run, r.res);
    const std::vector<ColumnLabel> cols = PhaseColumns(all, Phase::kSmallSample);
    ASSERT_EQ(cols.size(), 4u);
    const Method want[] = {Method::kIdentity, Method::kMean, Method::kCircleArc, Method::kCircleArcSymmetric};
    const char* heads[] = {"Identity", "Mean", "Circle-arc", "Symmetric circle-arc"};
    const char* text_heads[] = {"Identity", "Mean", "CircleArc", "CircleSym"};
    const char* names[] = {"identity", "mean", "circle_arc", "circle_arc_symmetric"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(all[all.size() - 4 + k].phase, Phase::kSmallSample);
        EXPECT_EQ(cols[k].method, want[k]);
        EXPECT_EQ(cols[k].row, k);
        EXPECT_EQ(cols[k].head, heads[k]);
        EXPECT_EQ(cols[k].text_head, text_heads[k]);
        EXPECT_STREQ(MethodName(cols[k]), names[k]);
        EXPECT_EQ(cols[k].raw_decimals, 5);
        EXPECT_TRUE(cols[k].raw_candidate && cols[k].scale_candidate);
        EXPECT_EQ(cols[k].compared_with_next, k < 3);
    }
    EXPECT_STREQ(PhaseName(Phase::kSmallSample), "small_sample");
    EXPECT_FALSE(HoldsUnsmoothed(Phase::kSmallSample));
    EXPECT_EQ(&TableOf(r.res, Phase::kSmallSample), &r.res.small_sample.columns);
    EXPECT_EQ(&MomentsOf(r.res.summary, Phase::kSmallSample), &r.res.summary.small_sample);

    const ColumnSet& set = r.res.small_sample.columns;
    ASSERT_EQ(set.raw.size(), 4u);
    // Form X has 7 score points, the table mtot = 8 rows: 0 past Form X.
    EXPECT_EQ(set.raw[1].size(), 8u);
    EXPECT_EQ(set.raw[1][7], 0.0);
    const ColumnMoments& m = r.res.summary.small_sample;
    for (std::size_t j = 1; j <= 4; ++j) EXPECT_NEAR(m.raw[0][j], r.res.summary.x.raw[j], 1e-12) << j;
    EXPECT_NEAR(m.raw[1][1], r.res.summary.y.raw[1], 1e-12);
    EXPECT_NEAR(m.raw[1][2], r.res.summary.x.raw[2], 1e-12);
    EXPECT_EQ(m.closest_raw[1], 1);
    // The identity's scale scores are Form Y's table at the Form X scores.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(set.scale[0][i], static_cast<double>(i));
    EXPECT_TRUE(ArcWarnings(r.diag).empty());
}

// Without a Methods line nothing of the phase exists.
TEST(SmallSampleColumns, NoneWithoutAMethodsLine) {
    SmallRun r;
    RunOf({1, 3, 6, 9, 7, 4, 2}, {2, 4, 5, 8, 9, 6, 3, 1}, {}, &r);
    EXPECT_TRUE(PhaseColumns(DescribeColumns(r.run, r.res), Phase::kSmallSample).empty());
    EXPECT_TRUE(r.res.small_sample.columns.raw.empty());
    EXPECT_TRUE(r.res.summary.small_sample.raw.empty());
}

// Means 1 and 20 on 41-point forms: both arcs, on the half of their circle
// through the means, leave (0, 0) upwards, at twice the centre's height (the
// simplified one misses (40, 40) as well).
// Simplified: the centre (20, k) of the circle through (0, 0), (1, 19) and
// (40, 0) has 20^2 + k^2 = 19^2 + (19 - k)^2, k = 161/19. Symmetric: the
// centre (h, 40 - h) of the circle through (0, 0), (1, 20) and (40, 40) has
// 2 h + 40 (40 - h) = 1 + 400, h = 1199/38.
TEST(SmallSampleColumns, AnArcThatTurnsBackIsWarnedOf) {
    std::vector<int> x(41, 0), y(41, 0);
    x[0] = x[2] = 5;
    y[0] = y[40] = 5;
    SmallRun r;
    RunOf(x, y, {"circle-arc", "circle-arc-symmetric"}, &r);
    EXPECT_FALSE(r.res.small_sample.fit.circle_arc.through_end_points);
    EXPECT_FALSE(r.res.small_sample.fit.circle_arc_symmetric.through_end_points);
    const ColumnSet& set = r.res.small_sample.columns;
    EXPECT_NEAR(set.raw[0][0], 2.0 * 161.0 / 19.0, 1e-12);
    EXPECT_NEAR(set.raw[0][40], 40.0 + 2.0 * 161.0 / 19.0, 1e-12);  // the circle is symmetric about x = 20
    EXPECT_NEAR(set.raw[1][0], 2.0 * (40.0 - 1199.0 / 38.0), 1e-12);
    EXPECT_NEAR(set.raw[1][40], 40.0, 1e-12);
    const std::vector<std::string> w = ArcWarnings(r.diag);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0],
              "moldanix: warning: the circle-arc through (0, 0), the means (1.00000, 20.00000) and (40, 40) "
              "turns back beyond an end point, as when a mean lies near an end of its form's scores: its "
              "equivalents follow the half of its circle through the means and run from 16.94737 at Form X "
              "score 0 to 56.94737 at 40");
    EXPECT_NE(w[1].find("the symmetric circle-arc through"), std::string::npos);
    EXPECT_NE(w[1].find("from 16.89474 at Form X score 0"), std::string::npos);
}

}  // namespace
}  // namespace moldanix
