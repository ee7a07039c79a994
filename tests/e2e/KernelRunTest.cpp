// Kernel equating through the whole program: the bundled example with every
// file, the published 20-item example of kernel equating, forms of different lengths, the bootstrap against the analytic
// standard errors, a failed kernel file, the same-file refusal, and runs
// without the option left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "equating/kernel/Kernel.h"
#include "support/OutputFixtures.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;
using outputs_test::CsvTable;
using outputs_test::Elements;
using outputs_test::Num;
using outputs_test::ParseCsv;

const char* const kTemplates[] = {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"};

void CopyTemplates(const Scratch& s) {
    for (const char* t : kTemplates) s.Write(t, ReadFile(SourceDir() / "templates" / t));
}

// The rows of one presmoothing (kernel.csv, or the kernel phase of a
// bootstrap or conversions table), in file order.
std::vector<std::size_t> RowsOf(const CsvTable& t, const std::string& column, const std::string& value) {
    std::vector<std::size_t> rows;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (t.Get(r, column) == value) rows.push_back(r);
    }
    return rows;
}

// Observed proportions and the rounded total of counts, as the data file
// gives them.
struct Form {
    std::vector<double> prob;
    double n = 0.0;
};
Form FromCounts(const std::vector<double>& counts) {
    Form f;
    for (double c : counts) f.n += c;
    for (double c : counts) f.prob.push_back(c / f.n);
    f.n = std::floor(f.n + 0.5);
    return f;
}

// A data file's first two columns, each up to its first "*".
void ReadCounts(const fs::path& data, std::vector<double>* x, std::vector<double>* y) {
    std::istringstream in(ReadFile(data));
    std::string line;
    bool x_done = false, y_done = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string a, b;
        if (!(fields >> a >> b)) continue;
        x_done = x_done || a == "*";
        y_done = y_done || b == "*";
        if (!x_done) x->push_back(std::strtod(a.c_str(), nullptr));
        if (!y_done) y->push_back(std::strtod(b.c_str(), nullptr));
    }
}

// The unsmoothed rows of kernel.csv are KernelEquate's own numbers on the
// data file's proportions and rounded sample sizes.
void ExpectUnsmoothedRowsAreTheMethods(const fs::path& data, const CsvTable& csv, KernelMethod kernel) {
    std::vector<double> cx, cy;
    ReadCounts(data, &cx, &cy);
    const Form x = FromCounts(cx), y = FromCounts(cy);
    KernelResult direct;
    ASSERT_EQ(KernelEquate({x.prob, x.n, 0}, {y.prob, y.n, 0}, {kernel, 0.0}, direct), KernelStatus::kOk);
    const std::vector<std::size_t> rows = RowsOf(csv, "presmoothing", "none");
    ASSERT_EQ(rows.size(), cx.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Num(csv.Get(rows[i], "x_score")), static_cast<double>(i));
        EXPECT_EQ(Num(csv.Get(rows[i], "equivalent")), direct.equivalent[i]) << i;
        EXPECT_EQ(Num(csv.Get(rows[i], "see")), direct.see[i]) << i;
        EXPECT_EQ(Num(csv.Get(rows[i], "linear_equivalent")), direct.linear_equivalent[i]) << i;
        EXPECT_EQ(Num(csv.Get(rows[i], "see_linear")), direct.see_linear[i]) << i;
        EXPECT_EQ(Num(csv.Get(rows[i], "seed")), direct.seed[i]) << i;
    }
}

// The bundled example: a folder with its control file, data and templates.
void CopyExample(const Scratch& s) {
    const fs::path ex = SourceDir() / "examples" / "random_groups";
    for (const char* f : {"example.ctl", "example.dat", "template_pre.sas", "template_pre_eq.sas",
                          "template_post.sas"}) {
        s.Write(f, ReadFile(ex / f));
    }
}

TEST(KernelEndToEnd, BundledExampleGivesEveryKernelFileAndLeavesTheOtherOutputsAsTheyWere) {
    Scratch with, without;
    CopyExample(with);
    CopyExample(without);
    const RunResult r = RunProgram(with, {"--kernel", "gaussian", "--csv", "--svg", "example.ctl"});
    const RunResult plain = RunProgram(without, {"--csv", "--svg", "example.ctl"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    ASSERT_EQ(plain.exit_status, 0) << plain.out << plain.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, plain.out);

    // Seven presmoothings (none and the six pairs) by 41 Form X scores.
    const std::vector<std::string> labels = {"none", "2,2", "3,3", "4,4", "5,5", "6,6", "6,4"};
    const CsvTable csv = ParseCsv(ReadFile(with.work() / "example_kernel.csv"));
    ASSERT_TRUE(csv.well_formed);
    ASSERT_EQ(csv.header.size(), 10u);
    ASSERT_EQ(csv.rows.size(), 7u * 41u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(RowsOf(csv, "presmoothing", labels[k]).size(), 41u) << labels[k];
        EXPECT_EQ(csv.Get(41 * k, "presmoothing"), labels[k]);
        EXPECT_EQ(csv.Get(41 * k + 40, "x_score"), "40");
    }
    EXPECT_EQ(RowsOf(csv, "kernel", "gaussian").size(), csv.rows.size());
    ExpectUnsmoothedRowsAreTheMethods(with.work() / "example.dat", csv, KernelMethod::kGaussian);

    const CsvTable summary = ParseCsv(ReadFile(with.work() / "example_kernel_summary.csv"));
    ASSERT_TRUE(summary.well_formed);
    ASSERT_EQ(summary.rows.size(), 7u);
    ASSERT_EQ(summary.header.size(), 16u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(summary.Get(k, "presmoothing"), labels[k]);
        EXPECT_GT(Num(summary.Get(k, "h_x")), 0.0);
        EXPECT_LE(Num(summary.Get(k, "h_x")), 4.0);
    }

    // The text table: a row per score with seven cells; both marks occur.
    const std::vector<std::string> lines = outputs_test::Lines(ReadFile(with.work() / "example_kernel.txt"));
    std::size_t at = 0;
    while (at < lines.size() && lines[at].rfind("   X Score", 0) != 0) ++at;
    ASSERT_LT(at + 41, lines.size());
    int marked = 0, unmarked = 0;
    for (std::size_t i = 0; i < 41; ++i) {
        const std::string& line = lines[at + 1 + i];
        ASSERT_EQ(line.size(), 10u + 7u * 31u) << line;
        for (std::size_t k = 0; k < 7; ++k) (line[10 + 31 * k + 10] == '*' ? marked : unmarked)++;
    }
    EXPECT_GT(marked, 0);
    EXPECT_GT(unmarked, 0);

    const std::string svg = ReadFile(with.work() / "example_kernel.svg");
    EXPECT_EQ(Elements(svg, "<path class=\"series\"").size(), 7u);
    EXPECT_EQ(Elements(svg, "<path class=\"se-band\"").size(), 1u);
    if (outputs_test::HaveXmllint()) {
        EXPECT_TRUE(outputs_test::XmlWellFormed(with.work() / "example_kernel.svg"));
    }

    // Everything else byte for byte as without the option; the conversions
    // table has the kernel columns after the others.
    for (const char* name : {"example.out", "graph_post.sas", "graph_pre_eq.sas", "graph_pre_x.sas",
                             "graph_pre_y.sas", "example_distributions.csv", "example_fit.csv", "example_post.svg",
                             "example_pre_eq.svg", "example_pre_x.svg", "example_pre_y.svg"}) {
        EXPECT_EQ(ReadFile(with.work() / name), ReadFile(without.work() / name)) << name;
    }
    const std::string conv = ReadFile(with.work() / "example_conversions.csv");
    const std::string plain_conv = ReadFile(without.work() / "example_conversions.csv");
    ASSERT_EQ(conv.rfind(plain_conv, 0), 0u);
    const CsvTable kconv = ParseCsv(conv.substr(0, conv.find('\n') + 1) + conv.substr(plain_conv.size()));
    ASSERT_EQ(kconv.rows.size(), csv.rows.size());
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        EXPECT_EQ(kconv.Get(row, "phase"), "kernel");
        EXPECT_EQ(kconv.Get(row, "method"), "gaussian");
        EXPECT_EQ(kconv.Get(row, "parameter"), csv.Get(row, "presmoothing"));
        EXPECT_EQ(kconv.Get(row, "raw_equivalent"), csv.Get(row, "equivalent"));
        EXPECT_EQ(kconv.Get(row, "scale_rounded"), csv.Get(row, "scale_rounded"));
        EXPECT_EQ(kconv.Get(row, "se"), "");
    }
}

// The published 20-item equivalent-groups example of kernel equating: 1453 and 1455 examinees, log-linear degrees 2 (X) and 3 (Y).
const std::vector<int> kBookX = {1, 3, 8, 25, 30, 64, 67, 95, 116, 124, 156, 147, 120, 129, 110, 86, 66, 51, 29, 15, 11};
const std::vector<int> kBookY = {0, 4, 11, 16, 18, 34, 63, 89, 87, 129, 124, 154, 125, 131, 109, 98, 89, 66, 54, 37, 17};

void WriteBook(const Scratch& s) {
    CopyTemplates(s);
    std::string data;
    for (std::size_t i = 0; i < kBookX.size(); ++i) {
        data += std::to_string(kBookX[i]) + " " + std::to_string(kBookY[i]) + " " + std::to_string(i) + "\n";
    }
    s.Write("book.dat", data);
    s.Write("book.ctl", "Input book.dat\nOutput book.out\nNew 2\nOld 3\nScale 0 20 1\n");
}

struct BookRun {
    CsvTable csv, summary;
};

BookRun RunBook(const Scratch& s, const std::vector<std::string>& args) {
    WriteBook(s);
    std::vector<std::string> all = args;
    all.push_back("book.ctl");
    const RunResult r = RunProgram(s, all);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    return {ParseCsv(ReadFile(s.work() / "book_kernel.csv")), ParseCsv(ReadFile(s.work() / "book_kernel_summary.csv"))};
}

// The published values, to half a unit in their last digit (5e-7 for six
// decimals, 5e-8 for seven, 5e-5 for four), except e(20) and PRE(2..4), whose
// published seven decimals are matched to 3e-7 only (the method's own tests
// say why).
TEST(KernelEndToEnd, PublishedTwentyItemExampleThroughTheWholeProgram) {
    Scratch s;
    const BookRun g = RunBook(s, {"--kernel", "gaussian"});
    ASSERT_EQ(g.summary.rows.size(), 2u);
    EXPECT_EQ(g.summary.Get(1, "presmoothing"), "2,3");
    EXPECT_NEAR(Num(g.summary.Get(1, "h_x")), 0.622277, 5e-7);
    EXPECT_NEAR(Num(g.summary.Get(1, "h_y")), 0.570637, 5e-7);
    const double pre[] = {0.0058473, 0.0122017, 0.0218706, 0.0396685};
    for (int p = 0; p < 4; ++p) {
        EXPECT_NEAR(Num(g.summary.Get(1, "pre_" + std::to_string(p + 1))), pre[p], p == 0 ? 5e-8 : 3e-7) << p + 1;
    }
    const std::vector<std::size_t> rows = RowsOf(g.csv, "presmoothing", "2,3");
    ASSERT_EQ(rows.size(), 21u);
    auto at = [&](std::size_t score, const char* column) { return Num(g.csv.Get(rows[score], column)); };
    EXPECT_NEAR(at(0, "equivalent"), 0.3937472, 5e-8);
    EXPECT_NEAR(at(0, "see"), 0.2200397, 5e-8);
    EXPECT_NEAR(at(0, "seed"), 0.2122723, 5e-8);
    EXPECT_NEAR(at(10, "equivalent"), 10.6934739, 5e-8);
    EXPECT_NEAR(at(10, "see"), 0.1618710, 5e-8);
    EXPECT_NEAR(at(20, "equivalent"), 20.3929818, 3e-7);
    EXPECT_NEAR(at(20, "see"), 0.0703038, 5e-8);
    // The scale is the raw score (0 to 20 by 1): the unrounded scale score
    // is the equivalent itself, within the table.
    EXPECT_NEAR(at(10, "scale_unrounded"), 10.6934739, 5e-8);
    EXPECT_EQ(at(10, "scale_rounded"), 11.0);

    // Without presmoothing.
    const std::vector<std::size_t> none = RowsOf(g.csv, "presmoothing", "none");
    ASSERT_EQ(none.size(), 21u);
    EXPECT_NEAR(Num(g.summary.Get(0, "h_x")), 0.5052, 5e-5);
    EXPECT_NEAR(Num(g.summary.Get(0, "h_y")), 0.4924, 5e-5);
    EXPECT_NEAR(Num(g.csv.Get(none[0], "equivalent")), 0.4985, 5e-5);
    EXPECT_NEAR(Num(g.csv.Get(none[0], "see")), 0.2951, 5e-5);

    // The other kernels.
    const struct {
        const char* kernel;
        double h_x, e0, see0;  // NaN: not published
    } others[] = {{"logistic", 0.5117, 0.4475, 0.2317}, {"uniform", 1.0029, 0.4392, std::nan("")}};
    for (const auto& o : others) {
        SCOPED_TRACE(o.kernel);
        Scratch t;
        const BookRun k = RunBook(t, {"--kernel", o.kernel});
        ASSERT_EQ(k.summary.rows.size(), 2u);
        EXPECT_EQ(k.summary.Get(1, "kernel"), o.kernel);
        EXPECT_NEAR(Num(k.summary.Get(1, "h_x")), o.h_x, 5e-5);
        const std::vector<std::size_t> r = RowsOf(k.csv, "presmoothing", "2,3");
        ASSERT_EQ(r.size(), 21u);
        EXPECT_NEAR(Num(k.csv.Get(r[0], "equivalent")), o.e0, 5e-5);
        if (!std::isnan(o.see0)) {
            EXPECT_NEAR(Num(k.csv.Get(r[0], "see")), o.see0, 5e-5);
        }
    }
}

// Form X with 31 score points, Form Y with 41: every file has Form X's
// scores, the equivalents rise and stay near Form Y's range.
TEST(KernelEndToEnd, FormsWithDifferentNumbersOfScorePoints) {
    Scratch s;
    CopyTemplates(s);
    std::string data;
    for (int i = 0; i < 41; ++i) {
        const double x = i < 31 ? std::round(400.0 * std::exp(-(i - 14.0) * (i - 14.0) / 60.0)) + 1.0 : -1.0;
        const double y = std::round(300.0 * std::exp(-(i - 22.0) * (i - 22.0) / 110.0)) + 1.0;
        data += (x < 0 ? std::string("*") : std::to_string(static_cast<int>(x))) + " " +
                std::to_string(static_cast<int>(y)) + " " + std::to_string(10 + i) + "\n";
    }
    s.Write("u.dat", data);
    s.Write("u.ctl", "Input u.dat\nOutput u.out\nNew 3 4\nOld 4\nScale 10 50 1\n");
    const RunResult r = RunProgram(s, {"--kernel=logistic", "--kernel-penalty=0.5", "--svg", "u.ctl"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const CsvTable csv = ParseCsv(ReadFile(s.work() / "u_kernel.csv"));
    ASSERT_TRUE(csv.well_formed);
    ASSERT_EQ(csv.rows.size(), 3u * 31u);
    for (const char* p : {"none", "3,4", "4,4"}) {
        const std::vector<std::size_t> rows = RowsOf(csv, "presmoothing", p);
        ASSERT_EQ(rows.size(), 31u) << p;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double e = Num(csv.Get(rows[i], "equivalent"));
            EXPECT_GT(e, -1.0) << p << " " << i;
            EXPECT_LT(e, 41.0) << p << " " << i;
            if (i > 0) {
                EXPECT_GT(e, Num(csv.Get(rows[i - 1], "equivalent"))) << p << " " << i;
            }
            EXPECT_GT(Num(csv.Get(rows[i], "see")), 0.0);
            // The Form Y scale is 10 + y: the scale score is 10 + e.
            EXPECT_NEAR(Num(csv.Get(rows[i], "scale_unrounded")), 10.0 + e, 1e-9);
        }
    }
    // The penalty reaches the method: the unsmoothed rows are KernelEquate's
    // with K = 0.5, which differ from K = 0 here.
    std::vector<double> cx, cy;
    ReadCounts(s.work() / "u.dat", &cx, &cy);
    ASSERT_EQ(cx.size(), 31u);
    ASSERT_EQ(cy.size(), 41u);
    const Form x = FromCounts(cx), y = FromCounts(cy);
    KernelResult k05, k0;
    ASSERT_EQ(KernelEquate({x.prob, x.n, 0}, {y.prob, y.n, 0}, {KernelMethod::kLogistic, 0.5}, k05), KernelStatus::kOk);
    ASSERT_EQ(KernelEquate({x.prob, x.n, 0}, {y.prob, y.n, 0}, {KernelMethod::kLogistic, 0.0}, k0), KernelStatus::kOk);
    const CsvTable summary = ParseCsv(ReadFile(s.work() / "u_kernel_summary.csv"));
    EXPECT_EQ(Num(summary.Get(0, "h_x")), k05.h_x);
    EXPECT_EQ(Num(summary.Get(0, "h_y")), k05.h_y);
    const std::vector<std::size_t> none = RowsOf(csv, "presmoothing", "none");
    for (std::size_t i = 0; i < 31; ++i) EXPECT_EQ(Num(csv.Get(none[i], "equivalent")), k05.equivalent[i]);
    EXPECT_TRUE(k05.h_x != k0.h_x || k05.h_y != k0.h_y) << "the penalty changes nothing on this data";
    EXPECT_EQ(Elements(ReadFile(s.work() / "u_kernel.svg"), "<path class=\"series\"").size(), 3u);
}

// 2000 replications of the 20-item example: the bootstrap SE of each kernel
// equivalent (bandwidths chosen anew in every replication) against the
// analytic SEE (bandwidths held fixed). With 2000 replications a bootstrap
// SE has a sampling error of about 1.6 percent; the delta method and the
// resampling from the observed (not the fitted) distributions add a few
// percent more at the ends. Allowed: 12 percent at each score, 5 percent on
// average. Excluded: the unsmoothed equivalent of Form X score 0, where one
// examinee of Form X and none of Form Y make the delta method's normal
// approximation fail (the bootstrap SE there is about 45 percent larger).
TEST(KernelEndToEnd, BootstrapStandardErrorsAgreeWithTheAnalyticOnes) {
    Scratch s;
    const BookRun k = RunBook(s, {"--kernel", "gaussian", "--bootstrap", "2000", "--seed", "1", "--threads", "4"});
    const CsvTable boot = ParseCsv(ReadFile(s.work() / "book_bootstrap.csv"));
    ASSERT_TRUE(boot.well_formed);
    for (const char* p : {"none", "2,3"}) {
        SCOPED_TRACE(p);
        std::vector<std::size_t> b;
        for (std::size_t r : RowsOf(boot, "phase", "kernel")) {
            if (boot.Get(r, "parameter") == p) b.push_back(r);
        }
        const std::vector<std::size_t> a = RowsOf(k.csv, "presmoothing", p);
        ASSERT_EQ(b.size(), 21u);
        ASSERT_EQ(a.size(), 21u);
        double sum = 0.0;
        int n = 0;
        for (std::size_t i = std::string(p) == "none" ? 1 : 0; i < 21; ++i) {
            EXPECT_EQ(boot.Get(b[i], "method"), "gaussian");
            EXPECT_EQ(boot.Get(b[i], "estimate"), k.csv.Get(a[i], "equivalent"));
            const double rel = Num(boot.Get(b[i], "se_raw")) / Num(k.csv.Get(a[i], "see")) - 1.0;
            EXPECT_LT(std::fabs(rel), 0.12) << "score " << i;
            sum += std::fabs(rel);
            ++n;
        }
        EXPECT_LT(sum / n, 0.05);
    }
    const std::string txt = ReadFile(s.work() / "book_bootstrap.txt");
    EXPECT_NE(txt.find("\n\nBootstrap SE of Raw-to-Raw Score Conversion for Kernel Equating.\n   X Score    Kernel   "
                       "K=(2,3)\n"),
              std::string::npos);
}

// A kernel file that cannot be written: the report and the other kernel
// files are complete, and the run ends with code 30 naming the file.
// Two 50-item cases that once gave an equivalent of 3e11 with an infinite
// SEE (the lowest scores empty in both forms) and no kernel numbers at all
// (the ten top scores of Form X empty): with every kernel the run is clean
// and every number of the kernel files finite and the method's.
TEST(KernelEndToEnd, EmptyScorePointsAtTheEndsGiveFiniteKernelNumbers) {
    struct Case {
        const char* name;
        std::vector<int> x, y;
    };
    const Case cases[] = {
        {"lowest scores empty",
         {0,  0,  0,  0,  0,  1,  1,  1,  2,  3,  4,  6,  8,  10, 13, 16, 19, 22, 26, 30, 35, 39, 43, 48, 52, 56,
          59, 63, 65, 67, 69, 69, 69, 68, 67, 64, 61, 57, 52, 47, 42, 36, 30, 25, 19, 14, 10, 6,  3,  2,  0},
         {0,  0,  0,  0,  0,  1,  1,  2,  3,  5,  6,  8,  10, 13, 16, 19, 22, 26, 30, 33, 37, 41, 45, 49, 52, 55,
          57, 60, 61, 62, 63, 62, 61, 60, 58, 55, 51, 47, 43, 38, 34, 29, 24, 19, 15, 11, 7,  5,  3,  1,  0}},
        {"top scores of Form X empty",
         {0,  2,  3,  6,  10, 14, 19, 25, 30, 36, 42, 47, 52, 57, 61, 64, 67, 68, 69, 69, 69, 67, 65, 63, 59, 56,
          52, 48, 43, 39, 35, 30, 26, 22, 19, 16, 13, 10, 8,  6,  4,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},
         {0,  0,  0,  1,  1,  2,  2,  4,  5,  7,  9,  11, 14, 17, 20, 24, 27, 31, 35, 39, 42, 46, 49, 52, 55, 57,
          59, 60, 60, 60, 60, 59, 57, 55, 52, 49, 45, 41, 37, 33, 28, 24, 20, 16, 12, 9,  6,  4,  2,  1,  0}},
    };
    for (const Case& c : cases) {
        std::string data;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            data += std::to_string(c.x[i]) + " " + std::to_string(c.y[i]) + " " + std::to_string(1 + i * 35 / 50) + "\n";
        }
        for (const char* kernel : {"gaussian", "logistic", "uniform"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + kernel);
            Scratch s;
            CopyTemplates(s);
            s.Write("t.dat", data);
            s.Write("t.ctl", "Input t.dat\nOutput t.out\nScale 1 36 1\n");
            const RunResult r = RunProgram(s, {"--kernel", kernel, "t.ctl"});
            ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            const CsvTable csv = ParseCsv(ReadFile(s.work() / "t_kernel.csv"));
            ASSERT_TRUE(csv.well_formed);
            ASSERT_EQ(csv.rows.size(), 51u);
            for (std::size_t i = 0; i < csv.rows.size(); ++i) {
                for (const char* col : {"equivalent", "see", "linear_equivalent", "see_linear", "seed"}) {
                    const double v = Num(csv.Get(i, col));
                    EXPECT_TRUE(std::isfinite(v)) << col << " at " << i << ": " << csv.Get(i, col);
                }
                if (i > 0) {
                    EXPECT_GE(Num(csv.Get(i, "equivalent")), Num(csv.Get(i - 1, "equivalent"))) << i;
                }
            }
            const CsvTable summary = ParseCsv(ReadFile(s.work() / "t_kernel_summary.csv"));
            for (int p = 1; p <= 10; ++p)
                EXPECT_TRUE(std::isfinite(Num(summary.Get(0, "pre_" + std::to_string(p))))) << p;
            const KernelMethod type = std::string(kernel) == "gaussian"   ? KernelMethod::kGaussian
                                    : std::string(kernel) == "logistic" ? KernelMethod::kLogistic
                                                                        : KernelMethod::kUniform;
            ExpectUnsmoothedRowsAreTheMethods(s.work() / "t.dat", csv, type);
        }
    }
}

TEST(KernelEndToEnd, AFailedKernelFileIsCode30) {
    Scratch s;
    WriteBook(s);
    fs::create_directory(s.work() / "book_kernel.txt");  // nothing can be renamed onto it
    const RunResult r = RunProgram(s, {"--kernel", "gaussian", "book.ctl"});
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "\n\nThe control file you entered is: book.ctl\n"
                     "\n \a ERROR-->Writing output file book_kernel.txt failed.\n (code 30)(simulation)\n");
    EXPECT_TRUE(fs::is_directory(s.work() / "book_kernel.txt"));
    EXPECT_EQ(ParseCsv(ReadFile(s.work() / "book_kernel.csv")).rows.size(), 42u);
    EXPECT_EQ(ParseCsv(ReadFile(s.work() / "book_kernel_summary.csv")).rows.size(), 2u);
    EXPECT_NE(ReadFile(s.work() / "book.out").find("Raw-to-Raw Score Conversion for Postsmoothing."),
              std::string::npos);
}

// A kernel file that is an input or another output is refused before
// anything is read or written.
TEST(KernelEndToEnd, AKernelFileThatIsAnInputIsRefusedWithCode31) {
    const struct {
        std::string data, output;
        std::vector<std::string> args;
        std::string clash;
    } cases[] = {
        {"r_kernel.csv", "r.out", {"--kernel", "uniform"}, "r_kernel.csv"},
        {"k_kernel.svg", "k.out", {"--kernel", "gaussian", "--svg"}, "k_kernel.svg"},
        {"x_kernel_summary.csv", "x.out", {"--kernel", "logistic"}, "x_kernel_summary.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clash);
        Scratch s;
        CopyTemplates(s);
        s.Write(c.data, kData);
        s.Write("c.ctl", "Input " + c.data + "\nOutput " + c.output + "\nPost 0.25\nNew 2\nOld 2\n");
        std::map<std::string, std::string> before;
        for (const auto& e : fs::directory_iterator(s.work())) before[e.path().filename()] = ReadFile(e.path());
        std::vector<std::string> args = c.args;
        args.push_back("c.ctl");
        const RunResult r = RunProgram(s, args);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_NE(r.out.find("is the same file as " + c.clash + ".\n (code 31)(simulation)\n"), std::string::npos)
            << r.out;
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(s.work())) after[e.path().filename()] = ReadFile(e.path());
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace moldanix::e2e
