// The kernel files: their names among the run's outputs, the two CSV tables
// (columns, rows, full precision), the text table's layout and its marks,
// the plot, and a failed file named.
#include "export/KernelFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/Format.h"
#include "run/KernelRun.h"
#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::Attr;
using outputs_test::Elements;
using outputs_test::kShortX;
using outputs_test::Lines;
using outputs_test::MemoryFiles;
using outputs_test::Num;
using outputs_test::ParseCsv;
using outputs_test::PathPieces;
using outputs_test::SmallRun;
using outputs_test::TempDir;
using outputs_test::WriteOptional;

// SmallRun's run (Form X 12 points, Form Y 15; pairs (2,3) and (3,3)) with
// kernel equating.
struct KernelRun {
    // Declared first, so the directory is constructed before run and res and destroyed after them;
    // SmallRun takes it to fill both.
    TempDir dir;
    RunData run;
    AnalysisResults res;
    explicit KernelRun(KernelChoice choice, const outputs_test::ScoreData& data = kShortX) {
        SmallRun(data, dir, &run, &res);
        // ComputeKernel gets the kernel choice only through run, so the choice is set after
        // SmallRun has filled run and before the equating is computed.
        run.kernel = choice;
        ComputeKernel(run, &res.kernel);
    }
};

// The bytes a writer produces.
template <class Fill>
std::string Written(Fill fill) {
    StringSink sink;
    ReportWriter out(&sink);
    fill(out);
    // The writer is closed before sink.text is read. A failed close marks the test as failed but
    // still returns the text, so the checks in the caller run as well.
    EXPECT_TRUE(out.close());
    return sink.text;
}

TEST(KernelOutputPaths, BesideTheReportAndTheSvgPlotsAfterTheOtherOptionalFiles) {
    SimOptions o;
    o.kernel.method = KernelMethod::kUniform;
    o.nrep = 5;
    EXPECT_EQ(MakeOutputPaths("out/rep.txt", o).Outputs(),
              (std::vector<std::string>{"out/rep.txt", "graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas",
                                        "graph_post.sas", "out/rep_kernel.csv", "out/rep_kernel_summary.csv",
                                        "out/rep_kernel.txt", "out/rep_bootstrap.csv", "out/rep_bootstrap.txt"}));
    o.nrep = 0;
    o.outputs.svg = true;
    // With no report name the list has no report and the stem is moldanix. Setting nrep to 0 drops
    // the bootstrap pair; svg adds three plots ahead of the kernel files and the kernel plot at
    // the very end.
    EXPECT_EQ(MakeOutputPaths("", o).Outputs(),
              (std::vector<std::string>{"graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas",
                                        "moldanix_post.svg", "moldanix_pre_eq.svg", "moldanix_pre_x.svg", "moldanix_pre_y.svg",
                                        "moldanix_kernel.csv", "moldanix_kernel_summary.csv",
                                        "moldanix_kernel.txt", "moldanix_kernel.svg"}));
    // Back to the default choice while svg stays on, so this also shows that the kernel plot needs
    // a kernel and not just the svg option. The report name r.out has no "kernel" in it that could
    // spoil the search.
    o.kernel = {};
    for (const std::string& name : MakeOutputPaths("r.out", o).Outputs()) {
        EXPECT_EQ(name.find("kernel"), std::string::npos) << name;
    }
}

TEST(KernelCsv, OneRowPerPresmoothingAndFormXScoreAtFullPrecision) {
    const KernelRun k({KernelMethod::kLogistic, 0.0});
    const std::string bytes = Written([&](ReportWriter& out) { out.write(KernelTable(k.run, k.res.kernel).Csv()); });
    const auto csv = ParseCsv(bytes);
    ASSERT_TRUE(csv.well_formed);
    EXPECT_EQ(csv.header, (std::vector<std::string>{"kernel", "presmoothing", "x_score", "equivalent", "see",
                                                    "linear_equivalent", "see_linear", "seed", "scale_unrounded",
                                                    "scale_rounded"}));
    // Three presmoothings times the 12 Form X scores 0 to 11. This is an ASSERT because the loops
    // below index rows up to 35.
    ASSERT_EQ(csv.rows.size(), 36u);
    // The label 2,3 holds a comma, so its field has to be quoted in the file. The raw bytes are
    // searched because the parsed cell no longer shows the quotes.
    EXPECT_NE(bytes.find("\nlogistic,\"2,3\",0,"), std::string::npos);
    const char* labels[] = {"none", "2,3", "3,3"};
    for (std::size_t e = 0; e < 3; ++e) {
        const KernelResult& r = k.res.kernel.equatings[e].result;
        for (std::size_t i = 0; i < 12; ++i) {
            // Rows run through all scores of one presmoothing before the next: e = 2 and i = 3 is
            // row 27.
            const std::size_t row = e * 12 + i;
            EXPECT_EQ(csv.Get(row, "kernel"), "logistic");
            EXPECT_EQ(csv.Get(row, "presmoothing"), labels[e]);
            EXPECT_EQ(csv.Get(row, "x_score"), std::to_string(i));
            // The doubles are compared exactly, not within a tolerance. The cell must therefore
            // carry enough digits to read back as the very same double; a shorter format would
            // fail here and in the columns below.
            EXPECT_EQ(Num(csv.Get(row, "equivalent")), r.equivalent[i]);
            EXPECT_EQ(Num(csv.Get(row, "see")), r.see[i]);
            EXPECT_EQ(Num(csv.Get(row, "linear_equivalent")), r.linear_equivalent[i]);
            EXPECT_EQ(Num(csv.Get(row, "see_linear")), r.see_linear[i]);
            EXPECT_EQ(Num(csv.Get(row, "seed")), r.seed[i]);
            // The scale scores are kept beside the equatings, in columns indexed first by
            // presmoothing and then by score, and not in the KernelResult.
            EXPECT_EQ(Num(csv.Get(row, "scale_unrounded")), k.res.kernel.columns.scale[e][i]);
            EXPECT_EQ(Num(csv.Get(row, "scale_rounded")), k.res.kernel.columns.rscale[e][i]);
        }
    }

    const std::string summary = Written([&](ReportWriter& out) { out.write(KernelSummaryTable(k.res.kernel).Csv()); });
    const auto s = ParseCsv(summary);
    ASSERT_TRUE(s.well_formed);
    std::vector<std::string> head = {"kernel", "presmoothing", "h_x", "h_y", "h_x_linear", "h_y_linear"};
    for (int p = 1; p <= 10; ++p) head.push_back("pre_" + std::to_string(p));
    EXPECT_EQ(s.header, head);
    ASSERT_EQ(s.rows.size(), 3u);
    for (std::size_t e = 0; e < 3; ++e) {
        const KernelResult& r = k.res.kernel.equatings[e].result;
        EXPECT_EQ(s.Get(e, "presmoothing"), labels[e]);
        EXPECT_EQ(Num(s.Get(e, "h_x")), r.h_x);
        EXPECT_EQ(Num(s.Get(e, "h_y")), r.h_y);
        EXPECT_EQ(Num(s.Get(e, "h_x_linear")), r.h_x_linear);
        EXPECT_EQ(Num(s.Get(e, "h_y_linear")), r.h_y_linear);
        // Column names count from 1 and the array from 0, so pre_1 is r.pre[0] and pre_10 is
        // r.pre[9].
        for (std::size_t p = 0; p < 10; ++p) EXPECT_EQ(Num(s.Get(e, "pre_" + std::to_string(p + 1))), r.pre[p]);
    }
}

// Rows by Form X score: "%10d", then per presmoothing the equivalent, a mark,
// SEE and SEED; the mark is '*' exactly where the equivalent and the linear
// kernel equivalent are more than 2 SEED apart (moved apart here at every
// third score of the last presmoothing, where the data alone leave them
// close).
TEST(KernelText, BandwidthsThenTheTableWithItsMarksThenThePreTable) {
    const KernelRun k({KernelMethod::kGaussian, 0.0}, outputs_test::kLongX);
    // The loops, the DiffersFromLinear call and the row counts below are written for 15 scores, so
    // a fixture with another number stops the test here.
    ASSERT_EQ(k.run.ncat1, 15);
    // A copy to alter, as k is const. The reference taken next points into this copy, so the
    // writer sees the changed numbers.
    KernelResults kernel = k.res.kernel;
    KernelResult& last = kernel.equatings[2].result;
    // Scores 0, 3, 6, 9 and 12 get a linear equivalent 2.01 SEED below the kernel one, just over
    // the limit of 2, so that the table has marks to show.
    for (std::size_t i = 0; i < 15; i += 3) last.linear_equivalent[i] = last.equivalent[i] - 2.01 * last.seed[i];
    // The flags were computed from the linear equivalents before the change, so they are worked
    // out again to agree with the altered numbers.
    kernel.equatings[2].differs = DiffersFromLinear(last, 15);
    const std::string bytes = Written([&](ReportWriter& out) { WriteKernelText(k.run, kernel, out); });
    const std::vector<std::string> lines = Lines(bytes);
    const std::vector<KernelEquating>& eq = kernel.equatings;
    EXPECT_EQ(lines[0], "Kernel Equating of Form X to Form Y.");
    EXPECT_EQ(lines[1], "Kernel: gaussian");
    EXPECT_EQ(lines[2], "Bandwidth penalty: 0");
    EXPECT_EQ(lines[3], "Sample sizes: new=231, old=200");
    std::size_t at = outputs_test::FindLine(lines, "Presmoothing         h_X         h_Y    h_X linear    h_Y linear", 0);
    ASSERT_LT(at + 3, lines.size());
    for (std::size_t e = 0; e < 3; ++e) {
        const KernelResult& r = eq[e].result;
        EXPECT_EQ(lines[at + 1 + e], Format("%12s%12.6f%12.6f%14.6f%14.6f", eq[e].presmoothing.c_str(), r.h_x,
                                            r.h_y, r.h_x_linear, r.h_y_linear));
    }
    // Looks for the heading by its first characters. If there is none, at ends as lines.size() and
    // the ASSERT below stops the test before any line is read at that position.
    at = 0;
    while (at < lines.size() && lines[at].rfind("   X Score", 0) != 0) ++at;
    ASSERT_LT(at + 15, lines.size());
    EXPECT_EQ(lines[at - 1], Format("%10s%31s%31s%31s", "", "Presmoothing none", "Presmoothing 2,3",
                                    "Presmoothing 3,3"));
    int marks = 0, unmarked = 0;
    for (std::size_t i = 0; i < 15; ++i) {
        const std::string& line = lines[at + 1 + i];
        // 10 characters for the score and 31 for each presmoothing, 103 in all. A cell is 10 for
        // the equivalent, 1 for the mark, 10 for SEE and 10 for SEED; the second cell starts at
        // character 41.
        ASSERT_EQ(line.size(), 10u + 3 * 31) << line;
        EXPECT_EQ(line.substr(0, 10), Format("%10d", static_cast<int>(i)));
        for (std::size_t e = 0; e < 3; ++e) {
            const KernelResult& r = eq[e].result;
            const std::string cell = line.substr(10 + 31 * e, 31);
            EXPECT_EQ(cell.substr(0, 10), Format("%10.4f", r.equivalent[i]));
            EXPECT_EQ(cell.substr(11), Format("%10.4f%10.4f", r.see[i], r.seed[i]));
            // Worked out from the numbers and not read from the differs flags, so the flags and
            // their printing are checked together.
            const bool apart = std::fabs(r.equivalent[i] - r.linear_equivalent[i]) > 2 * r.seed[i];
            EXPECT_EQ(cell[10], apart ? '*' : ' ') << "score " << i << " presmoothing " << eq[e].presmoothing;
            (apart ? marks : unmarked)++;
        }
    }
    // Both kinds have to occur; otherwise a writer that put the same character in each row could
    // pass the check of the marks.
    EXPECT_GT(marks, 0);
    EXPECT_GT(unmarked, 0);
    at = outputs_test::FindLine(lines, Format("%10s%12s%12s%12s", "Moment", "none", "2,3", "3,3"), 0);
    ASSERT_LT(at + 10, lines.size());
    for (std::size_t p = 0; p < 10; ++p) {
        EXPECT_EQ(lines[at + 1 + p], Format("%10d%12.6f%12.6f%12.6f", static_cast<int>(p + 1), eq[0].result.pre[p],
                                            eq[1].result.pre[p], eq[2].result.pre[p]));
    }
}

TEST(KernelPlot, EachPresmoothingMinusTheRawScoreWithTheFirstOnesSeeBand) {
    const KernelRun k({KernelMethod::kUniform, 0.0});
    const SvgPlot plot = KernelPlot(k.run, k.res.kernel);
    ASSERT_EQ(plot.x.size(), 12u);
    ASSERT_EQ(plot.series.size(), 3u);
    const KernelResult& first = k.res.kernel.equatings[0].result;
    for (std::size_t i = 0; i < 12; ++i) {
        const double x = static_cast<double>(i);
        // The expected value subtracts x first and then the SEE. The comparison is exact, so the
        // order matters: a regrouped sum such as equivalent - (x + see) could differ in the last
        // bit.
        EXPECT_EQ(plot.band_lo[i], first.equivalent[i] - x - first.see[i]);
        EXPECT_EQ(plot.band_hi[i], first.equivalent[i] - x + first.see[i]);
        for (std::size_t e = 0; e < 3; ++e) {
            EXPECT_EQ(plot.series[e].y[i], k.res.kernel.equatings[e].result.equivalent[i] - x);
        }
    }
    const std::string svg = RenderSvg(plot);
    const auto paths = Elements(svg, "<path class=\"series\"");
    ASSERT_EQ(paths.size(), 3u);
    // The first series is drawn last, on top.
    EXPECT_EQ(Attr(paths[2], "data-method"), "uniform");
    EXPECT_EQ(Attr(paths[2], "data-parameter"), "none");
    EXPECT_EQ(Attr(paths[0], "data-parameter"), "3,3");
    // One piece of 12 points means that the line runs through all scores without a break.
    for (const auto& p : paths) {
        const auto pieces = PathPieces(Attr(p, "d"));
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].size(), 12u);
    }
    // Three series but a single band, that of the first presmoothing.
    EXPECT_EQ(Elements(svg, "<path class=\"se-band\"").size(), 1u);
}

TEST(WriteKernelFiles, WritesEveryNamedFileAndNamesAFailedOne) {
    const KernelRun k({KernelMethod::kGaussian, 0.0});
    SimOptions o;
    o.kernel.method = KernelMethod::kGaussian;
    MemoryFiles files;
    // This file opens but fails when it is finished, so it is among the opened names and missing
    // from the done ones.
    files.fail_finish = {"sub/rep_kernel_summary.csv"};
    EXPECT_EQ(WriteOptional(o, "sub/rep.txt", k.run, k.res, files),
              (std::vector<FailedOutput>{{"sub/rep_kernel_summary.csv", OutcomeId::kWritingOutputFailed}}));
    // The text file comes after the failed summary and is still opened: one failure does not stop
    // the rest.
    EXPECT_EQ(files.opened,
              (std::vector<std::string>{"sub/rep_kernel.csv", "sub/rep_kernel_summary.csv", "sub/rep_kernel.txt"}));
    EXPECT_EQ(files.done.size(), 2u);
    EXPECT_EQ(files.done.count("sub/rep_kernel.csv"), 1u);
    EXPECT_EQ(files.done.count("sub/rep_kernel.txt"), 1u);

    // With --svg the plot comes after the four others; one that cannot be
    // created is named.
    o.outputs.svg = true;
    // Fresh destinations, so that the names recorded above do not mix with those of this call.
    MemoryFiles svg;
    svg.refuse = {"r_kernel.svg"};
    EXPECT_EQ(WriteOptional(o, "r.out", k.run, k.res, svg),
              (std::vector<FailedOutput>{{"r_kernel.svg", OutcomeId::kWritingOutputFailed}}));
    // A refused file counts as opened too, since the attempt is recorded; being last shows that
    // the kernel plot comes after the other files.
    EXPECT_EQ(svg.opened.back(), "r_kernel.svg");
    EXPECT_EQ(svg.done.count("r_pre_y.svg"), 1u);
}

}  // namespace
}  // namespace moldanix
