// The column descriptors: which table and row, the labels of each writer,
// and the columns each marker is decided over.
#include "run/Columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {
namespace {

struct Want {
    Phase phase;
    Method method;
    const char* parameter;
    std::size_t row;
    const char* head;
    const char* text_head;
    const char* plot_label;
    int raw_decimals;
    bool raw_candidate, scale_candidate, compared_with_next;
};

void ExpectColumns(const std::vector<ColumnLabel>& got, const std::vector<Want>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const ColumnLabel& g = got[k];
        const Want& w = want[k];
        const std::string at = std::string(what) + ", column " + std::to_string(k);
        EXPECT_EQ(g.phase, w.phase) << at;
        EXPECT_EQ(g.method, w.method) << at;
        EXPECT_EQ(g.parameter, w.parameter) << at;
        EXPECT_EQ(g.row, w.row) << at;
        EXPECT_EQ(g.head, w.head) << at;
        EXPECT_EQ(g.text_head, w.text_head) << at;
        EXPECT_EQ(g.plot_label, w.plot_label) << at;
        EXPECT_EQ(g.raw_decimals, w.raw_decimals) << at;
        EXPECT_EQ(g.raw_candidate, w.raw_candidate) << at;
        EXPECT_EQ(g.scale_candidate, w.scale_candidate) << at;
        EXPECT_EQ(g.compared_with_next, w.compared_with_next) << at;
    }
}

constexpr Phase kPost = Phase::kPostsmoothing, kPre = Phase::kPresmoothing, kPairs = Phase::kPairs,
                kKernel = Phase::kKernel;

// Two S values, two degrees, two pairs and logistic kernel equating: the
// last S, the last degree and the last pair are not compared with the next
// column; Linear and Beta4 are no scale candidates.
TEST(DescribeColumns, EveryPhaseWithItsLabelsAndGroups) {
    RunData run;
    run.smooth_para = {0.1, 0.25};
    run.degreenum = 2;
    run.newpara = {2, 1};
    run.oldpara = {3, 1};
    AnalysisResults res;
    res.kernel.choice = {KernelMethod::kLogistic, 0.0};
    res.kernel.equatings.resize(3);
    res.kernel.equatings[0].presmoothing = "none";
    res.kernel.equatings[1].presmoothing = "2,3";
    res.kernel.equatings[2].presmoothing = "1,1";
    using M = Method;
    ExpectColumns(DescribeColumns(run, res),
                  {
                      {kPost, M::kUnsmoothed, "", 0, "Unsmoothed", "NoSmooth", "Unsmoothed", 3, false, false, true},
                      {kPost, M::kCubicSpline, "0.1", 1, "S=0.10", "S=0.10", "S=0.1", 3, true, true, true},
                      {kPost, M::kCubicSpline, "0.25", 2, "S=0.25", "S=0.25", "S=0.25", 3, true, true, false},
                      {kPost, M::kLinear, "", 3, "Linear", "Linear", "Linear", 3, false, false, false},
                      {kPre, M::kLogLinear, "1", 1, "C=1", "C=1", "C=1", 5, true, true, true},
                      {kPre, M::kLogLinear, "2", 2, "C=2", "C=2", "C=2", 5, true, true, false},
                      {kPre, M::kBeta4, "", 3, "Beta4", "Beta4", "Beta4", 5, true, false, false},
                      {kPairs, M::kLogLinear, "2,3", 1, "C=(2,3)", "C=(2,3)", "C=(2,3)", 5, true, true, true},
                      {kPairs, M::kLogLinear, "1,1", 2, "C=(1,1)", "C=(1,1)", "C=(1,1)", 5, true, true, false},
                      {kKernel, M::kKernel, "none", 0, "Kernel", "Kernel", "Kernel", 5, false, false, false},
                      {kKernel, M::kKernel, "2,3", 1, "K=(2,3)", "K=(2,3)", "K=(2,3)", 5, false, false, false},
                      {kKernel, M::kKernel, "1,1", 2, "K=(1,1)", "K=(1,1)", "K=(1,1)", 5, false, false, false},
                  },
                  "every phase");
    // The kernel columns carry their kernel, which names them in the outputs.
    for (const ColumnLabel& c : DescribeColumns(run, res)) {
        const bool kernel = c.phase == kKernel;
        EXPECT_EQ(c.kernel, kernel ? KernelMethod::kLogistic : KernelMethod::kNone) << c.head;
        EXPECT_STREQ(MethodName(c), kernel ? "logistic" : MethodName(c.method)) << c.head;
    }
}

// Without S, degrees or pairs the unsmoothed column is compared with none,
// and Linear and Beta4 stand alone as the scale candidates of their phases.
TEST(DescribeColumns, WithoutSOrDegreesLinearAndBeta4StandAlone) {
    RunData run;
    using M = Method;
    ExpectColumns(DescribeColumns(run, AnalysisResults{}),
                  {
                      {kPost, M::kUnsmoothed, "", 0, "Unsmoothed", "NoSmooth", "Unsmoothed", 3, false, false, false},
                      {kPost, M::kLinear, "", 1, "Linear", "Linear", "Linear", 3, false, true, false},
                      {kPre, M::kBeta4, "", 1, "Beta4", "Beta4", "Beta4", 5, true, true, false},
                  },
                  "nothing but the unsmoothed, linear and Beta4 columns");
}

TEST(DescribeColumns, EachPhaseHasItsTable) {
    AnalysisResults res;
    EXPECT_EQ(&TableOf(res, Phase::kPostsmoothing), &res.post);
    EXPECT_EQ(&TableOf(res, Phase::kPresmoothing), &res.pre);
    EXPECT_EQ(&TableOf(res, Phase::kPairs), &res.pairs);
    EXPECT_EQ(&TableOf(res, Phase::kKernel), &res.kernel.columns);
    EXPECT_EQ(&MomentsOf(res.summary, Phase::kPairs), &res.summary.pairs);
    EXPECT_TRUE(MomentsOf(res.summary, Phase::kKernel).raw.empty());
}

}  // namespace
}  // namespace moldanix
