// Kernel equating in the run: one equating per presmoothing in order, each
// the method's own on the run's proportions and rounded sample sizes; the
// scale conversions; the kernel columns among the method columns; a failed
// equating as NaN with a warning that names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/Columns.h"
#include "run/KernelRun.h"
#include "run/RunSetup.h"
#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::CaptureFile;
using testing::TempDir;

// Form X with 12 score points, Form Y with 15; the Form Y scale is 1 + 2.5 y.
const std::vector<int> kX = {2, 5, 11, 20, 31, 38, 36, 28, 17, 9, 4, 1};
const std::vector<int> kY = {1, 3, 6, 12, 20, 28, 33, 34, 30, 23, 15, 9, 5, 2, 1};

std::string DataFile(const std::vector<int>& fx, const std::vector<int>& fy) {
    std::string text;
    for (std::size_t i = 0; i < std::max(fx.size(), fy.size()); ++i) {
        text += i < fx.size() ? std::to_string(fx[i]) : "*";
        text += " " + (i < fy.size() ? std::to_string(fy[i]) : std::string("*"));
        text += " " + (i < fy.size() ? std::to_string(1.0 + 2.5 * static_cast<double>(i)) : std::string("*"));
        text += "\n";
    }
    return text;
}

// The pairs (2,3) and (3,3), scale 1 to 36 by 1.
void MakeRun(const TempDir& dir, const std::string& data, KernelChoice kernel, RunData* run) {
    SimOptions o;
    o.newpara = {2, 3};
    o.oldpara = {3};
    o.kernel = kernel;
    ASSERT_EQ(SetupRun(o, dir.Write("data.txt", data), run).text, "");
}

TEST(KernelRun, EachPresmoothingInOrderIsTheMethodsOwnEquating) {
    const KernelChoice choices[] = {{KernelMethod::kGaussian, 0.0},
                                    {KernelMethod::kGaussian, 0.5},
                                    {KernelMethod::kLogistic, 0.0},
                                    {KernelMethod::kUniform, 0.0}};
    TempDir dir;
    for (const KernelChoice& choice : choices) {
        SCOPED_TRACE(std::string(KernelMethodName(choice.method)) + " " + std::to_string(choice.penalty));
        RunData run;
        MakeRun(dir, DataFile(kX, kY), choice, &run);
        AnalysisResults res;
        CaptureFile err;
        Diagnostics diag(err.get());
        ComputeAnalysis(run, &res, &diag);
        EXPECT_EQ(err.Contents(), "");
        const KernelResults& k = res.kernel;
        ASSERT_EQ(k.equatings.size(), 3u);
        const struct {
            const char* label;
            int dx, dy;
            const char* head;
            const char* plot_label;
        } expected[] = {{"none", 0, 0, "No presmoothing", "No presmoothing"},
                        {"2,3", 2, 3, "C=(2,3)", "C=2,3"},
                        {"3,3", 3, 3, "C=(3,3)", "C=3,3"}};
        const KernelOptions options{choice.method, choice.penalty};
        const std::span<const double> px(run.sprop1.data(), 12), py(run.sprop2.data(), 15);
        for (std::size_t e = 0; e < 3; ++e) {
            const KernelEquating& eq = k.equatings[e];
            EXPECT_EQ(eq.presmoothing, expected[e].label);
            EXPECT_EQ(eq.head, expected[e].head);
            EXPECT_EQ(eq.plot_label, expected[e].plot_label);
            EXPECT_EQ(eq.differs, DiffersFromLinear(eq.result, 12)) << "decided for every Form X score";
            ASSERT_EQ(eq.status, KernelStatus::kOk);
            KernelResult direct;
            ASSERT_EQ(KernelEquate({px, 202.0, expected[e].dx}, {py, 222.0, expected[e].dy}, options, direct),
                      KernelStatus::kOk);
            EXPECT_EQ(eq.result.h_x, direct.h_x);
            EXPECT_EQ(eq.result.h_y, direct.h_y);
            EXPECT_EQ(eq.result.equivalent, direct.equivalent);
            EXPECT_EQ(eq.result.see, direct.see);
            EXPECT_EQ(eq.result.seed, direct.seed);
            // The column row: the equivalents, 0 past Form X's scores.
            std::vector<double> row = direct.equivalent;
            row.resize(15, 0.0);
            EXPECT_EQ(k.columns.raw[e], row);
        }
        // The kernel phase closes the method columns.
        const std::vector<ColumnLabel> cols = DescribeColumns(run, res);
        ASSERT_GE(cols.size(), 3u);
        for (std::size_t e = 0; e < 3; ++e) {
            const ColumnLabel& c = cols[cols.size() - 3 + e];
            EXPECT_EQ(c.phase, Phase::kKernel);
            EXPECT_EQ(c.method, Method::kKernel);
            EXPECT_EQ(c.kernel, choice.method);
            EXPECT_STREQ(MethodName(c), KernelMethodName(choice.method));
            EXPECT_EQ(c.parameter, expected[e].label);
            EXPECT_EQ(&TableOf(res, c.phase), &k.columns);
            EXPECT_EQ(c.row, e);
        }
    }
}

// The Form Y table is the line 1 + 2.5 y, so the conversion of every
// equivalent, inside the table or beyond its ends, is 1 + 2.5 e, rounded to
// the nearest whole number within 1 to 36.
TEST(KernelRun, ScaleScoresGoThroughTheFormYTableAndTheScaleLine) {
    TempDir dir;
    RunData run;
    MakeRun(dir, DataFile(kX, kY), {KernelMethod::kGaussian, 0.0}, &run);
    AnalysisResults res;
    ComputeAnalysis(run, &res);
    const ColumnSet& cols = res.kernel.columns;
    ASSERT_EQ(cols.scale.size(), 3u);
    int checked = 0;
    for (std::size_t e = 0; e < 3; ++e) {
        for (std::size_t i = 0; i < 12; ++i) {
            const double s = 1.0 + 2.5 * cols.raw[e][i];
            EXPECT_NEAR(cols.scale[e][i], s, 1e-12);
            if (std::fabs(s - std::floor(s) - 0.5) < 1e-9) continue;  // a tie rounds either way
            EXPECT_EQ(cols.rscale[e][i], std::min(36.0, std::max(1.0, std::floor(s + 0.5))));
            ++checked;
        }
    }
    EXPECT_GT(checked, 30);
}

// A Form X with all its examinees at one score has no variance: every kernel
// equating fails, each is named in a warning, and the run goes on with NaN.
TEST(KernelRun, AFailedEquatingIsNaNAndNamedInAWarning) {
    TempDir dir;
    RunData run;
    std::vector<int> one_score(12, 0);
    one_score[4] = 40;
    MakeRun(dir, DataFile(one_score, kY), {KernelMethod::kLogistic, 0.0}, &run);
    AnalysisResults res;
    CaptureFile err;
    Diagnostics diag(err.get());
    ComputeAnalysis(run, &res, &diag);
    // Form X's scores have no spread, so linear equating has no equivalents
    // either; it is named first, then each kernel equating.
    std::string warnings =
        "moldanix: warning: linear equating could not be computed for any Form X score (every Form X examinee "
        "has the score 4, so its scores have no spread); its cells are printed as \".\" (nan in the CSV tables)\n";
    for (const char* p : {"none", "2,3", "3,3"}) {
        warnings += std::string("moldanix: warning: kernel equating (logistic kernel, presmoothing ") + p +
                    ") failed: " + Describe(KernelStatus::kInvalidInput) +
                    "; its numbers in the kernel files are NaN\n";
    }
    EXPECT_EQ(err.Contents(), warnings);
    ASSERT_EQ(res.kernel.equatings.size(), 3u);
    for (const KernelEquating& e : res.kernel.equatings) {
        EXPECT_EQ(e.status, KernelStatus::kInvalidInput);
        const KernelResult& r = e.result;
        EXPECT_TRUE(std::isnan(r.h_x) && std::isnan(r.h_y) && std::isnan(r.h_x_linear) && std::isnan(r.h_y_linear));
        for (const std::vector<double>* v : {&r.equivalent, &r.see, &r.linear_equivalent, &r.see_linear, &r.seed}) {
            ASSERT_EQ(v->size(), 12u);
            for (double x : *v) EXPECT_TRUE(std::isnan(x));
        }
        for (double x : r.pre) EXPECT_TRUE(std::isnan(x));
    }
    for (std::size_t e = 0; e < 3; ++e) {
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_TRUE(std::isnan(res.kernel.columns.scale[e][i]));
            EXPECT_TRUE(std::isnan(res.kernel.columns.rscale[e][i]));
        }
    }
}

TEST(KernelRun, OffComputesNothingAndAddsNoColumn) {
    TempDir dir;
    RunData run;
    MakeRun(dir, DataFile(kX, kY), {}, &run);
    AnalysisResults res;
    ComputeAnalysis(run, &res);
    EXPECT_TRUE(res.kernel.equatings.empty());
    EXPECT_TRUE(res.kernel.columns.raw.empty());
    for (const ColumnLabel& c : DescribeColumns(run, res)) EXPECT_NE(c.phase, Phase::kKernel);
}

// Forms of 2000 score points or more show a progress line per equating on
// the stream given, redrawn in place and ended by a newline; smaller forms
// and runs without a stream show none.
TEST(KernelRun, LargeFormsShowAProgressLine) {
    std::vector<int> fx(2001), fy(2001);
    for (int i = 0; i < 2001; ++i) {
        fx[static_cast<std::size_t>(i)] = 1 + static_cast<int>(std::lround(300.0 * std::exp(-(i - 900.0) * (i - 900.0) / 2e5)));
        fy[static_cast<std::size_t>(i)] = 1 + static_cast<int>(std::lround(280.0 * std::exp(-(i - 1100.0) * (i - 1100.0) / 2.5e5)));
    }
    TempDir dir;
    RunData run;
    MakeRun(dir, DataFile(fx, fy), {KernelMethod::kGaussian, 0.0}, &run);
    CaptureFile progress;
    KernelResults k;
    ComputeKernel(run, &k, nullptr, progress.get());
    const std::string text = progress.Contents();
    for (const char* p : {"none", "2,3", "3,3"}) {
        const std::string last = std::string("\rkernel equating (gaussian kernel, presmoothing ") + p +
                                 "): 2001 of 2001 scores\n";
        EXPECT_NE(text.find(last), std::string::npos) << p << ": " << text.substr(0, 200);
        EXPECT_NE(text.find(std::string("\rkernel equating (gaussian kernel, presmoothing ") + p + "): 0 of 2001 scores"),
                  std::string::npos);
    }
    // One line per percent at most: 3 equatings of 101 steps.
    std::size_t lines = 0;
    for (char ch : text) lines += ch == '\r';
    EXPECT_LE(lines, 3u * 101u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    for (const KernelEquating& e : k.equatings) EXPECT_EQ(e.status, KernelStatus::kOk);

    CaptureFile none;
    RunData small;
    MakeRun(dir, DataFile(kX, kY), {KernelMethod::kGaussian, 0.0}, &small);
    ComputeKernel(small, &k, nullptr, none.get());
    EXPECT_EQ(none.Contents(), "");
}


// The 2 SEED marker: strictly more than twice the SEED, in either direction;
// never where a number is missing or past the results.
TEST(DiffersFromLinear, StrictlyMoreThanTwoSeedEitherWay) {
    const double nan = std::nan("");
    const struct {
        const char* what;
        double equivalent, linear, seed;
        bool differs;
    } cases[] = {
        {"exactly 2 SEED apart", 10, 9, 0.5, false},
        {"just over 2 SEED above", 10.25, 9, 0.5, true},
        {"just over 2 SEED below", 7.75, 9, 0.5, true},
        {"well inside", 9.5, 9, 0.5, false},
        {"no SEED, apart", 9.5, 9, 0, true},
        {"no SEED, equal", 9, 9, 0, false},
        {"missing SEED", 20, 9, nan, false},
        {"missing equivalent", nan, 9, 0.5, false},
    };
    KernelResult r;
    for (const auto& c : cases) {
        r.equivalent.push_back(c.equivalent);
        r.linear_equivalent.push_back(c.linear);
        r.seed.push_back(c.seed);
    }
    const std::size_t n = std::size(cases);
    const std::vector<bool> d = DiffersFromLinear(r, n + 1);
    ASSERT_EQ(d.size(), n + 1);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(d[i], cases[i].differs) << cases[i].what;
    EXPECT_FALSE(d[n]) << "past the results";
}

}  // namespace
}  // namespace moldanix
