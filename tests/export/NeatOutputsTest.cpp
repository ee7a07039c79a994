// The optional files of a common-item run: the tables against the example's
// values computed from the published formulas and against sums over the
// counts, the CSV text read back, a column that is not given, the plot, the
// page, and the table of files written through destinations in memory.
#include "export/NeatOutputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bootstrap/NeatBootstrap.h"
#include "export/NeatHtmlPage.h"
#include "export/NeatPlot.h"
#include "export/NeatTables.h"
#include "postsmoothing/EquateSpline2.h"
#include "support/HtmlText.h"
#include "support/NeatExample.h"
#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::MemoryFiles;
using outputs_test::Num;
using outputs_test::ParseCsv;
using testing::NeatExample;

// The raw scores at which the example is checked. Each serves both as the expected x_score and as
// the position among a column's 31 rows, and ExampleCase::want follows the same order.
constexpr std::array<int, 5> kAt = {5, 10, 15, 20, 25};
using Values = std::array<double, 5>;

// The example run: both groups' tables, every method, the raw scores as the
// scale (0 to 30 by 1), the weight w1 and optionally Bivariate 3 3 1.
NeatRunData ExampleRun(double w1, bool bivariate) {
    NeatRunData run;
    run.control_file = "neat.ctl";
    run.x_file = "new_group.dat";
    run.y_file = "old_group.dat";
    // Scores run from 0 to 30, which gives the 31 rows per column that the tests count on; the
    // anchor's run from 0 to 10.
    run.kx = run.ky = 30;
    run.kv = 10;
    run.x_table = NeatExample("new_group.dat");
    run.y_table = NeatExample("old_group.dat");
    run.internal_anchor = true;
    run.weight = w1;
    run.weight_given = true;
    run.methods.assign(kAllNeatMethods.begin(), kAllNeatMethods.end());
    // A single model, shown as C=3,3,1 in the parameter column. It adds a second set of columns
    // computed from the fitted tables beside those from the observed ones.
    if (bivariate) run.models = {{3, 3, 1}};
    run.smoothlimit = 0.005 + kLimitOffset;
    // 31 entries, each equal to its own index, so a scale score is the raw equivalent itself and
    // the tests can check one against the other.
    for (int y = 0; y <= 30; ++y) run.yscale.push_back(y);
    run.scaleprop = {0.0, 30.0, 1.0};
    return run;
}

// Computes the equatings only. A test that needs bootstrap errors passes the returned results on
// to RunNeatBootstrap, even when run.nrep is set.
NeatRunResults Compute(const NeatRunData& run) {
    NeatRunResults res;
    ComputeNeatRun(run, &res);
    return res;
}

// The rows of a parsed CSV table for one method and parameter, by x_score.
std::vector<std::size_t> RowsOf(const outputs_test::CsvTable& t, const std::string& method,
                                const std::string& parameter) {
    // Row numbers are kept in file order, so for one column the position in the result is the
    // x_score. A method and parameter without rows give an empty vector, which is why callers
    // check the size before indexing.
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (t.Get(r, "method") == method && t.Get(r, "parameter") == parameter) rows.push_back(r);
    }
    return rows;
}

// One column of the conversions table to check: w1 and bivariate choose the run, method and
// parameter the rows. An empty parameter means the observed tables.
struct ExampleCase {
    double w1;
    bool bivariate;
    const char* method;
    const char* parameter;
    Values want;
};

// The values of the published formulas at x = 5, 10, 15, 20, 25.
const ExampleCase kExampleCases[] = {
    {1.0, false, "tucker", "", {5.318092, 10.487466, 15.656840, 20.826214, 25.995587}},
    {1.0, false, "levine_observed", "", {5.412995, 10.676175, 15.939354, 21.202533, 26.465713}},
    {1.0, false, "levine_true", "", {5.325418, 10.634704, 15.943990, 21.253276, 26.562563}},
    {1.0, false, "chained_linear", "", {5.367112, 10.579137, 15.791161, 21.003186, 26.215210}},
    {1.0, false, "braun_holland", "", {5.540893, 10.590148, 15.639403, 20.688658, 25.737913}},
    {1.0, false, "frequency_estimation", "", {5.524743, 10.660021, 15.885061, 20.700993, 25.400158}},
    {1.0, false, "chained_equipercentile", "", {5.758065, 10.647107, 16.157245, 20.641608, 25.435122}},
    {0.5, false, "tucker", "", {5.321671, 10.492809, 15.663947, 20.835086, 26.006224}},
    {0.5, false, "levine_observed", "", {5.409919, 10.670957, 15.931995, 21.193033, 26.454072}},
    {0.5, false, "braun_holland", "", {5.513066, 10.577292, 15.641518, 20.705744, 25.769971}},
    {0.5, false, "frequency_estimation", "", {5.510685, 10.662678, 15.899293, 20.683073, 25.397326}},
    {0.5, false, "levine_true", "", {5.325418, 10.634704, 15.943990, 21.253276, 26.562563}},
    {1.0, true, "frequency_estimation", "C=3,3,1", {5.315691, 10.725575, 15.884678, 20.815039, 25.439923}},
    {1.0, true, "chained_equipercentile", "C=3,3,1", {5.445138, 10.836510, 15.999143, 20.940960, 25.511395}},
};

TEST(NeatConversionsCsv, TheExampleAtThePublishedValues) {
    for (const ExampleCase& c : kExampleCases) {
        // Names the case in each failure message, as the same checks run for all the cases.
        SCOPED_TRACE(std::string(c.method) + " " + c.parameter + " w1 = " + std::to_string(c.w1));
        const NeatRunData run = ExampleRun(c.w1, c.bivariate);
        const auto t = ParseCsv(NeatConversionsTable(Compute(run)).Csv());
        ASSERT_TRUE(t.well_formed);
        const std::vector<std::size_t> rows = RowsOf(t, c.method, c.parameter);
        ASSERT_EQ(rows.size(), 31u);
        for (std::size_t i = 0; i < kAt.size(); ++i) {
            const std::size_t r = rows[static_cast<std::size_t>(kAt[i])];
            EXPECT_EQ(t.Get(r, "x_score"), std::to_string(kAt[i]));
            const double raw = Num(t.Get(r, "raw_equivalent"));
            // The expected values are given to six decimals, so the tolerance is 1e-5 and not an
            // exact match.
            EXPECT_NEAR(raw, c.want[i], 1e-5) << "x = " << kAt[i];
            // The scale is the raw scores: unrounded the same, rounded to
            // the nearest whole score.
            EXPECT_EQ(Num(t.Get(r, "scale_unrounded")), raw);
            // Halves go up: 15.656840 + 0.5 has the floor 16, and 10.487466 + 0.5 has the floor
            // 10.
            EXPECT_EQ(Num(t.Get(r, "scale_rounded")), std::floor(c.want[i] + 0.5));
            // No bootstrap was run on these results, so the column is there but its cells are
            // empty.
            EXPECT_EQ(t.Get(r, "se"), "");
        }
    }
}

TEST(NeatConversionsCsv, HeaderRowsAndPhasesAndTheModelsDoubles) {
    const NeatRunData run = ExampleRun(1.0, true);
    const NeatRunResults res = Compute(run);
    // Held in a variable because raw, below, points to one of its columns and is read until the
    // end of the test.
    const CsvTable table = NeatConversionsTable(res);
    const auto t = ParseCsv(table.Csv());
    ASSERT_TRUE(t.well_formed);
    EXPECT_EQ(t.header, (std::vector<std::string>{"phase", "method", "parameter", "x_score", "raw_equivalent",
                                                  "scale_unrounded", "scale_rounded", "se"}));
    // Seven methods on the observed tables, seven on the fitted pair.
    ASSERT_EQ(res.columns.size(), 14u);
    ASSERT_EQ(t.rows.size(), 14u * 31u);
    const CsvColumn* raw = table.Find("raw_equivalent");
    ASSERT_NE(raw, nullptr);
    for (std::size_t k = 0; k < res.columns.size(); ++k) {
        const NeatColumn& col = res.columns[k];
        // Columns 0 to 6 come from the observed tables and 7 to 13 from the fitted pair, with the
        // methods in the same order in both.
        EXPECT_EQ(col.parameter, k < 7 ? "" : "C=3,3,1");
        for (std::size_t i = 0; i <= 30; ++i) {
            // Each column takes 31 rows in turn, so column 8 at score 5 is row 8 * 31 + 5 = 253.
            const std::size_t r = k * 31 + i;
            EXPECT_EQ(t.Get(r, "phase"), "neat");
            EXPECT_EQ(t.Get(r, "method"), col.name);
            EXPECT_EQ(t.Get(r, "parameter"), col.parameter);
            // The library's table and the file hold the model's doubles.
            EXPECT_EQ(raw->numbers[r], col.raw[i]);
            EXPECT_EQ(Num(t.Get(r, "raw_equivalent")), col.raw[i]);
            EXPECT_EQ(Num(t.Get(r, "scale_rounded")), col.rscale[i]);
        }
    }
}

// External anchor, two small groups: the new-form group has no one at
// anchor score 0, which the old-form group has, so with w1 = 0.5 f_s is
// undefined: Braun-Holland and frequency estimation are not given.
NeatRunData UndefinedRun() {
    NeatRunData run;
    run.control_file = "small.ctl";
    run.x_file = "x.dat";
    run.y_file = "y.dat";
    run.kx = run.ky = 4;
    run.kv = 2;
    // With an external anchor the anchor score is not part of the form score, so the tables below
    // may hold people with an anchor score above their form score, such as s = 0 and v = 1.
    run.internal_anchor = false;
    run.weight = 0.5;
    run.weight_given = true;
    run.methods.assign(kAllNeatMethods.begin(), kAllNeatMethods.end());
    // The 15 counts go row by row, three to a row, so s = 3 and v = 2 is at index 11. In the new
    // group's table that count is 5. The column v = 0 there is all zeros, while the old group's
    // adds up to 2 + 3 + 1 = 6.
    auto table = [](const std::vector<double>& counts) {
        BivariateTable t;
        t.k_form = 4;
        t.k_anchor = 2;
        t.counts = counts;
        return t;
    };
    // Rows s = 0..4, columns v = 0..2.
    run.x_table = table({0, 1, 0, 0, 3, 1, 0, 4, 2, 0, 2, 5, 0, 1, 3});
    run.y_table = table({2, 1, 0, 3, 2, 1, 1, 4, 2, 0, 2, 3, 0, 1, 2});
    for (int y = 0; y <= 4; ++y) run.yscale.push_back(y);
    run.scaleprop = {0.0, 4.0, 1.0};
    return run;
}

TEST(NeatOutputs, AColumnThatIsNotGivenHasEmptyCellsNoLineAndANote) {
    const NeatRunData run = UndefinedRun();
    const NeatRunResults res = Compute(run);
    // Checks the premise first: anchor score 0, and no other, is the one that leaves the synthetic
    // distribution undefined.
    ASSERT_EQ(res.observed.synthetic.undefined_x, std::vector<int>{0});
    const auto t = ParseCsv(NeatConversionsTable(res).Csv());
    ASSERT_TRUE(t.well_formed);
    for (const char* m : {"braun_holland", "frequency_estimation"}) {
        const std::vector<std::size_t> rows = RowsOf(t, m, "");
        // The rows of a column that is not given stay in the file, one for each score 0 to 4; only
        // their cells are empty.
        ASSERT_EQ(rows.size(), 5u) << m;
        for (std::size_t r : rows) {
            EXPECT_EQ(t.Get(r, "raw_equivalent"), "") << m;
            EXPECT_EQ(t.Get(r, "scale_rounded"), "") << m;
        }
    }
    // Tucker is a linear method that works from means, variances and covariances, so it does not
    // need the new group's distribution at each anchor score.
    for (std::size_t r : RowsOf(t, "tucker", "")) EXPECT_NE(t.Get(r, "raw_equivalent"), "");

    const SvgPlot plot = NeatPlot(run, res);
    // The seven methods less the two that are not given.
    EXPECT_EQ(plot.series.size(), 5u);
    for (const SvgSeries& s : plot.series) {
        EXPECT_NE(s.method, "braun_holland");
        EXPECT_NE(s.method, "frequency_estimation");
    }
    EXPECT_NE(plot.subtitle.find("not given: Braun-Holland, Frequency estimation"), std::string::npos)
        << plot.subtitle;

    const NeatOutputPaths paths = MakeNeatOutputPaths("small.out", run);
    StringSink sink;
    ReportWriter out(&sink);
    // The page gets pointers to run, res and paths, so all three have to outlive this call.
    WriteNeatHtmlPage({&run, &res, &paths}, out);
    ASSERT_TRUE(out.close());
    const std::string text = testing::HtmlText(sink.text);
    EXPECT_NE(text.find("Not given (its numbers are shown as .): Braun-Holland: "), std::string::npos);
    // The label ends in "had" and the 0 is its value. They are separate pieces of the page, and
    // the extracted text joins them without a space.
    EXPECT_NE(text.find("Anchor scores of the old group no one in the new group had0"), std::string::npos);
    // The run's warnings are on the page.
    ASSERT_FALSE(res.warnings.empty());
    EXPECT_NE(text.find(res.warnings.front()), std::string::npos);
}

// Mean, SD, skewness and kurtosis of the scores of one margin of a table,
// dividing by N, summed here from the counts.
std::array<double, 5> Margin(const BivariateTable& t, bool form) {
    // The form flag picks the margin: true sums over the anchor scores, false over the form
    // scores. The table must have people at two or more scores of that margin, or the divisions
    // below are by zero.
    const int k = form ? t.k_form : t.k_anchor;
    std::vector<double> f(static_cast<std::size_t>(k) + 1, 0.0);
    for (int s = 0; s <= t.k_form; ++s) {
        for (int v = 0; v <= t.k_anchor; ++v) f[static_cast<std::size_t>(form ? s : v)] += t.At(s, v);
    }
    double n = 0, m1 = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        n += f[i];
        m1 += f[i] * static_cast<double>(i);
    }
    // The mean has to be complete before the second loop, which sums powers of the deviations from
    // it.
    m1 /= n;
    double m2 = 0, m3 = 0, m4 = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const double d = static_cast<double>(i) - m1;
        m2 += f[i] * d * d / n;
        m3 += f[i] * d * d * d / n;
        m4 += f[i] * d * d * d * d / n;
    }
    // The fifth value is the number of people, and the order is that of heads in the moments test.
    // Kurtosis is m4 / m2^2 with no 3 taken off. One person at score 0 and one at 2 give mean 1,
    // SD 1, skewness 0, kurtosis 1 and n 2.
    return {m1, std::sqrt(m2), m3 / std::pow(m2, 1.5), m4 / (m2 * m2), n};
}

TEST(NeatMomentsCsv, BothGroupsFormAndAnchorFromTheCounts) {
    const NeatRunData run = ExampleRun(1.0, false);
    const auto t = ParseCsv(NeatMomentsTable(Compute(run)).Csv());
    ASSERT_TRUE(t.well_formed);
    EXPECT_EQ(t.header,
              (std::vector<std::string>{"group", "variable", "mean", "sd", "skewness", "kurtosis", "n"}));
    ASSERT_EQ(t.rows.size(), 4u);
    // The expected rows in file order. The anchor V appears twice because both groups took it,
    // each time summed from that group's own table.
    const struct {
        const char* group;
        const char* variable;
        const BivariateTable* table;
        bool form;
    } rows[] = {{"new", "X", &run.x_table, true},
                {"new", "V", &run.x_table, false},
                {"old", "Y", &run.y_table, true},
                {"old", "V", &run.y_table, false}};
    for (std::size_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t.Get(r, "group"), rows[r].group);
        EXPECT_EQ(t.Get(r, "variable"), rows[r].variable);
        const std::array<double, 5> want = Margin(*rows[r].table, rows[r].form);
        const char* heads[] = {"mean", "sd", "skewness", "kurtosis", "n"};
        for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(Num(t.Get(r, heads[j])), want[j], 1e-12) << heads[j];
    }
    // Compared as text: the count is printed as a whole number without decimals.
    EXPECT_EQ(t.Get(0, "n"), "1800");
    EXPECT_EQ(t.Get(2, "n"), "1500");
}

TEST(NeatFitCsv, TheBivariateFitsWithAndWithoutTheSelectionStatistics) {
    for (const bool select : {false, true}) {
        SCOPED_TRACE(select);
        NeatRunData run = ExampleRun(1.0, true);
        run.outputs.select = select;
        // The selection columns depend on the flag passed to the table as well as on the run, so
        // both get the same value.
        const auto t = ParseCsv(NeatFitTable(Compute(run), select).Csv());
        ASSERT_TRUE(t.well_formed);
        // The selection statistics add eight columns to the 20 that are always there; g2, aic and
        // bic are read below.
        EXPECT_EQ(t.header.size(), select ? 28u : 20u);
        ASSERT_EQ(t.rows.size(), 2u);
        const double deviance[] = {193.9587, 185.4334};
        for (std::size_t r = 0; r < 2; ++r) {
            EXPECT_EQ(t.Get(r, "group"), r == 0 ? "new" : "old");
            EXPECT_EQ(t.Get(r, "parameter"), "C=3,3,1");
            EXPECT_EQ(t.Get(r, "status"), "converged");
            EXPECT_NEAR(Num(t.Get(r, "deviance")), deviance[r], 5e-5);
            // Cells less parameters: 231 - 8 = 223.
            EXPECT_EQ(t.Get(r, "df"), "223");
            // 31 form scores by 11 anchor scores would make 341 cells. With an internal anchor the
            // other items' score s - v must lie between 0 and 20, which leaves 21 cells for each
            // of the 11 anchor scores, 231 in all.
            EXPECT_EQ(t.Get(r, "cells"), "231");
            // Three powers of the form score, three of the anchor score and one cross product make
            // 7; the constant is the eighth.
            EXPECT_EQ(t.Get(r, "parameters"), "8");
            // A model with the first two powers of each score keeps the
            // observed means and SDs.
            const std::array<double, 5> form = Margin(r == 0 ? run.x_table : run.y_table, true);
            EXPECT_NEAR(Num(t.Get(r, "form_mean")), form[0], 1e-8);
            EXPECT_NEAR(Num(t.Get(r, "form_sd")), form[1], 1e-8);
            if (!select) continue;
            const double g2 = Num(t.Get(r, "g2"));
            EXPECT_NEAR(g2, deviance[r], 5e-5);
            // The penalty is twice the 8 parameters: for the new group 193.9587 + 16 = 209.9587.
            EXPECT_NEAR(Num(t.Get(r, "aic")), g2 + 2 * 8, 1e-9);
            // The penalty uses the size of the row's own group. For the new group ln(1800) * 8 is
            // about 59.96, so the BIC is about 253.92.
            EXPECT_NEAR(Num(t.Get(r, "bic")), g2 + std::log(r == 0 ? 1800.0 : 1500.0) * 8, 1e-9);
        }
    }
}

TEST(NeatBootstrapCsv, OneRowPerColumnAndScoreWithTheFullSampleEstimate) {
    NeatRunData run = ExampleRun(1.0, false);
    // One smoothing value, used for the two equipercentile methods only, so it adds two columns to
    // the seven.
    run.smooth_para = {0.5};
    run.nrep = 20;
    run.seed = 7;
    NeatRunResults res = Compute(run);
    // Comes after Compute because the replications' errors are added to results that already hold
    // the full-sample equatings.
    RunNeatBootstrap(run, run.nrep, run.seed, 2, nullptr, &res);
    // The seven methods and the two postsmoothed ones.
    ASSERT_EQ(res.columns.size(), 9u);
    const auto boot = ParseCsv(NeatBootstrapTable(res).Csv());
    const auto conv = ParseCsv(NeatConversionsTable(res).Csv());
    ASSERT_TRUE(boot.well_formed);
    EXPECT_EQ(boot.header, (std::vector<std::string>{"phase", "method", "parameter", "x_score", "estimate", "se_raw",
                                                     "bias_raw", "se_scale_unrounded", "se_scale_rounded"}));
    ASSERT_EQ(boot.rows.size(), 9u * 31u);
    // Equal row counts let row r of one table be compared with row r of the other in the loop
    // below.
    ASSERT_EQ(conv.rows.size(), boot.rows.size());
    for (std::size_t r = 0; r < boot.rows.size(); ++r) {
        EXPECT_EQ(boot.Get(r, "phase"), "neat");
        EXPECT_EQ(boot.Get(r, "method"), conv.Get(r, "method"));
        EXPECT_EQ(boot.Get(r, "parameter"), conv.Get(r, "parameter"));
        // Compared as text: both tables print the same double, so the cells must agree digit for
        // digit.
        EXPECT_EQ(boot.Get(r, "estimate"), conv.Get(r, "raw_equivalent"));
        // Sampling error of 1500 to 1800 examinees: positive, well below a
        // score point in the middle of the scale.
        const int x = std::stoi(boot.Get(r, "x_score"));
        // The scores near the ends are left out, and no limits are set for their errors.
        if (x >= 5 && x <= 25) {
            const double se = Num(boot.Get(r, "se_raw"));
            EXPECT_GT(se, 0.0) << r;
            EXPECT_LT(se, 1.0) << r;
        }
    }
    EXPECT_EQ(RowsOf(boot, "frequency_estimation_spline", "0.5").size(), 31u);
    EXPECT_EQ(RowsOf(boot, "chained_equipercentile_spline", "0.5").size(), 31u);
}

TEST(NeatPlot, OneLinePerGivenColumnStyledByMethodAndTable) {
    NeatRunData run = ExampleRun(1.0, true);
    const NeatRunResults res = Compute(run);
    const SvgPlot plot = NeatPlot(run, res);
    // In this run no column is left out, so series k belongs to column k, which the loop relies
    // on.
    ASSERT_EQ(plot.series.size(), res.columns.size());
    ASSERT_EQ(plot.x.size(), 31u);
    for (std::size_t k = 0; k < plot.series.size(); ++k) {
        const SvgSeries& s = plot.series[k];
        const NeatColumn& c = res.columns[k];
        EXPECT_EQ(s.method, c.name);
        EXPECT_EQ(s.parameter, c.parameter);
        // Equated score minus raw score.
        EXPECT_DOUBLE_EQ(s.y[10], c.raw[10] - 10.0);
        // The same method, the same colour; observed solid, fitted dashed.
        EXPECT_EQ(s.colour, plot.series[k % 7].colour);
        // A negative fit marks a column from the observed tables, and an empty dash pattern is a
        // solid line.
        EXPECT_EQ(s.dash.empty(), c.fit < 0);
    }
    const std::string svg = RenderSvg(plot);
    std::size_t paths = 0;
    // Each search starts one character after the last match, so no path is counted twice, and npos
    // ends the loop.
    for (std::size_t at = svg.find("<path class=\"series\""); at != std::string::npos;
         at = svg.find("<path class=\"series\"", at + 1)) {
        ++paths;
    }
    EXPECT_EQ(paths, 14u);
    EXPECT_NE(svg.find("data-method=\"levine_observed\" data-parameter=\"C=3,3,1\""), std::string::npos);
    // The legend is widened for "Chained equipercentile, C=3,3,1".
    EXPECT_GT(plot.legend_extra, 0.0);
    // The whole picture grows by the legend's extra width, so the width attribute is 1000 plus
    // that amount, printed without decimals.
    EXPECT_NE(svg.find(Format("width=\"%.0f\"", 1000 + plot.legend_extra)), std::string::npos);
}

TEST(NeatOutputTable, NamesAskedForByTheRun) {
    NeatRunData run = ExampleRun(1.0, false);
    // With no output option set the run writes its report and nothing else.
    EXPECT_TRUE(MakeNeatOutputPaths("out/neat.out", run).optional.empty());
    run.outputs.csv = run.outputs.svg = run.outputs.html = true;
    // The file suffixes are added to the report's stem, here neat, so _neat_moments.csv makes
    // neat_neat_moments.csv. The page takes the stem alone. Without a model or replications there
    // is no fit or bootstrap file, even with csv on.
    EXPECT_EQ(MakeNeatOutputPaths("out/neat.out", run).Outputs(),
              (std::vector<std::string>{"out/neat.out", "out/neat_conversions.csv", "out/neat_neat_moments.csv",
                                        "out/neat_neat.svg", "out/neat.html"}));
    // The fit file with a Bivariate line, the bootstrap file with --bootstrap.
    run.models = {{3, 3, 1}};
    run.nrep = 10;
    // An empty report name leaves the report out of the list and makes moldanix the stem.
    EXPECT_EQ(MakeNeatOutputPaths("", run).Outputs(),
              (std::vector<std::string>{"moldanix_conversions.csv", "moldanix_neat_moments.csv",
                                        "moldanix_neat_fit.csv", "moldanix_bootstrap.csv", "moldanix_neat.svg",
                                        "moldanix.html"}));
    // A stem given by the user replaces the one taken from the report name, directory included.
    run.outputs.stem = "res/a";
    EXPECT_EQ(MakeNeatOutputPaths("x.out", run).optional.front().name, "res/a_conversions.csv");
    for (const NeatOutputRow& row : NeatOutputTable()) {
        EXPECT_EQ(row.failure, OutcomeId::kWritingOutputFailed) << row.name;
    }
}

TEST(NeatOutputTable, EveryFileWrittenAndAFailedOneNamed) {
    NeatRunData run = ExampleRun(1.0, true);
    run.outputs.csv = run.outputs.svg = run.outputs.html = run.outputs.select = true;
    // Set before the paths are made, since the bootstrap file is named only when the run asks for
    // replications.
    run.nrep = 10;
    NeatRunResults res = Compute(run);
    RunNeatBootstrap(run, run.nrep, 1, 1, nullptr, &res);
    const NeatOutputPaths paths = MakeNeatOutputPaths("neat.out", run);
    MemoryFiles files;
    // The plot is the fifth of six files, so the page after it shows that writing goes on past a
    // failure.
    files.fail_finish = {"neat_neat.svg"};
    std::vector<FailedOutput> failed;
    EXPECT_FALSE(WriteNeatOutputs({&run, &res, &paths}, files, &failed));
    EXPECT_EQ(failed, (std::vector<FailedOutput>{{"neat_neat.svg", OutcomeId::kWritingOutputFailed}}));
    // The others are written whole, in the table's order.
    EXPECT_EQ(files.opened, (std::vector<std::string>{"neat_conversions.csv", "neat_neat_moments.csv",
                                                      "neat_neat_fit.csv", "neat_bootstrap.csv", "neat_neat.svg",
                                                      "neat.html"}));
    EXPECT_EQ(files.done.size(), 5u);
    // Each file must hold exactly the bytes of its table, with nothing added before or after.
    EXPECT_EQ(files.done.at("neat_conversions.csv"), NeatConversionsTable(res).Csv());
    EXPECT_EQ(files.done.at("neat_neat_fit.csv"), NeatFitTable(res, true).Csv());
    EXPECT_EQ(files.done.at("neat_bootstrap.csv"), NeatBootstrapTable(res).Csv());

    // The page: every section, and every file of the run listed.
    const std::string& page = files.done.at("neat.html");
    // This run has a model and a bootstrap, so the two sections that depend on them are there too.
    for (const char* id : {"run", "groups", "conversions", "linear", "moments", "fits", "bootstrap"}) {
        EXPECT_NE(page.find(std::string("<section id=\"") + id + "\""), std::string::npos) << id;
    }
    // The names come from paths and not from what was written, so the plot that failed is listed
    // as well.
    for (const std::string& name : paths.Outputs()) {
        EXPECT_NE(page.find("<code>" + name + "</code>"), std::string::npos) << name;
    }
    // The observed Tucker conversion at x = 5 as the page prints it.
    const std::string text = testing::HtmlText(page);
    EXPECT_NE(page.find("id=\"conv-observed-raw\""), std::string::npos);
    EXPECT_NE(page.find("id=\"conv-fit1-rounded\""), std::string::npos);
    // The seven methods to four decimals, from the cases with w1 = 1: Tucker's 5.318092 is printed
    // as 5.3181. Here Braun-Holland comes before chained linear, unlike in kExampleCases.
    EXPECT_NE(page.find("<tr><th scope=\"row\">5</th><td>5.3181</td><td>5.4130</td><td>5.3254</td><td>5.5409</td>"
                        "<td>5.3671</td><td>5.5247</td><td>5.7581</td></tr>"),
              std::string::npos);
}

TEST(NeatHtmlPage, SectionsOnlyForWhatRan) {
    // No model and no bootstrap, so the page must leave out both of those sections and keep the
    // one for the linear methods.
    const NeatRunData run = ExampleRun(1.0, false);
    const NeatRunResults res = Compute(run);
    const NeatOutputPaths paths = MakeNeatOutputPaths("neat.out", run);
    StringSink sink;
    ReportWriter out(&sink);
    WriteNeatHtmlPage({&run, &res, &paths}, out);
    ASSERT_TRUE(out.close());
    EXPECT_EQ(sink.text.find("<section id=\"fits\""), std::string::npos);
    EXPECT_EQ(sink.text.find("<section id=\"bootstrap\""), std::string::npos);
    EXPECT_NE(sink.text.find("<section id=\"linear\""), std::string::npos);
    // The closing tag and its newline are 8 characters, so finding them 8 from the end means that
    // nothing follows them.
    EXPECT_EQ(sink.text.rfind("</html>\n"), sink.text.size() - 8);
    // Nothing outside the page.
    EXPECT_EQ(sink.text.find("src="), std::string::npos);
}

}  // namespace
}  // namespace moldanix
