// The small-sample methods through the whole program: the bundled example
// with all four against values worked out from their definitions, forms of
// different lengths, the bootstrap standard error of mean equating against
// its closed form, the refusals of the Methods line, and every other output
// as it is without the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/OutputFixtures.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;
using outputs_test::CsvTable;
using outputs_test::Elements;
using outputs_test::Num;
using outputs_test::ParseCsv;

const std::string kAllMethods = "Methods identity mean circle-arc circle-arc-symmetric\n";
const std::string kSection = "\n\nRaw-to-Raw and Raw-to-Scale Conversions for Small-Sample Methods.\n";

void CopyExample(const Scratch& s, const std::string& extra_line = "") {
    const fs::path ex = SourceDir() / "examples" / "random_groups";
    for (const char* f : {"example.dat", "template_pre.sas", "template_pre_eq.sas", "template_post.sas"}) {
        s.Write(f, ReadFile(ex / f));
    }
    s.Write("example.ctl", ReadFile(ex / "example.ctl") + extra_line);
}

// One form read from a data file's column (up to its first "*"): its
// frequencies, mean, variance (divided by the total) and total.
struct Form {
    std::vector<double> freq;
    double mean = 0.0, var = 0.0, n = 0.0;
    int top() const { return static_cast<int>(freq.size()) - 1; }
};
Form ReadForm(const fs::path& data, int column) {
    Form f;
    std::istringstream in(ReadFile(data));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> v;
        for (std::string w; fields >> w;) v.push_back(w);
        if (v.size() < 3 || v[static_cast<std::size_t>(column)] == "*") break;
        f.freq.push_back(std::strtod(v[static_cast<std::size_t>(column)].c_str(), nullptr));
    }
    for (double c : f.freq) f.n += c;
    for (std::size_t i = 0; i < f.freq.size(); ++i) f.mean += static_cast<double>(i) * f.freq[i] / f.n;
    for (std::size_t i = 0; i < f.freq.size(); ++i) {
        f.var += (static_cast<double>(i) - f.mean) * (static_cast<double>(i) - f.mean) * f.freq[i] / f.n;
    }
    return f;
}

// Form Y's raw-to-scale table (the data file's third column).
std::vector<double> ReadScaleTable(const fs::path& data, std::size_t points) {
    std::vector<double> s;
    std::istringstream in(ReadFile(data));
    std::string line;
    while (std::getline(in, line) && s.size() < points) {
        std::istringstream fields(line);
        std::string a, b, c;
        if (fields >> a >> b >> c) s.push_back(std::strtod(c.c_str(), nullptr));
    }
    return s;
}

// The centre of the circle through (0, 0), (a, b) and (k1, k2), by solving
// the two equal-distance conditions.
struct Centre {
    double x, y;
};
Centre CircleCentre(double a, double b, double k1, double k2) {
    // 2 a h + 2 b k = a^2 + b^2 and 2 k1 h + 2 k2 k = k1^2 + k2^2.
    const double det = 4.0 * (a * k2 - b * k1);
    const double r1 = a * a + b * b, r2 = k1 * k1 + k2 * k2;
    return {(r1 * 2.0 * k2 - r2 * 2.0 * b) / det, (2.0 * a * r2 - 2.0 * k1 * r1) / det};
}

// The rows of `t` whose `column` is `value`.
std::vector<std::size_t> RowsOf(const CsvTable& t, const std::string& column, const std::string& value) {
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (t.Get(r, column) == value) rows.push_back(r);
    }
    return rows;
}

// The whitespace-separated numbers of the report line that starts with the
// Form X score `x` in the table after `title`.
std::vector<double> ReportRow(const std::string& report, const std::string& title, int x) {
    const std::vector<std::string> lines = outputs_test::Lines(report);
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != title) ++at;
    for (std::size_t k = at + 2; k < lines.size() && !lines[k].empty(); ++k) {
        std::istringstream in(lines[k]);
        std::vector<double> v;
        for (std::string w; in >> w;) v.push_back(std::strtod(w.c_str(), nullptr));
        if (!v.empty() && v[0] == x) return {v.begin() + 1, v.end()};
    }
    return {};
}

// Values worked out from the definitions for the bundled example.
constexpr int kScores[] = {0, 5, 10, 20, 30, 35, 40};
constexpr double kMean[] = {3.590230, 8.590230, 13.590230, 23.590230, 33.590230, 38.590230, 43.590230};
constexpr double kArc[] = {0.000000, 6.608346, 12.729056, 23.609819, 32.729056, 36.608346, 40.000000};
constexpr double kSymmetric[] = {0.000000, 6.815374, 12.942264, 23.562759, 32.464603, 36.386857, 40.000000};

TEST(SmallSampleRun, BundledExampleGivesEveryMethodAndLeavesTheOtherOutputsAsTheyWere) {
    Scratch with, without;
    CopyExample(with, kAllMethods);
    CopyExample(without);
    const std::vector<std::string> args = {"--csv", "--svg", "--html", "example.ctl"};
    const RunResult r = RunProgram(with, args);
    const RunResult plain = RunProgram(without, args);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    ASSERT_EQ(plain.exit_status, 0) << plain.out << plain.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, plain.out);

    // The report: the plain report, then the section.
    const std::string report = ReadFile(with.work() / "example.out");
    const std::string plain_report = ReadFile(without.work() / "example.out");
    ASSERT_EQ(report.rfind(plain_report, 0), 0u);
    ASSERT_EQ(report.find(kSection), plain_report.size());
    EXPECT_NE(report.find("Means: Form X 18.50302, Form Y 22.09325; end points (0, 0) and (40, 40)"),
              std::string::npos);
    // Printed with five decimals: within half a unit of the fifth.
    for (std::size_t k = 0; k < std::size(kScores); ++k) {
        const std::vector<double> row =
            ReportRow(report, "Raw-to-Raw Score Conversion for Small-Sample Methods.", kScores[k]);
        ASSERT_EQ(row.size(), 4u) << kScores[k];
        EXPECT_EQ(row[0], kScores[k]);
        EXPECT_NEAR(row[1], kMean[k], 5e-6 + 1e-6) << kScores[k];
        EXPECT_NEAR(row[2], kArc[k], 5e-6 + 1e-6) << kScores[k];
        EXPECT_NEAR(row[3], kSymmetric[k], 5e-6 + 1e-6) << kScores[k];
    }
    // Mean equating keeps Form Y's mean: its raw mean is marked.
    EXPECT_NE(report.find("\nMean:       22.0933*"), std::string::npos);

    // The conversions: the plain rows, then four methods by 41 scores.
    const std::string conv = ReadFile(with.work() / "example_conversions.csv");
    const std::string plain_conv = ReadFile(without.work() / "example_conversions.csv");
    ASSERT_EQ(conv.rfind(plain_conv, 0), 0u);
    const CsvTable small = ParseCsv(conv.substr(0, conv.find('\n') + 1) + conv.substr(plain_conv.size()));
    ASSERT_TRUE(small.well_formed);
    ASSERT_EQ(small.rows.size(), 4u * 41u);
    EXPECT_EQ(RowsOf(small, "phase", "small_sample").size(), small.rows.size());
    const std::vector<std::string> methods = {"identity", "mean", "circle_arc", "circle_arc_symmetric"};
    const std::vector<double> table = ReadScaleTable(with.work() / "example.dat", 41);
    for (std::size_t m = 0; m < 4; ++m) {
        const std::vector<std::size_t> rows = RowsOf(small, "method", methods[m]);
        ASSERT_EQ(rows.size(), 41u) << methods[m];
        EXPECT_EQ(rows.front(), 41u * m);
        for (std::size_t i = 0; i < 41; ++i) {
            EXPECT_EQ(Num(small.Get(rows[i], "x_score")), static_cast<double>(i));
            EXPECT_EQ(small.Get(rows[i], "parameter"), "");
            EXPECT_EQ(small.Get(rows[i], "se"), "");
        }
    }
    for (std::size_t k = 0; k < std::size(kScores); ++k) {
        const auto i = static_cast<std::size_t>(kScores[k]);
        EXPECT_NEAR(Num(small.Get(41 + i, "raw_equivalent")), kMean[k], 5e-7 + 1e-9) << i;
        EXPECT_NEAR(Num(small.Get(82 + i, "raw_equivalent")), kArc[k], 5e-7 + 1e-9) << i;
        EXPECT_NEAR(Num(small.Get(123 + i, "raw_equivalent")), kSymmetric[k], 5e-7 + 1e-9) << i;
    }
    // Identity: the Form Y table itself. Mean equating beyond Form Y's top
    // score (x = 37..40 give 40.59..43.59): the table's last segment
    // extended, the rounded score held to the scale's maximum, 36.
    for (std::size_t i = 0; i < 41; ++i) {
        EXPECT_EQ(Num(small.Get(i, "raw_equivalent")), static_cast<double>(i));
        EXPECT_NEAR(Num(small.Get(i, "scale_unrounded")), table[i], 1e-12) << i;
    }
    for (std::size_t i = 37; i <= 40; ++i) {
        const double e = Num(small.Get(41 + i, "raw_equivalent"));
        ASSERT_GT(e, 40.0);
        EXPECT_NEAR(Num(small.Get(41 + i, "scale_unrounded")), table[40] + (e - 40.0) * (table[40] - table[39]), 1e-9);
        EXPECT_EQ(Num(small.Get(41 + i, "scale_rounded")), 36.0);
    }

    // The arcs, against their centres worked out from the means.
    const Form x = ReadForm(with.work() / "example.dat", 0);
    const Form y = ReadForm(with.work() / "example.dat", 1);
    const CsvTable arcs = ParseCsv(ReadFile(with.work() / "example_small_sample.csv"));
    ASSERT_TRUE(arcs.well_formed);
    ASSERT_EQ(arcs.header, (std::vector<std::string>{"method", "centre_x", "centre_y", "radius"}));
    ASSERT_EQ(arcs.rows.size(), 2u);
    const Centre simple = CircleCentre(x.mean, y.mean - x.mean, 40.0, 0.0);
    const Centre sym = CircleCentre(x.mean, y.mean, 40.0, 40.0);
    EXPECT_EQ(arcs.Get(0, "method"), "circle_arc");
    EXPECT_NEAR(Num(arcs.Get(0, "centre_x")), 20.0, 1e-9);
    EXPECT_NEAR(Num(arcs.Get(0, "centre_y")), simple.y, 1e-9);
    EXPECT_NEAR(Num(arcs.Get(0, "radius")), std::hypot(simple.x, simple.y), 1e-9);
    EXPECT_EQ(arcs.Get(1, "method"), "circle_arc_symmetric");
    EXPECT_NEAR(Num(arcs.Get(1, "centre_x")), sym.x, 1e-8);
    EXPECT_NEAR(Num(arcs.Get(1, "centre_y")), sym.y, 1e-8);
    EXPECT_NEAR(Num(arcs.Get(1, "radius")), std::hypot(sym.x, sym.y), 1e-8);

    // The plot: the unsmoothed line and the four methods over the band
    // (drawn last to first, so that the first lies on top).
    const std::string svg = ReadFile(with.work() / "example_small_sample.svg");
    const std::vector<std::string> series = Elements(svg, "<path class=\"series\"");
    ASSERT_EQ(series.size(), 5u);
    EXPECT_EQ(Elements(svg, "<path class=\"se-band\"").size(), 1u);
    EXPECT_EQ(outputs_test::Attr(series[4], "data-method"), "unsmoothed");
    for (std::size_t m = 0; m < 4; ++m) EXPECT_EQ(outputs_test::Attr(series[3 - m], "data-method"), methods[m]);
    if (outputs_test::HaveXmllint()) {
        EXPECT_TRUE(outputs_test::XmlWellFormed(with.work() / "example_small_sample.svg"));
    }
    const std::string html = ReadFile(with.work() / "example.html");
    EXPECT_NE(html.find("<section id=\"small-sample\""), std::string::npos);
    EXPECT_NE(html.find("<table id=\"small-raw\""), std::string::npos);
    EXPECT_NE(html.find("<table id=\"small-raw-moments\""), std::string::npos);

    // Every other file byte for byte as without the line; none of the new
    // files without it.
    for (const char* name : {"graph_post.sas", "graph_pre_eq.sas", "graph_pre_x.sas", "graph_pre_y.sas",
                             "example_distributions.csv", "example_fit.csv", "example_post.svg",
                             "example_pre_eq.svg", "example_pre_x.svg", "example_pre_y.svg"}) {
        EXPECT_EQ(ReadFile(with.work() / name), ReadFile(without.work() / name)) << name;
    }
    EXPECT_FALSE(fs::exists(without.work() / "example_small_sample.csv"));
    EXPECT_FALSE(fs::exists(without.work() / "example_small_sample.svg"));
    EXPECT_EQ(plain_report.find("Small-Sample"), std::string::npos);
    EXPECT_EQ(ReadFile(without.work() / "example.html").find("small-sample"), std::string::npos);
}

// Form X of 6 score points, Form Y of 8: the end points are (0, 0) and
// (5, 7), and the conversion table ends at Form X's last score.
TEST(SmallSampleRun, FormsOfDifferentLengths) {
    Scratch s;
    const fs::path dir = CasesDir() / "unequal_points";
    s.Write("unequal.dat", ReadFile(dir / "unequal.dat"));
    s.Write("unequal.ctl", ReadFile(dir / "unequal.ctl") + kAllMethods);
    WriteTemplates(s);
    const RunResult r = RunProgram(s, {"--csv", "unequal.ctl"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The report up to the section is the kept expected report.
    const std::string report = ReadFile(s.work() / "unequal.out");
    const std::string expected = ReadFile(dir / "expected" / "unequal.out");
    ASSERT_EQ(report.rfind(expected, 0), 0u);
    EXPECT_EQ(report.find(kSection), expected.size());
    EXPECT_NE(report.find("end points (0, 0) and (5, 7)"), std::string::npos);

    const Form x = ReadForm(s.work() / "unequal.dat", 0);
    const Form y = ReadForm(s.work() / "unequal.dat", 1);
    ASSERT_EQ(x.top(), 5);
    ASSERT_EQ(y.top(), 7);
    const CsvTable conv = ParseCsv(ReadFile(s.work() / "unequal_conversions.csv"));
    const CsvTable arcs = ParseCsv(ReadFile(s.work() / "unequal_small_sample.csv"));
    ASSERT_TRUE(conv.well_formed);
    ASSERT_EQ(arcs.rows.size(), 2u);
    const std::vector<std::size_t> rows = RowsOf(conv, "phase", "small_sample");
    ASSERT_EQ(rows.size(), 4u * 6u);
    const double cx[2] = {Num(arcs.Get(0, "centre_x")), Num(arcs.Get(1, "centre_x"))};
    const double cy[2] = {Num(arcs.Get(0, "centre_y")), Num(arcs.Get(1, "centre_y"))};
    const double radius[2] = {Num(arcs.Get(0, "radius")), Num(arcs.Get(1, "radius"))};
    const Centre sym = CircleCentre(x.mean, y.mean, 5.0, 7.0);
    EXPECT_NEAR(cx[1], sym.x, 1e-10);
    EXPECT_NEAR(cy[1], sym.y, 1e-10);
    for (std::size_t i = 0; i < 6; ++i) {
        const double xs = static_cast<double>(i);
        EXPECT_EQ(Num(conv.Get(rows[i], "raw_equivalent")), xs);
        EXPECT_NEAR(Num(conv.Get(rows[6 + i], "raw_equivalent")), xs - x.mean + y.mean, 1e-12) << i;
        // Both circle-arcs lie on their circles: the simplified one in the
        // plane of x and e - l, l(x) = 7x/5.
        const double e1 = Num(conv.Get(rows[12 + i], "raw_equivalent"));
        const double e2 = Num(conv.Get(rows[18 + i], "raw_equivalent"));
        EXPECT_NEAR(std::hypot(xs - cx[0], e1 - 7.0 * xs / 5.0 - cy[0]), radius[0], 1e-9) << i;
        EXPECT_NEAR(std::hypot(xs - cx[1], e2 - cy[1]), radius[1], 1e-9) << i;
    }
    for (std::size_t m : {2u, 3u}) {
        EXPECT_NEAR(Num(conv.Get(rows[6 * m], "raw_equivalent")), 0.0, 1e-12);
        EXPECT_NEAR(Num(conv.Get(rows[6 * m + 5], "raw_equivalent")), 7.0, 1e-12);
    }
}

// Mean equating shifts every score by mu_Y - mu_X, so its bootstrap standard
// error is that of the difference of two independent means,
// sqrt(var_X / N_X + var_Y / N_Y) with the observed variances (the
// resampled populations) at every score. Over R replications a standard
// deviation's relative standard error is about 1 / sqrt(2 (R - 1)), 0.5
// percent for R = 20000: 2.5 percent is five of them.
TEST(SmallSampleRun, BootstrapStandardErrorOfMeanEquatingIsItsClosedForm) {
    Scratch s;
    CopyExample(s, "Methods mean identity circle-arc\n");
    const RunResult r = RunProgram(s, {"--bootstrap", "20000", "--seed", "7", "--threads", "4", "--no-sas",
                                       "example.ctl"},
                                   "", 300.0);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const Form x = ReadForm(s.work() / "example.dat", 0);
    const Form y = ReadForm(s.work() / "example.dat", 1);
    const double closed = std::sqrt(x.var / x.n + y.var / y.n);
    const CsvTable boot = ParseCsv(ReadFile(s.work() / "example_bootstrap.csv"));
    ASSERT_TRUE(boot.well_formed);
    const std::vector<std::size_t> rows = RowsOf(boot, "phase", "small_sample");
    ASSERT_EQ(rows.size(), 3u * 41u);
    double lo = 1e300, hi = -1e300;
    for (std::size_t i = 0; i < 41; ++i) {
        EXPECT_EQ(boot.Get(rows[i], "method"), "identity");
        EXPECT_EQ(Num(boot.Get(rows[i], "se_raw")), 0.0);
        EXPECT_EQ(boot.Get(rows[41 + i], "method"), "mean");
        const double se = Num(boot.Get(rows[41 + i], "se_raw"));
        lo = std::min(lo, se);
        hi = std::max(hi, se);
    }
    EXPECT_NEAR(lo, closed, 0.025 * closed);
    EXPECT_LE(hi - lo, 1e-12 * closed);  // the same shift at every score
    // The circle-arc passes through both end points in every replication.
    EXPECT_EQ(Num(boot.Get(rows[82], "se_raw")), 0.0);
    EXPECT_EQ(Num(boot.Get(rows[122], "se_raw")), 0.0);
    const std::string text = ReadFile(s.work() / "example_bootstrap.txt");
    EXPECT_NE(text.find("Bootstrap SE of Raw-to-Raw Score Conversion for Small-Sample Methods.\n   X Score"
                        "  Identity      Mean CircleArc"),
              std::string::npos);
}

// A name that is no method, and a common-item method in a random-groups run:
// code 42 with the line and the accepted names, and nothing written.
TEST(SmallSampleRun, MethodsTheRunDoesNotTakeAreRefusedBeforeAnyFile) {
    const struct {
        std::string line, err;
    } cases[] = {
        {"Methods mean circle",
         Err("example.ctl:10",
             "value 2 of the Methods line, \"circle\", is not a method: a random-groups run accepts identity mean "
             "circle-arc circle-arc-symmetric; a common-item run accepts tucker levine-observed levine-true "
             "braun-holland chained-linear frequency-estimation chained-equipercentile")},
        {"Methods circle-arc tucker",
         Err("example.ctl:10",
             "the method \"tucker\" is a method of a common-item (Xgroup) run, not of a random-groups run: a "
             "random-groups run accepts the methods identity mean circle-arc circle-arc-symmetric")},
    };
    for (const auto& c : cases) {
        Scratch s;
        CopyExample(s, c.line + "\n");
        const auto before = Contents(s.work());
        const RunResult r = RunProgram(s, {"--csv", "--svg", "example.ctl"});
        ExpectRun(r, 1, c.err, "\n\a\a ERROR-->Unknown method in the Methods line.\n (code 42)(control)\n");
        ExpectUnchanged(before, s.work());
        EXPECT_EQ(Contents(s.work()).size(), before.size()) << c.line;
    }
}

}  // namespace
}  // namespace moldanix::e2e
