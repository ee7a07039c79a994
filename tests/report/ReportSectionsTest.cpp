// The report sections, byte for byte, on small hand-built runs. Expected text
// is put together from the report's format strings, with every moment
// computed here by a separate routine, and with the moment and change
// markers written out by hand from the fixture numbers.
#include "report/Report.h"

#include <gtest/gtest.h>

#include "report/GraphFiles.h"

#include <string>
#include <vector>

#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::Fmt;
using analysis_test::RefMoments;
using Vec = std::vector<double>;
using Mom = std::array<double, 5>;

// ---- pieces of expected text ------------------------------------------------

// "%9.4f " for each moment: the unmarked rows.
std::string Plain(const Mom& m) {
    std::string s;
    for (std::size_t j = 1; j <= 4; ++j) s += Fmt("%9.4f ", m[j]);
    return s;
}

// "%<width>.4f" for each moment followed by its marker; `marks` holds one
// character per moment, '*' for the marked one.
std::string Marked(int width, const Mom& m, const char* marks) {
    std::string s;
    for (std::size_t j = 1; j <= 4; ++j) {
        s += Fmt("%*.4f", width, m[j]);
        s += marks[j - 1] == '*' ? "*" : " ";
    }
    return s;
}

std::string Ten(const Mom& m) {
    std::string s;
    for (std::size_t j = 1; j <= 4; ++j) s += Fmt("%10.4f", m[j]);
    return s;
}

// Form Y part of a scale score moments section.
std::string ScaleFormY(const RunData& run, const Vec& rounded_oldscale) {
    return "\nTest Form         Mean        SE        sk        ku"
           "\nForm Y:"
           "\n   unrounded" + Ten(RefMoments(run.oldscale, run.sprop2, run.ncat2)) +
           "\n     rounded" + Ten(RefMoments(rounded_oldscale, run.sprop2, run.ncat2)) +
           "\nForm x Equated to Form Y Scale for";
}

// Unrounded and rounded scale moments of one column under the observed
// Form X distribution.
std::string ScaleColumn(const RunData& run, const ColumnSet& c, std::size_t k, const char* un_marks,
                        const char* ro_marks) {
    return "\n   unrounded" + Marked(9, RefMoments(c.scale[k], run.sprop1, run.ncat1), un_marks) +
           "\n     rounded" + Marked(9, RefMoments(c.rscale[k], run.sprop1, run.ncat1), ro_marks);
}

const char kRawMomentsHead[] = "\nTest Form       Mean        SE        sk        ku";

std::string RawFormRows(const RunData& run) {
    return "\nForm Y:   " + Plain(RefMoments(run.scores, run.sprop2, run.ncat2)) +
           "\nForm X:   " + Plain(RefMoments(run.scores, run.sprop1, run.ncat1)) +
           "\nForm X Equated to Form Y Scale";
}

// ---- writing into memory ------------------------------------------------------

const char kTemplate[] = "1\n%let n =\n2\n%let l =\n3\n    lines;\n4\n";
const GraphTemplate kPreTemplate{std::string("P") + kTemplate};
const GraphTemplate kPreEqTemplate{std::string("E") + kTemplate};
const GraphTemplate kPostTemplate{std::string("Q") + kTemplate};

// The report or a graph program, written into memory.
struct Written {
    StringSink sink;
    ReportWriter out{&sink};

    std::string Text() {
        EXPECT_TRUE(out.close());
        return sink.text;
    }
};

// ---- postsmoothing -----------------------------------------------------------

// Four score points. Form Y uniform (g = 1/4, frequencies 2.5), Form X
// 1/8 3/8 3/8 1/8 (frequencies 1.5 4.5 4.5 1.5). Columns: unsmoothed, the
// S values, linear. S2 is S1 shifted down by 1/8 (all exact binary
// fractions), so S2 is closer in mean while sd, skewness and kurtosis tie
// exactly and stay with S1.
RunData PostRun(int smoothnum) {
    RunData r;
    r.mtot = 4;
    r.ncat1 = 4;
    r.ncat2 = 4;
    r.scores = {0, 1, 2, 3};
    r.smooth_para = smoothnum == 2 ? Vec{0.10, 0.25} : Vec{0.25};
    r.sprop1 = {0.125, 0.375, 0.375, 0.125};
    r.sprop2 = {0.25, 0.25, 0.25, 0.25};
    r.freq_pop1 = {1.5, 4.5, 4.5, 1.5};
    r.freq_pop2 = {2.5, 2.5, 2.5, 2.5};
    // Rounded to the scale (10 to 40 by 0.5): 10 20.5 30 40.
    r.oldscale = {-0.75, 20.5, 30, 40};
    r.scaleprop = {10, 40, 0.5};
    return r;
}

AnalysisResults PostResults(int smoothnum) {
    AnalysisResults res;
    res.seX = {0.0625, 0.125, 0.25, 0.5};
    const Vec u = {0.125, 1, 2, 2.875}, s1 = {0.25, 1.25, 2.25, 3.25}, s2 = {0.125, 1.125, 2.125, 3.125},
              lin = {-0.5, 0.75, 2.25, 3.5};
    const Vec us = {10, 20, 25.25, 30}, s1s = {10.25, 20.25, 25, 30.25}, s2s = {8.75, 20.75, 25.25, 31.25},
              lins = {10, 22, 26, 40.5};
    const Vec ur = {10, 20, 25.5, 30}, s1r = {10, 20, 25, 30}, s2r = {9, 21, 25, 31}, linr = {10, 22, 26, 40};
    if (smoothnum == 2) {
        res.post = {{u, s1, s2, lin}, {us, s1s, s2s, lins}, {ur, s1r, s2r, linr}, {}};
    } else {
        res.post = {{u, s1, lin}, {us, s1s, lins}, {ur, s1r, linr}, {}};
    }
    return res;
}

struct PostCase {
    int smoothnum;
    std::string heads;                    // S columns of the conversion tables
    std::vector<const char*> raw_marks;   // section 2, per S
    std::vector<const char*> un_marks;    // section 5, per column (unsmoothed .. linear)
    std::vector<const char*> ro_marks;
    std::string rounded_rows;             // section 4, written out by hand
};

std::string ExpectedPost(const PostCase& c, const RunData& run, const AnalysisResults& res) {
    const std::size_t ncols = static_cast<std::size_t>(c.smoothnum) + 2;
    std::string e = "\nRaw-to-Raw Score Conversion for Postsmoothing.\n"
                    "   X Score        SE  NoSmooth" + c.heads + "    linear";
    for (std::size_t i = 0; i < 4; ++i) {
        e += Fmt("\n%10d%10.4f", static_cast<int>(i), res.seX[i]);
        for (std::size_t k = 0; k < ncols; ++k) e += Fmt("%10.3f", res.post.raw[k][i]);
    }
    e += "\n\nRaw Score Moments for Postsmoothing:";
    e += kRawMomentsHead + RawFormRows(run);
    e += "\nUnsmth:   " + Plain(RefMoments(res.post.raw[0], run.sprop1, 4));
    for (int k = 1; k <= c.smoothnum; ++k) {
        e += Fmt("\nS=%-4.2f:   ", run.smooth_para[static_cast<std::size_t>(k - 1)]);
        e += Marked(9, RefMoments(res.post.raw[static_cast<std::size_t>(k)], run.sprop1, 4),
                    c.raw_marks[static_cast<std::size_t>(k - 1)]);
    }
    e += "\nLinear:   " + Plain(RefMoments(res.post.raw[ncols - 1], run.sprop1, 4));

    e += "\n\nUnrounded Raw-to-Scale Score Conversion for Postsmoothing.\n"
         "   X Score  NoSmooth" + c.heads + "    Linear";
    for (std::size_t i = 0; i < 4; ++i) {
        e += Fmt("\n%8d  ", static_cast<int>(i));
        for (std::size_t k = 0; k < ncols; ++k) e += Fmt("%10.2f", res.post.scale[k][i]);
    }
    e += "\n\nRounded Raw-to-Scale Score Conversion for Postsmoothing.\n"
         "   X Score  NoSmooth" + c.heads + "    Linear" + c.rounded_rows;

    e += "\n\nScale Score Moments for Postsmoothing:" + ScaleFormY(run, {10, 20.5, 30, 40});
    for (std::size_t k = 0; k < ncols; ++k) {
        e += k == 0 ? "\nUnsmoothed" : k == ncols - 1 ? "\nLinear" : Fmt("\nS=%4.2f", run.smooth_para[k - 1]);
        e += ScaleColumn(run, res.post, k, c.un_marks[k], c.ro_marks[k]);
    }

    // Frequencies as read, with the one decimal that writes 2.5, 1.5 and
    // 4.5, and their running sums; percentile ranks 100 * (cumulative - half
    // the proportion).
    e += "\n\nData for Form Y and Form X:"
         "\n     Score   Ny*g(y)   Ny*G(y)      g(y)      G(y)      Q(y)   Nx*f(x)   Nx*F(x)      f(x)      F(x)      P(x)"
         "\n         0       2.5       2.5    0.2500    0.2500     12.50       1.5       1.5    0.1250    0.1250      6.25"
         "\n         1       2.5       5.0    0.2500    0.5000     37.50       4.5       6.0    0.3750    0.5000     31.25"
         "\n         2       2.5       7.5    0.2500    0.7500     62.50       4.5      10.5    0.3750    0.8750     68.75"
         "\n         3       2.5      10.0    0.2500    1.0000     87.50       1.5      12.0    0.1250    1.0000     93.75";
    return e;
}

TEST(PostsmoothingSections, ByteForByte) {
    const PostCase cases[] = {
        {2, "    S=0.10    S=0.25",
         // S2 is closer in mean; the other three moments tie and stay with S1.
         {" ***", "*   "},
         // Scale: S2 closest in mean and sd, S1 in skewness and kurtosis, for
         // the unrounded and the rounded rows; unsmoothed and linear never.
         {"    ", "  **", "**  ", "    "},
         {"    ", "  **", "**  ", "    "},
         // Unsmoothed vs S1 vs S2 compared; S2 is the last of the group, so
         // it never carries "***" against linear. The increment 0.5 prints
         // every score with one decimal: 25.5 and 25.0 differ.
         "\n         0   10.0      10.0***    9.0      10.0   "
         "\n         1   20.0      20.0***   21.0      22.0   "
         "\n         2   25.5***   25.0      25.0      26.0   "
         "\n         3   30.0      30.0***   31.0      40.0   "},
        {1, "    S=0.25",
         // A single S is marked on every moment in both moments sections.
         {"****"},
         {"    ", "****", "    "},
         {"    ", "****", "    "},
         // Only the unsmoothed column can carry "***".
         "\n         0   10.0      10.0      10.0   "
         "\n         1   20.0      20.0      22.0   "
         "\n         2   25.5***   25.0      26.0   "
         "\n         3   30.0      30.0      40.0   "},
    };
    for (const auto& c : cases) {
        const RunData run = PostRun(c.smoothnum);
        AnalysisResults res = PostResults(c.smoothnum);
        ComputeSummaryStatistics(run, &res);
        Written report;
        WritePostsmoothingSections(run, res, report.out);
        EXPECT_EQ(report.Text(), ExpectedPost(c, run, res)) << "smoothnum " << c.smoothnum;

        // graph_post.sas: the S count and values, the same rows as section 1,
        // then segment 4.
        std::string list;
        for (double sv : run.smooth_para) list += Fmt("%5.2f ", sv);
        std::string rows;
        for (std::size_t i = 0; i < 4; ++i) {
            rows += Fmt("\n%10d%10.4f", static_cast<int>(i), res.seX[i]);
            for (const Vec& col : res.post.raw) rows += Fmt("%10.3f", col[i]);
        }
        Written graph;
        WritePostGraph(run, res, kPostTemplate, graph.out);
        EXPECT_EQ(graph.Text(), Fmt("Q1\n%%let n =\n%d\n2\n%%let l =\n", c.smoothnum) + list +
                                    "\n3\n    lines;\n" + rows + "4\n");
    }
}

// ---- presmoothing ------------------------------------------------------------

// Five score points; Form X has four (its entries past score 3 are 0, and
// its conversion tables end at score 3).
// degreenum 2: smoothed rows 0 (degree 1), 1 (degree 2), 2 (Beta4).
RunData PreRun() {
    RunData r;
    r.mtot = 5;
    r.ncat1 = 4;
    r.ncat2 = 5;
    r.scores = {0, 1, 2, 3, 4};
    r.degreenum = 2;
    r.sprop1 = {0.125, 0.375, 0.375, 0.125, 0};
    r.sprop2 = {0.125, 0.25, 0.25, 0.25, 0.125};
    r.freq_pop1 = {1, 3, 3, 1, 0};
    r.freq_pop2 = {1, 2, 2, 2, 1};
    r.oldscale = {10, 20, 30, 40, 50};
    r.scaleprop = {10, 50, 1};
    return r;
}

AnalysisResults PreResults() {
    AnalysisResults res;
    res.seX = {0.0625, 0.125, 0.25, 0.5, 0};
    res.presmooth_x = {{0.25, 0.25, 0.25, 0.25, 0},
                       {0.125, 0.375, 0.25, 0.25, 0},
                       {0.0625, 0.4375, 0.4375, 0.0625, 0}};
    res.presmooth_y = {{0.0625, 0.25, 0.375, 0.25, 0.0625},
                       {0.125, 0.25, 0.25, 0.25, 0.125},
                       {0.125, 0.125, 0.5, 0.125, 0.125}};
    FormFits& y = res.fitsY;
    y.beta_fmoments = {2.0, 1.118034, 0.0, 2.72};
    y.beta_lrchisq = 3.25;
    y.beta_num_items = 4;
    y.beta_momentsfit = 4;
    y.beta_para = {1.5, 2.25, 0.0, 1.0};
    y.beta_density = res.presmooth_y[2];
    y.loglin = {res.presmooth_y[0], res.presmooth_y[1]};
    y.deviance = {5.5, 1.25};
    FormFits& x = res.fitsX;
    x.beta_fmoments = {1.5, 0.707107, 0.0, 2.75};
    x.beta_lrchisq = 0.125;
    x.beta_num_items = 3;
    x.beta_momentsfit = 2;
    x.beta_para = {0.5, 12.75, -0.25, 1.0};
    x.beta_density = res.presmooth_x[2];
    x.loglin = {res.presmooth_x[0], res.presmooth_x[1]};
    x.deviance = {7.0, 6.5};
    // Columns: unsmoothed, C=1, C=2, Beta4.
    res.pre.raw = {{0, 1.25, 2.5, 3.75, 0}, {0.25, 1.5, 2.5, 3.5, 0}, {0, 1, 2, 3.5, 0}, {0.5, 1.5, 2.5, 3.75, 0}};
    res.pre.scale = {{10, 22.5, 35, 47.5, 0}, {12.5, 25, 35, 45, 0}, {10, 20, 30, 45, 0}, {15, 22.5, 35, 47.5, 0}};
    res.pre.rscale = {{10, 23, 35, 48, 0}, {25.5, 25, 35, 45, 0}, {25, 25, 30, 45, 0}, {25, 23, 35, 48, 0}};
    return res;
}

// degreenum 0: only the Beta4 rows, four score points.
RunData PreRunNoDegrees() {
    RunData r = PostRun(1);
    r.degreenum = 0;
    r.oldscale = {10, 20, 30, 40};
    return r;
}

AnalysisResults PreResultsNoDegrees() {
    AnalysisResults res;
    res.seX = {0.0625, 0.125, 0.25, 0.5};
    res.presmooth_x = {{0.0625, 0.4375, 0.4375, 0.0625}};
    res.presmooth_y = {{0.125, 0.375, 0.375, 0.125}};
    for (FormFits* f : {&res.fitsY, &res.fitsX}) {
        f->beta_fmoments = {1.5, 0.75, 0.0, 2.5};
        f->beta_lrchisq = 10.0;
        f->beta_num_items = 3;
        f->beta_momentsfit = 4;  // df -1
        f->beta_para = {1.0, 1.0, 0.0, 1.0};
    }
    res.fitsY.beta_density = res.presmooth_y[0];
    res.fitsX.beta_density = res.presmooth_x[0];
    res.pre.raw = {{0.125, 1, 2, 2.875}, {0.25, 1.25, 2.25, 3.5}};
    res.pre.scale = {{10, 20, 25.25, 30}, {12.5, 22.5, 25, 35}};
    res.pre.rscale = {{10, 20, 25.5, 30}, {13, 23, 25, 35}};
    return res;
}

struct PreCase {
    const char* what;
    RunData run;
    AnalysisResults res;
    std::string fit_rows_y, fit_rows_x;     // section 7 below "Log-linear"
    std::vector<const char*> raw_marks;     // section 9, C=1.. and Beta4
    std::vector<const char*> un_marks;      // section 12, unsmoothed, C=1.., Beta4
    std::vector<const char*> ro_marks;
    std::string rounded_rows;               // section 11, by hand
};

std::string BetaLine(const FormFits& f) {
    std::string s = "\n   Beta4  ";
    for (double v : f.beta_fmoments) s += Fmt("%10.6f", v);
    s += Fmt("%12.3f%4d", f.beta_lrchisq, static_cast<int>(f.beta_num_items - f.beta_momentsfit));
    s += "            ";  // the Difference column
    s += Fmt("(alpha=%5.2f;beta=%5.2f;lower=%5.2f;upper=%5.2f)", f.beta_para[0], f.beta_para[1],
             f.beta_para[2], f.beta_para[3]);
    return s;
}

std::string Six(const Mom& m) {
    std::string s;
    for (std::size_t j = 1; j <= 4; ++j) s += Fmt("%10.6f", m[j]);
    return s;
}

const char kFitHead[] = "\n  Method      Mean        SE        sk        ku   Chi-Squared  df  Difference";

// prefix + "%-<width>d" for each degree.
std::string DegreeHeads(int degreenum, const char* prefix, int width) {
    std::string s;
    for (int d = 1; d <= degreenum; ++d) s += prefix + Fmt("%-*d", width, d);
    return s;
}

std::string ExpectedPre(const PreCase& c) {
    const RunData& run = c.run;
    const AnalysisResults& res = c.res;
    const int dn = run.degreenum;
    const std::size_t m = static_cast<std::size_t>(run.mtot);
    const std::size_t nx = static_cast<std::size_t>(run.ncat1);  // rows of the conversions
    const std::size_t ncols = static_cast<std::size_t>(dn) + 2;

    std::string e = "\n\n Moments and Fit Statistics for Presmoothing.\nForm Y:";
    e += kFitHead + BetaLine(res.fitsY) + "\nLog-linear" + c.fit_rows_y;
    e += "\n\n Form X:";
    e += kFitHead + BetaLine(res.fitsX) + "\nLog-linear" + c.fit_rows_x;

    e += "\n\nRaw-to-Raw Score Conversion for Presmoothing.\n   X Score" + DegreeHeads(dn, "    C=", 4) +
         "    Beta4 ";
    for (std::size_t i = 0; i < nx; ++i) {
        e += Fmt("\n%5d     ", static_cast<int>(i));
        for (std::size_t k = 1; k < ncols; ++k) e += Fmt("%10.5f", res.pre.raw[k][i]);
    }

    e += "\n\nRaw Score Moments for Presmoothing:";
    e += kRawMomentsHead + RawFormRows(run);
    e += "\nUnsmth:   " + Plain(RefMoments(res.pre.raw[0], run.sprop1, run.ncat1));
    for (std::size_t k = 1; k < ncols; ++k) {
        e += k == ncols - 1 ? std::string("\nBeta4 :   ") : Fmt("\nC=%-4d:   ", static_cast<int>(k));
        // Weighted by the smoothed Form X distribution of the column itself.
        e += Marked(9, RefMoments(res.pre.raw[k], res.presmooth_x[k - 1], run.ncat1),
                    c.raw_marks[k - 1]);
    }

    e += "\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n   X Score" +
         DegreeHeads(dn, "      C=", 2) + "     Beta4";
    for (std::size_t i = 0; i < nx; ++i) {
        e += Fmt("\n%8d  ", static_cast<int>(i));
        for (std::size_t k = 1; k < ncols; ++k) e += Fmt("%10.2f", res.pre.scale[k][i]);
    }
    e += "\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\nX Score" +
         DegreeHeads(dn, "      C=", 2) + "     Beta4" + c.rounded_rows;

    e += "\n\nScale Score Moments for Presmoothing:" + ScaleFormY(run, run.oldscale);
    for (std::size_t k = 0; k < ncols; ++k) {
        e += k == 0 ? std::string("\nUnsmoothed")
                    : k == ncols - 1 ? std::string("\nBeta4 ") : Fmt("\nC=%-4d", static_cast<int>(k));
        e += ScaleColumn(run, res.pre, k, c.un_marks[k], c.ro_marks[k]);
    }

    const std::string dist_head = "\nScore            Raw" + DegreeHeads(dn, "    C=", 4) + "    Beta4 ";
    e += "\n\nSmoothed distribution Data for Form X:" + dist_head;
    for (std::size_t i = 0; i < m; ++i) {
        e += Fmt("\n%-10d%10.7f", static_cast<int>(i), run.sprop1[i]);
        for (const Vec& row : res.presmooth_x) e += Fmt("%10.7f", row[i]);
    }
    e += "\n\nSmoothed distribution Data for Form Y:" + dist_head;
    for (std::size_t i = 0; i < m; ++i) {
        e += Fmt("\n%-10d%10.7f", static_cast<int>(i), run.sprop2[i]);
        for (const Vec& row : res.presmooth_y) e += Fmt("%10.7f", row[i]);
    }
    return e;
}

// One log-linear row of section 7: moments of the fitted distribution over
// the form's score points, deviance, df = the form's score points - 1 - d,
// difference.
std::string FitRow(int d, const RunData& run, const Vec& fit, int ncat, const char* tail) {
    return Fmt("\n   C=%2d   ", d) + Six(RefMoments(run.scores, fit, ncat)) + tail;
}

TEST(PresmoothingSections, ByteForByte) {
    const RunData pre = PreRun();
    AnalysisResults pres = PreResults();
    ComputeSummaryStatistics(pre, &pres);
    const RunData none = PreRunNoDegrees();
    AnalysisResults nres = PreResultsNoDegrees();
    ComputeSummaryStatistics(none, &nres);
    const PreCase cases[] = {
        {"degreenum 2", pre, pres,
         // Highest degree first, without a difference; df from the form's
         // own score points: 5 for Form Y, 4 for Form X.
         FitRow(2, pre, pres.presmooth_y[1], 5, "       1.250   2") +
             FitRow(1, pre, pres.presmooth_y[0], 5, "       5.500   3       4.250"),
         FitRow(2, pre, pres.presmooth_x[1], 4, "       6.500   1") +
             FitRow(1, pre, pres.presmooth_x[0], 4, "       7.000   2       0.500"),
         // Beta4 closest in mean, C=1 in sd and skewness, C=2 in kurtosis.
         {" ** ", "   *", "*   "},
         // Beta4 is no candidate: it is closest in kurtosis among the
         // unrounded rows, yet C=1 keeps the marker.
         {"    ", "* **", " *  ", "    "},
         {"    ", " ***", "*   ", "    "},
         // C=1 vs C=2 compared; 25.5 and 25.0 both print 25 with the
         // increment 1, so no marker stands between them (row 0); C=2 is the
         // last of the group, never "***" against Beta4 (rows 1 and 3).
         "\n0           25        25        25   "
         "\n1           25        25        23   "
         "\n2           35***     30        35   "
         "\n3           45        45        48   "},
        {"degreenum 0", none, nres, "", "",
         {"****"},
         // Beta4 is the initially marked column although no candidate.
         {"    ", "****"},
         {"    ", "****"},
         // The scale of PostRun, by 0.5: one decimal.
         "\n0         13.0   "
         "\n1         23.0   "
         "\n2         25.0   "
         "\n3         35.0   "},
    };
    for (const auto& c : cases) {
        Written report;
        WritePresmoothingSections(c.run, c.res, report.out);
        EXPECT_EQ(report.Text(), ExpectedPre(c)) << c.what;

        const std::size_t m = static_cast<std::size_t>(c.run.mtot);
        const int dn = c.run.degreenum;
        std::string list;
        for (int d = 1; d <= dn; ++d) list += Fmt("%d ", d);
        const std::string head = Fmt("1\n%%let n =\n%d\n2\n%%let l =\n", dn) + list + "\n3\n    lines;\n";
        std::string eq_rows, x_rows, y_rows;
        for (std::size_t i = 0; i < m; ++i) {
            if (i < static_cast<std::size_t>(c.run.ncat1)) {
                eq_rows += Fmt("\n%10d%10.4f", static_cast<int>(i), c.res.seX[i]);
                for (const Vec& col : c.res.pre.raw) eq_rows += Fmt("%10.5f", col[i]);
            }
            x_rows += Fmt("\n%-10d%10.7f", static_cast<int>(i), c.run.sprop1[i]);
            for (const Vec& row : c.res.presmooth_x) x_rows += Fmt("%10.7f", row[i]);
            y_rows += Fmt("\n%-10d%10.7f", static_cast<int>(i), c.run.sprop2[i]);
            for (const Vec& row : c.res.presmooth_y) y_rows += Fmt("%10.7f", row[i]);
        }
        Written eq, x, y;
        WritePreEqGraph(c.run, c.res, kPreEqTemplate, eq.out);
        WriteDistributionGraph(c.run, c.run.sprop1, c.res.presmooth_x, kPreTemplate, x.out);
        WriteDistributionGraph(c.run, c.run.sprop2, c.res.presmooth_y, kPreTemplate, y.out);
        EXPECT_EQ(eq.Text(), "E" + head + eq_rows + "\n4\n") << c.what;
        EXPECT_EQ(x.Text(), "P" + head + x_rows + "\n4\n") << c.what;
        EXPECT_EQ(y.Text(), "P" + head + y_rows + "\n4\n") << c.what;
    }
}

// ---- paired degrees ------------------------------------------------------------

struct PairCase {
    const char* what;
    std::vector<int> newpara, oldpara;
    std::vector<std::size_t> columns;     // pre fixture column behind each pair
    std::vector<const char*> raw_marks;   // section 16, per pair
    std::vector<const char*> un_marks;    // section 19, unsmoothed then pairs
    std::vector<const char*> ro_marks;
    std::string rounded_rows;             // section 18, by hand
};

TEST(PairedSections, ByteForByte) {
    // The pairs reuse the presmoothing fixture: degree d's Form X fit is
    // smoothed row d - 1, and a pair's columns are copies of a C= column.
    const PairCase cases[] = {
        {"no pairs", {}, {}, {}, {}, {"    "}, {"    "},
         "\n0      \n1      \n2      \n3      "},
        {"one pair", {2}, {1}, {2}, {"****"}, {"    ", "****"}, {"    ", "****"},
         "\n0           25   "
         "\n1           25   "
         "\n2           30   "
         "\n3           45   "},
        {"a pair named twice", {1, 2, 2}, {2, 1, 1}, {1, 2, 2},
         // The first of the equal columns keeps the markers it wins.
         {"*** ", "   *", "    "},
         {"    ", "* **", " *  ", "    "},
         {"    ", " ***", "*   ", "    "},
         // 25.5 beside 25.0 prints 25 beside 25: no marker (row 0).
         "\n0           25        25        25   "
         "\n1           25        25        25   "
         "\n2           35***     30        30   "
         "\n3           45        45        45   "},
    };
    const AnalysisResults pre = PreResults();
    for (const auto& c : cases) {
        RunData run = PreRun();
        run.newpara = c.newpara;
        run.oldpara = c.oldpara;
        AnalysisResults res = pre;
        res.pairs.raw = {pre.pre.raw[0]};
        res.pairs.scale = {pre.pre.scale[0]};
        res.pairs.rscale = {pre.pre.rscale[0]};
        for (std::size_t col : c.columns) {
            res.pairs.raw.push_back(pre.pre.raw[col]);
            res.pairs.scale.push_back(pre.pre.scale[col]);
            res.pairs.rscale.push_back(pre.pre.rscale[col]);
        }
        ComputeSummaryStatistics(run, &res);
        Written report;
        WritePairedSections(run, res, report.out);

        const std::size_t np = c.newpara.size();
        std::string heads;
        for (std::size_t p = 0; p < np; ++p) heads += Fmt(" C=(%2d,%2d)", c.newpara[p], c.oldpara[p]);
        std::string e = "\n\nRaw-to-Raw Score Conversion for Presmoothing.\n   X Score" + heads;
        for (std::size_t i = 0; i < 4; ++i) {  // Form X's score points
            e += Fmt("\n%5d     ", static_cast<int>(i));
            for (std::size_t p = 1; p <= np; ++p) e += Fmt("%10.5f", res.pairs.raw[p][i]);
        }
        e += "\n\nRaw Score Moments for Presmoothing:";
        e += kRawMomentsHead + RawFormRows(run);
        e += "\nUnsmth:   " + Plain(RefMoments(res.pairs.raw[0], run.sprop1, 4));
        for (std::size_t p = 1; p <= np; ++p) {
            // Weighted by the Form X fit of the pair's new-form degree.
            const Vec& w = pre.presmooth_x[static_cast<std::size_t>(c.newpara[p - 1] - 1)];
            e += Fmt("\nC=(%2d,%2d)", c.newpara[p - 1], c.oldpara[p - 1]) +
                 Marked(10, RefMoments(res.pairs.raw[p], w, 4), c.raw_marks[p - 1]);
        }
        e += "\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n   X Score" + heads;
        for (std::size_t i = 0; i < 4; ++i) {
            e += Fmt("\n%8d  ", static_cast<int>(i));
            for (std::size_t p = 1; p <= np; ++p) e += Fmt("%10.2f", res.pairs.scale[p][i]);
        }
        e += "\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\nX Score" + heads + c.rounded_rows;
        e += "\n\nScale Score Moments for Presmoothing:" + ScaleFormY(run, run.oldscale);
        for (std::size_t k = 0; k <= np; ++k) {
            e += k == 0 ? std::string("\nUnsmoothed")
                        : Fmt("\nC=(%2d,%2d) ", c.newpara[k - 1], c.oldpara[k - 1]);
            e += ScaleColumn(run, res.pairs, k, c.un_marks[k], c.ro_marks[k]);
        }
        EXPECT_EQ(report.Text(), e) << c.what;
    }
}

}  // namespace
}  // namespace moldanix
