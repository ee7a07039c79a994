// --select on the bundled example, through the built program: the files and
// their shapes, the statistics against a recomputation from the CSV tables,
// the advice on S against a recomputation from the conversions, the
// conversions through the choices against the report's, and the option's
// files under the output rules (code 31, code 30, nothing else changed).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/OutputFixtures.h"
#include "support/SelectionCheck.h"
#include "support/TestSupport.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;
using outputs_test::CsvTable;
using outputs_test::Lines;
using outputs_test::Num;
using outputs_test::ParseCsv;
using outputs_test::TableAfter;
using selection_test::ArgMin;
using selection_test::ExpectSelectionColumns;

const fs::path kExample = SourceDir() / "examples" / "random_groups";

void PrepareExample(const Scratch& s) {
    for (const char* f : {"example.ctl", "example.dat", "template_pre.sas", "template_pre_eq.sas", "template_post.sas"}) {
        s.Write(f, ReadFile(kExample / f));
    }
}

struct ExampleData {
    std::vector<double> fx, fy;
};

ExampleData ReadExampleData() {
    ExampleData d;
    std::istringstream in(ReadFile(kExample / "example.dat"));
    double x = 0, y = 0, scale = 0;
    while (in >> x >> y >> scale) {
        d.fx.push_back(x);
        d.fy.push_back(y);
    }
    return d;
}

long Rounded(const std::vector<double>& f) {
    double t = 0;
    for (double v : f) t += v;
    return std::lround(t);
}

// The rows of one method column of a conversions table, by x_score.
std::vector<std::size_t> ColumnRows(const CsvTable& t, const std::string& phase, const std::string& method,
                                    const std::string& parameter) {
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (t.Get(r, "phase") == phase && t.Get(r, "method") == method && t.Get(r, "parameter") == parameter) {
            rows.push_back(r);
        }
    }
    return rows;
}

using moldanix::testing::Words;

class ExampleRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plain_ = new Scratch;
        select_ = new Scratch;
        PrepareExample(*plain_);
        PrepareExample(*select_);
        plain_out_ = new RunResult(RunProgram(*plain_, {"--csv", "--svg", "example.ctl"}));
        select_out_ = new RunResult(RunProgram(*select_, {"--csv", "--svg", "--select", "example.ctl"}));
    }
    void SetUp() override {
        ASSERT_EQ(plain_out_->exit_status, 0) << plain_out_->out;
        ASSERT_EQ(select_out_->exit_status, 0) << select_out_->out << select_out_->err;
        ASSERT_FALSE(HasSanitizerReport(select_out_->err)) << select_out_->err;
    }
    static void TearDownTestSuite() {
        delete plain_;
        delete select_;
        delete plain_out_;
        delete select_out_;
    }
    static std::string Read(const std::string& name) { return ReadFile(select_->work() / name); }

    static Scratch* plain_;
    static Scratch* select_;
    static RunResult* plain_out_;
    static RunResult* select_out_;
};
Scratch* ExampleRun::plain_ = nullptr;
Scratch* ExampleRun::select_ = nullptr;
RunResult* ExampleRun::plain_out_ = nullptr;
RunResult* ExampleRun::select_out_ = nullptr;

// The report, the graph programs, the SVG plots, the conversions and the
// console are the same with and without --select; the two CSV tables gain
// their columns at the end and nothing else.
TEST_F(ExampleRun, ChangesNothingButItsOwnFilesAndColumns) {
    EXPECT_EQ(select_out_->out, plain_out_->out);
    EXPECT_EQ(select_out_->err, plain_out_->err);
    for (const char* name : {"example.out", "graph_post.sas", "graph_pre_eq.sas", "graph_pre_x.sas",
                             "graph_pre_y.sas", "example_post.svg", "example_pre_eq.svg", "example_pre_x.svg",
                             "example_pre_y.svg", "example_conversions.csv"}) {
        EXPECT_EQ(Read(name), ReadFile(plain_->work() / name)) << name;
    }
    EXPECT_FALSE(fs::exists(plain_->work() / "example_selection.txt"));
    EXPECT_FALSE(fs::exists(plain_->work() / "example_selection.csv"));
    for (const auto& [name, added] : {std::pair{"example_fit.csv", std::size_t{10}},
                                      std::pair{"example_distributions.csv", std::size_t{1}}}) {
        const std::vector<std::string> with = Lines(Read(name)), without = Lines(ReadFile(plain_->work() / name));
        ASSERT_EQ(with.size(), without.size()) << name;
        for (std::size_t k = 0; k < with.size(); ++k) {
            if (without[k].empty()) {
                EXPECT_EQ(with[k], "") << name;
                continue;
            }
            // The same record up to its end, then the added fields.
            EXPECT_EQ(with[k].substr(0, without[k].size()), without[k]) << name << " line " << k;
            const std::string tail = with[k].substr(without[k].size());
            EXPECT_EQ(static_cast<std::size_t>(std::count(tail.begin(), tail.end(), ',')), added) << tail;
        }
    }
    EXPECT_EQ(Lines(Read("example_fit.csv"))[0].substr(Lines(ReadFile(plain_->work() / "example_fit.csv"))[0].size()),
              ",parameters,pearson,freeman_tukey,cressie_read,aic,bic,caic,lr_delta,lr_p,max_ft_residual");
    EXPECT_EQ(Lines(Read("example_distributions.csv"))[0], "form,method,parameter,score,proportion,ft_residual");
}

TEST_F(ExampleRun, FitColumnsEqualARecomputationFromTheDistributions) {
    const ExampleData data = ReadExampleData();
    ASSERT_EQ(data.fx.size(), 41u);
    const CsvTable fit = ParseCsv(Read("example_fit.csv"));
    const CsvTable dist = ParseCsv(Read("example_distributions.csv"));
    ASSERT_TRUE(fit.well_formed);
    ASSERT_TRUE(dist.well_formed);
    const std::vector<double> aic_x = ExpectSelectionColumns(fit, dist, "X", data.fx, Rounded(data.fx));
    const std::vector<double> aic_y = ExpectSelectionColumns(fit, dist, "Y", data.fy, Rounded(data.fy));
    ASSERT_EQ(aic_x.size(), 6u);  // degrees 1 to the highest named, 6
    ASSERT_EQ(aic_y.size(), 6u);

    // The AIC choices name the conversion and the text.
    const std::string pair = std::to_string(ArgMin(aic_x)) + "," + std::to_string(ArgMin(aic_y));
    const CsvTable sel = ParseCsv(Read("example_selection.csv"));
    EXPECT_EQ(ColumnRows(sel, "selection", "loglinear", pair).size(), 41u) << pair;
    const std::vector<std::string> text = Lines(Read("example_selection.txt"));
    std::vector<std::string> aic_lines;
    for (const std::string& l : text) {
        if (l.rfind("  smallest AIC", 0) == 0) aic_lines.push_back(Words(l).back());
    }
    EXPECT_EQ(aic_lines, (std::vector<std::string>{"C=" + std::to_string(ArgMin(aic_x)),
                                                   "C=" + std::to_string(ArgMin(aic_y))}));
}

// The conversion through the AIC choices, here a pair the control file
// names, is the report's column; the one through the recommended S is the
// report's column of that S.
TEST_F(ExampleRun, ConversionsThroughTheChoicesAreTheReportsColumns) {
    const CsvTable sel = ParseCsv(Read("example_selection.csv"));
    const CsvTable conv = ParseCsv(Read("example_conversions.csv"));
    ASSERT_TRUE(sel.well_formed);
    EXPECT_EQ(sel.header, conv.header);
    ASSERT_EQ(sel.rows.size(), 2u * 41u);  // one row per method and Form X score
    const std::string s = sel.Get(0, "parameter"), pair = sel.Get(41, "parameter");
    EXPECT_EQ(sel.Get(0, "method"), "cubic_spline");
    EXPECT_EQ(sel.Get(41, "method"), "loglinear");
    // The example's AIC pair is the control file's fifth pair, (6,6).
    EXPECT_EQ(pair, "6,6");

    const std::vector<std::size_t> s_rows = ColumnRows(conv, "postsmoothing", "cubic_spline", s);
    const std::vector<std::size_t> pair_rows = ColumnRows(conv, "pairs", "loglinear", pair);
    ASSERT_EQ(s_rows.size(), 41u) << s;
    ASSERT_EQ(pair_rows.size(), 41u);
    for (std::size_t i = 0; i < 41; ++i) {
        EXPECT_EQ(sel.Get(i, "phase"), "selection");
        EXPECT_EQ(sel.Get(i, "x_score"), std::to_string(i));
        EXPECT_EQ(sel.Get(i, "se"), "");
        for (const char* f : {"raw_equivalent", "scale_unrounded", "scale_rounded"}) {
            EXPECT_EQ(sel.Get(i, f), conv.Get(s_rows[i], f)) << f << " " << i;
            EXPECT_EQ(sel.Get(41 + i, f), conv.Get(pair_rows[i], f)) << f << " " << i;
        }
    }
    // And the report prints those equivalents in its fifth paired column.
    const std::vector<std::string> report = Lines(Read("example.out"));
    const auto t = TableAfter(report, "Raw-to-Raw Score Conversion for Presmoothing.", 1, 41);
    ASSERT_EQ(t.rows.size(), 41u);
    EXPECT_EQ(t.head, "   X Score C=( 2, 2) C=( 3, 3) C=( 4, 4) C=( 5, 5) C=( 6, 6) C=( 6, 4)");
    for (std::size_t i = 0; i < 41; ++i) {
        const std::vector<std::string> w = Words(t.rows[i]);
        ASSERT_EQ(w.size(), 7u);
        EXPECT_EQ(w[5], moldanix::testing::Fmt("%.5f", Num(sel.Get(41 + i, "raw_equivalent")))) << i;
    }
}

// The advice table against a recomputation: the scores inside the
// percentile-rank limits from the data, the ratios from the unsmoothed and
// smoothed equivalents and standard errors, the moments of the smoothed
// equivalents, the rounded changes; the recommended S is the largest S with
// every score inside the band.
TEST_F(ExampleRun, AdviceOnSEqualsARecomputationFromTheConversions) {
    const ExampleData data = ReadExampleData();
    const CsvTable conv = ParseCsv(Read("example_conversions.csv"));
    const std::size_t J = data.fx.size();
    const double N = static_cast<double>(Rounded(data.fx));
    double tx = 0, ty = 0;
    for (std::size_t j = 0; j < J; ++j) {
        tx += data.fx[j];
        ty += data.fy[j];
    }
    // Percentile ranks of the counts raised by 1e-9, limit 0.005 + 1e-9.
    const double slim = 0.005 + 1e-9;
    std::vector<double> f(J), pr(J);
    double total = 0;
    for (std::size_t j = 0; j < J; ++j) total += f[j] = N * (data.fx[j] / tx) + 1e-9;
    double cum = 0;
    for (std::size_t j = 0; j < J; ++j) {
        pr[j] = (cum + 0.5 * f[j]) / total;
        cum += f[j];
    }
    long first = 0;
    while (!(pr[static_cast<std::size_t>(first)] > slim)) ++first;
    long last = static_cast<long>(J) - 1;
    while (pr[static_cast<std::size_t>(last)] >= 1 - slim) --last;

    const std::vector<std::string> text = Lines(Read("example_selection.txt"));
    const std::string title = moldanix::testing::Fmt(
        "Postsmoothing advice over the Form X scores %ld to %ld inside the percentile-rank limits (%ld scores)",
        first, last, last - first + 1);
    const auto table = TableAfter(text, title, 0, 6);
    ASSERT_EQ(table.rows.size(), 6u) << "no table titled: " << title;

    std::vector<double> px(J), py(J), scores(J);
    for (std::size_t j = 0; j < J; ++j) {
        px[j] = data.fx[j] / tx;
        py[j] = data.fy[j] / ty;
        scores[j] = static_cast<double>(j);
    }
    const auto y = moldanix::testing::RefMoments(scores, py, static_cast<int>(J));
    const auto unsmoothed = ColumnRows(conv, "postsmoothing", "unsmoothed", "");
    double best_s = -1;
    std::string marked;
    for (std::size_t k = 0; k < 6; ++k) {
        const std::vector<std::string> w = Words(table.rows[k]);
        ASSERT_GE(w.size(), 11u);
        const std::string s = w[0];
        SCOPED_TRACE("S=" + s);
        const auto rows = ColumnRows(conv, "postsmoothing", "cubic_spline", s);
        ASSERT_EQ(rows.size(), J);
        double max_ratio = 0;
        long in_band = 0, changes = 0;
        std::vector<double> eq(J);
        for (std::size_t j = 0; j < J; ++j) {
            const double e = Num(conv.Get(unsmoothed[j], "raw_equivalent"));
            eq[j] = Num(conv.Get(rows[j], "raw_equivalent"));
            if (conv.Get(rows[j], "scale_rounded") != conv.Get(unsmoothed[j], "scale_rounded")) ++changes;
            if (static_cast<long>(j) < first || static_cast<long>(j) > last) continue;
            const double se = Num(conv.Get(unsmoothed[j], "se"));
            max_ratio = std::max(max_ratio, std::fabs(eq[j] - e) / se);
            if (std::fabs(eq[j] - e) <= se) ++in_band;
        }
        const auto m = moldanix::testing::RefMoments(eq, px, static_cast<int>(J));
        EXPECT_NEAR(Num(w[1]), max_ratio, 5.1e-5);
        EXPECT_EQ(w[3], std::to_string(in_band));
        EXPECT_EQ(w[5], in_band == last - first + 1 ? "yes" : "no");
        for (std::size_t j = 1; j <= 4; ++j) EXPECT_NEAR(Num(w[5 + j]), m[j] - y[j], 5.1e-5) << j;
        EXPECT_EQ(w[10], std::to_string(changes));
        if (in_band == last - first + 1) best_s = std::max(best_s, Num(s));
        if (w.size() == 12 && w[11] == "recommended") marked += s;
    }
    ASSERT_GT(best_s, 0) << "the example has an S inside the band";
    EXPECT_EQ(Num(marked), best_s);
    const CsvTable sel = ParseCsv(Read("example_selection.csv"));
    EXPECT_EQ(Num(sel.Get(0, "parameter")), best_s);
}

// The selection files join the output rules: one that is an input is
// refused before anything is written (code 31); one that cannot be written
// is code 30 after a complete report.
TEST(SelectOutputRules, SelectionTableThatIsTheDataFileIsRefused) {
    Scratch s;
    PrepareExample(s);
    s.Write("x_selection.csv", ReadFile(kExample / "example.dat"));
    s.Write("c.ctl", "Input x_selection.csv\nOutput x.out\nPost 0.25\nNew 2\nOld 2\n");
    const RunResult without = RunProgram(s, {"c.ctl"});
    EXPECT_EQ(without.exit_status, 0) << without.out;
    fs::remove(s.work() / "x.out");
    const std::string data = ReadFile(s.work() / "x_selection.csv");
    const RunResult r = RunProgram(s, {"--select", "c.ctl"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "\n\nThe control file you entered is: c.ctl\n"
                     "\n \a ERROR-->Output file x_selection.csv is the same file as x_selection.csv."
                     "\n (code 31)(simulation)\n");
    EXPECT_EQ(ReadFile(s.work() / "x_selection.csv"), data);
    EXPECT_FALSE(fs::exists(s.work() / "x.out"));
    EXPECT_FALSE(fs::exists(s.work() / "x_selection.txt"));
}

TEST(SelectOutputRules, AnUnwritableSelectionFileIsCode30AfterACompleteReport) {
    Scratch ref, s;
    PrepareExample(ref);
    PrepareExample(s);
    ASSERT_EQ(RunProgram(ref, {"--select", "example.ctl"}).exit_status, 0);
    fs::create_directory(s.work() / "example_selection.txt");  // cannot be created as a file
    const RunResult r = RunProgram(s, {"--select", "example.ctl"});
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("\n \a ERROR-->Writing output file example_selection.txt failed.\n (code 30)(simulation)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(s.work() / "example.out"), ReadFile(ref.work() / "example.out"));
    // The other selection file is written all the same.
    EXPECT_EQ(ReadFile(s.work() / "example_selection.csv"), ReadFile(ref.work() / "example_selection.csv"));
}

}  // namespace
}  // namespace moldanix::e2e
