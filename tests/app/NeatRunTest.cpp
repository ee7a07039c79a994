// The common-item run through the program entry: the bundled example's
// report at the worked values, the refusals of its control lines, and the
// bootstrap standard errors against the spread over independent samples.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bootstrap/Multinomial.h"
#include "bootstrap/NeatBootstrap.h"
#include "run/NeatRun.h"
#include "support/NeatExample.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace moldanix {
namespace {

namespace fs = std::filesystem;
using testing::CallProgramMain;
using testing::ScopedChdir;
using testing::TempDir;

// Runs the common-item program in a temporary folder and compares what it writes and prints with
// fixed numbers and words. The example's control file and tables are copied in and the working
// directory is moved there, so the short names on the command line and in the control lines
// resolve to the copies. Reports are read back whole as bytes, and their tables are found by title
// and checked at five raw scores. The last test goes round the program entry: it fills a run
// record by hand and calls the compute and bootstrap functions directly on sampled tables.
std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The folder with the example's control file and tables.
void CopyExample(const TempDir& dir) {
    // Copies rather than uses the files in place, because the refusal test overwrites the control
    // file and appends to a table.
    for (const char* name : {"neat.ctl", "new_group.dat", "old_group.dat"}) {
        fs::copy_file(fs::path(MOLDANIX_SOURCE_DIR) / "examples/neat" / name, dir.path() / name);
    }
}

// The rows of the report's table whose title begins with `title`: score ->
// the row's numbers.
std::vector<std::vector<double>> TableRows(const std::string& report, const std::string& title, int rows) {
    std::vector<std::vector<double>> out;
    const std::size_t at = report.find(title);
    // A function that returns a value cannot use ASSERT, so a missing title is recorded here and
    // the next line returns no rows, which the caller's row count then stops on.
    EXPECT_NE(at, std::string::npos) << title;
    if (at == std::string::npos) return out;
    std::istringstream in(report.substr(at));
    std::string line;
    std::getline(in, line);  // title
    std::getline(in, line);  // heads
    // Stops early when the report ends, so the result can hold fewer than `rows` entries; callers
    // must check its size before indexing.
    for (int r = 0; r < rows && std::getline(in, line); ++r) {
        // Fields are split on white space. A lone "." becomes NAN and keeps its place, so later
        // columns do not shift; a word that is no number makes std::stod throw.
        std::istringstream fields(line);
        std::vector<double> v;
        std::string f;
        while (fields >> f) v.push_back(f == "." ? NAN : std::stod(f));
        out.push_back(v);
    }
    return out;
}

// One column's expected equivalents. Index 0 of a report row is the raw score itself, so the
// methods start at column 1; the five values belong to raw scores 5, 10, 15, 20 and 25.
struct Expected {
    std::size_t column;  // 1: Tucker ... 7: chained equipercentile
    std::vector<double> at_5_to_25;
};

// The expected values carry six decimals and the report five, so rounding alone can part them by
// 0.000005 + 0.0000005 = 0.0000055, just inside the tolerance of 0.000006.
void ExpectTable(const std::string& report, const std::string& title, const std::vector<Expected>& cases) {
    // Raw scores 0 to 30 make 31 rows, one per score from 0 up, which lets the loop below use the
    // score as the row index.
    const std::vector<std::vector<double>> rows = TableRows(report, title, 31);
    ASSERT_EQ(rows.size(), 31u) << title;
    for (const Expected& e : cases) {
        for (std::size_t k = 0; k < 5; ++k) {
            const std::size_t x = 5 + 5 * k;
            // Guards the index on the next check. A failed ASSERT leaves this function only; the
            // calling test goes on to its next check.
            ASSERT_GT(rows[x].size(), e.column);
            // The report prints five decimals.
            EXPECT_NEAR(rows[x][e.column], e.at_5_to_25[k], 6e-6) << title << " column " << e.column << " x=" << x;
        }
    }
}

// Makes two runs in one folder. The first checks just the default weight's text, the second the
// numbers at weight 1.
TEST(NeatRun, TheExampleReportsTheWorkedValues) {
    TempDir dir;
    CopyExample(dir);
    ScopedChdir cd(dir.path());
    // As the README runs it: the default weight.
    const auto plain = CallProgramMain({"neat.ctl"});
    ASSERT_EQ(plain.status, 0) << plain.errors;
    EXPECT_NE(Slurp(dir.path() / "neat.out").find("w1=0.545455, w2=0.454545 (the default: N1/(N1+N2))"),
              std::string::npos);
    // This run writes neat.out again, so the report has to be read after it; the default-weight
    // report is gone by then.
    const auto r = CallProgramMain({"--set", "Weight 1", "neat.ctl"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string report = Slurp(dir.path() / "neat.out");
    ExpectTable(report, "Raw-to-Raw Score Conversion, Observed Tables.",
                {{1, {5.318092, 10.487466, 15.656840, 20.826214, 25.995587}},
                 {2, {5.412995, 10.676175, 15.939354, 21.202533, 26.465713}},
                 {3, {5.325418, 10.634704, 15.943990, 21.253276, 26.562563}},
                 {4, {5.540893, 10.590148, 15.639403, 20.688658, 25.737913}},
                 {5, {5.367112, 10.579137, 15.791161, 21.003186, 26.215210}},
                 {6, {5.524743, 10.660021, 15.885061, 20.700993, 25.400158}},
                 {7, {5.758065, 10.647107, 16.157245, 20.641608, 25.435122}}});
    // Only the two equipercentile columns, 6 and 7, are checked in the presmoothed table.
    ExpectTable(report, "Raw-to-Raw Score Conversion, Presmoothed C=3,3,1.",
                {{6, {5.315691, 10.725575, 15.884678, 20.815039, 25.439923}},
                 {7, {5.445138, 10.836510, 15.999143, 20.940960, 25.511395}}});
    // The spaces are part of the match, so a change of column width in the report fails here as
    // well as a changed number.
    EXPECT_NE(report.find("New        193.9587   223"), std::string::npos);
    EXPECT_NE(report.find("Old        185.4334   223"), std::string::npos);
    // Without Rawscale and Scale lines the scale is the raw scores.
    EXPECT_NE(report.find("none (the scale scores are the raw scores themselves)"), std::string::npos);
    EXPECT_NE(report.find("(the default: 0 to KY by 1)"), std::string::npos);
    // A common-item run writes no graph program.
    EXPECT_FALSE(fs::exists(dir.path() / "graph_post.sas"));
}

// Columns 3, 5 and 7 repeat the numbers that the first test expects at weight 1, while 1, 2, 4 and
// 6 differ. At x=5, column 1 moves from 5.318092 to 5.321671 and column 3 stays at 5.325418.
TEST(NeatRun, AGivenWeightChangesTheSyntheticMethodsOnly) {
    TempDir dir;
    CopyExample(dir);
    ScopedChdir cd(dir.path());
    const auto r = CallProgramMain({"--set", "Weight 0.5", "neat.ctl"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string report = Slurp(dir.path() / "neat.out");
    // The report words a weight from --set as coming from the Weight line, as it does one in the
    // control file.
    EXPECT_NE(report.find("w1=0.500000, w2=0.500000 (the Weight line)"), std::string::npos);
    ExpectTable(report, "Raw-to-Raw Score Conversion, Observed Tables.",
                {{1, {5.321671, 10.492809, 15.663947, 20.835086, 26.006224}},
                 {2, {5.409919, 10.670957, 15.931995, 21.193033, 26.454072}},
                 {3, {5.325418, 10.634704, 15.943990, 21.253276, 26.562563}},
                 {4, {5.513066, 10.577292, 15.641518, 20.705744, 25.769971}},
                 {5, {5.367112, 10.579137, 15.791161, 21.003186, 26.215210}},
                 {6, {5.510685, 10.662678, 15.899293, 20.683073, 25.397326}},
                 {7, {5.758065, 10.647107, 16.157245, 20.641608, 25.435122}}});
}

// One bad input and the three pieces of text that must come out. `where` and `words` are looked
// for in the error text, `code` in the console text; an empty `where` leaves only the "moldanix: "
// prefix to be matched.
struct Refusal {
    const char* name;
    std::string control;           // neat.ctl
    std::vector<std::string> args;  // before the control file
    std::string where;              // the FILE:LINE the error names
    std::string words;              // and words of its message
    std::string code;               // the code line
};

TEST(NeatRun, EveryRefusalNamesItsLineAndWritesNothing) {
    const std::string groups = "Xgroup new_group.dat 30 10\nYgroup old_group.dat 30 10\n";
    const std::string head = groups + "Anchor internal\nOutput r.out\n";
    const std::vector<Refusal> cases = {
        {"InputBesideXgroup", head + "Input scores.dat\n", {}, "neat.ctl:5:", "the Xgroup line (neat.ctl:1)", "(code 51)(control)"},
        {"ColumnsInNeat", head + "Columns 1 2 3\n", {}, "neat.ctl:5:", "belongs to a random-groups run", "(code 51)(control)"},
        {"NeatKeywordInRandomGroups", "Input scores.dat\nOutput r.out\nAnchor internal\n", {}, "neat.ctl:3:",
         "has no Xgroup line", "(code 51)(control)"},
        {"AnchorLengthsDiffer", "Xgroup new_group.dat 30 10\nYgroup old_group.dat 30 9\nAnchor internal\nOutput r.out\n", {},
         "neat.ctl:2:", "anchor length 9 differs", "(code 52)(control)"},
        {"NoAnchor", groups + "Output r.out\n", {}, "neat.ctl:1:", "needs an Anchor line", "(code 47)(control)"},
        {"WeightAboveOne", head + "Weight 1.2\n", {}, "neat.ctl:5:", "outside 0 to 1", "(code 48)(control)"},
        {"WeightAsPercentage", head + "Weight 50\n", {}, "neat.ctl:5:", "(for 50 percent write 0.5)",
         "(code 48)(control)"},
        {"WeightOnTheCommandLine", head, {"--set", "Weight -1"}, "command line:1:", "outside 0 to 1", "(code 48)(control)"},
        {"BivariateBeyondTheAnchor", head + "Bivariate 3 11 1\n", {}, "neat.ctl:5:", "CV 11 is above", "(code 49)(control)"},
        {"PostsmoothingWithoutBootstrap", head + "Postsmoothing 0.3\n", {}, "neat.ctl:5:", "needs --bootstrap N",
         "(code 55)(simulation)"},
        {"Kernel", head, {"--kernel", "gaussian"}, "", "--kernel is not available in a common-item run",
         "(code 56)(simulation)"},
        {"RandomGroupsMethod", head + "Methods tucker mean\n", {}, "neat.ctl:5:", "\"mean\" is a method of a random-groups",
         "(code 42)(control)"},
        {"ImpossibleCell", head, {}, "new_group.dat:", "cannot occur with an internal anchor", "(code 58)(simulation)"},
        {"RawscaleMissingAScore", head + "Rawscale y.sc\n", {}, "y.sc:", "the raw score 30 is not listed",
         "(code 60)(simulation)"},
    };
    // A fresh folder per case keeps one case's files from hiding a report wrongly written by
    // another.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CopyExample(dir);
        ScopedChdir cd(dir.path());
        // Replaces the example's control file. The unnamed stream is closed at the end of the
        // statement, so the text is on disk before the program reads it.
        std::ofstream(dir.path() / "neat.ctl", std::ios::binary) << c.control;
        std::string sc;
        // Lists 0 to 29 and leaves out 30, the top raw score of the 30-item form. The file is
        // written for each case, but only RawscaleMissingAScore names it.
        for (int y = 0; y < 30; ++y) sc += std::to_string(y) + " " + std::to_string(100 + y) + "\n";
        std::ofstream(dir.path() / "y.sc", std::ios::binary) << sc;
        // Total score 0 with anchor score 5 is impossible when the anchor items count in the
        // total. The case is picked by its name, so renaming it in the list drops the extra row
        // and the run is no longer refused.
        if (std::string(c.name) == "ImpossibleCell") {
            std::ofstream(dir.path() / "new_group.dat", std::ios::app) << "0 5 1\n";
        }
        std::vector<std::string> args = c.args;
        args.push_back("neat.ctl");
        const auto r = CallProgramMain(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("moldanix: " + c.where), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find(c.words), std::string::npos) << r.errors;
        EXPECT_NE(r.console.find(c.code), std::string::npos) << r.console;
        // The control text of each case names r.out as its output, so its absence shows that the
        // refusal came before the report.
        EXPECT_FALSE(fs::exists(dir.path() / "r.out"));
    }
}

// The example's tables as the population: the bootstrap standard errors of
// one sample of the same sizes come near the spread of the equivalents over
// independent samples from the population.
TEST(NeatRun, BootstrapStandardErrorsMatchTheSpreadOverSamples) {
    NeatRunData run;
    run.kx = run.ky = 30;
    run.kv = 10;
    run.internal_anchor = true;
    run.weight = 1.0;
    run.weight_given = true;
    // The order here is the order of the result columns: index k below means Tucker, frequency
    // estimation and chained equipercentile for 0, 1 and 2.
    run.methods = {NeatMethod::kTucker, NeatMethod::kFrequencyEstimation, NeatMethod::kChainedEquipercentile};
    run.yscale.resize(31);
    // The scale score equals the raw score, at index y for raw score y.
    for (int y = 0; y <= 30; ++y) run.yscale[static_cast<std::size_t>(y)] = y;
    run.scaleprop = {0.0, 30.0, 1.0};
    const BivariateTable px = testing::NeatExample("new_group.dat");
    const BivariateTable py = testing::NeatExample("old_group.dat");

    // A fixed seed makes the draws repeatable. Both the loop and the later single sample take from
    // this one generator, so reordering the draws changes the numbers compared.
    std::mt19937_64 gen(20240601);
    // Draws a table of the population's size, with the population's counts as weights. The whole
    // table is copied first to bring its other fields along, then its counts are replaced by the
    // sampled ones.
    auto draw = [&](const BivariateTable& pop, BivariateTable* out) {
        std::vector<int64_t> c(pop.counts.size());
        SampleMultinomial(std::llround(pop.Total()), pop.counts, gen, c);
        *out = pop;
        for (std::size_t i = 0; i < c.size(); ++i) out->counts[i] = static_cast<double>(c[i]);
    };
    // The spread over 400 independent samples.
    const int samples = 400;
    // `sum2` can copy `sum` because declarators in one declaration are initialised from left to
    // right.
    std::vector<std::vector<double>> sum(3, std::vector<double>(31, 0.0)), sum2 = sum;
    for (int s = 0; s < samples; ++s) {
        BivariateTable x, y;
        draw(px, &x);
        draw(py, &y);
        NeatRunResults r;
        ComputeNeatColumns(run, x.counts, y.counts, nullptr, &r);
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < 31; ++i) {
                // Keeps running totals of the values and their squares, so the 400 result sets
                // need not be stored.
                sum[k][i] += r.columns[k].raw[i];
                sum2[k][i] += r.columns[k].raw[i] * r.columns[k].raw[i];
            }
        }
    }
    // The bootstrap of one sample.
    draw(px, &run.x_table);
    draw(py, &run.y_table);
    NeatRunResults full;
    // The point estimates and the bootstrap go into the same record, computed from the one sample
    // just drawn.
    ComputeNeatRun(run, &full);
    RunNeatBootstrap(run, 400, 7, 4, nullptr, &full);
    // Stops the test before the loop indexes columns that are not there.
    ASSERT_EQ(full.bootstrap.columns.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t i = 5; i <= 25; i += 5) {
            const double mean = sum[k][i] / samples;
            // The sample standard deviation from the running totals. For the values 1, 2 and 3 it
            // would be sqrt((14 - 3*2*2) / 2) = 1.
            const double spread = std::sqrt((sum2[k][i] - samples * mean * mean) / (samples - 1));
            // For roughly normal values a standard deviation from 400 draws is itself uncertain by
            // about 1/sqrt(798), or 3.5%, so most of the 30% is room for the one sample differing
            // from the population.
            const double se = full.bootstrap.columns[k].se_raw[i];
            // Both are estimates from 400 draws, and the bootstrap's of one
            // sample: agreement within 30%.
            EXPECT_NEAR(se / spread, 1.0, 0.3) << "column " << k << " x=" << i;
        }
    }
}

}  // namespace
}  // namespace moldanix
