// The bootstrap CSV and text files: reproducibility, layout and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "run/Analysis.h"
#include "bootstrap/Bootstrap.h"
#include "export/BootstrapFiles.h"
#include "export/Outputs.h"
#include "bootstrap/BootstrapFixture.h"
#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::BetaBinomialCounts;
using testing::CaptureFile;
using testing::MakeRun;
using testing::RunOptions;
using testing::TempDir;

// Writes the bootstrap files of `res` as files STEM_bootstrap.csv and
// STEM_bootstrap.txt through the table of outputs; the files that failed.
std::vector<FailedOutput> WriteBootstrapFiles(const RunData& run, const BootstrapResults& res,
                                              const std::string& stem) {
    // The one replication set here is not what the files report: the text header takes its count
    // from `res`, so 250 replications in the results print as 250.
    SimOptions options;
    options.nrep = 1;
    options.outputs.stem = stem;
    const OutputPaths paths = MakeOutputPaths("", options);
    WriterInput in;
    // `in` holds bare pointers to the locals above and to the caller's `run` and `res`, so all of
    // them must stay alive until WriteOptionalOutputs returns.
    in.options = &options;
    in.run = &run;
    in.bootstrap = &res;
    in.paths = &paths;
    FileOpener files;
    std::vector<FailedOutput> failed;
    WriteOptionalOutputs(in, files, {}, &failed);
    return failed;
}

// Binary mode keeps the bytes as written, with no newline translation, so two files can be
// compared exactly. A file that cannot be opened yields an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Blank lines inside the text stay as empty strings, so an index into the result matches the
// position in the file. A final newline adds no extra entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Splits one CSV record by RFC 4180 rules (quoted fields, doubled quotes).
std::vector<std::string> CsvFields(const std::string& line) {
    // Starting with one empty field keeps `fields.back()` valid from the first character on, and
    // an empty line gives one empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            // The doubled quote must be tested before the closing one, or `"a""b"` would leave
            // quoted mode after the a. Here it gives a"b, and the extra step of `i` skips the
            // second quote.
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                fields.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            // Reached only outside quotes, so `pairs,"2,1",20` splits into three fields: pairs,
            // then 2,1, then 20. A trailing comma leaves an empty last field.
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    return fields;
}

// A run with every kind of column: two S values, degrees 1 and 2 with
// Beta4, and the pairs (1,2) and (2,1).
RunData SmallRun() {
    // The two degree lists are matched by position: 1 with 2, then 2 with 1. MakeRun takes the
    // largest entry, 2, as `degreenum`, which gives the single degrees 1 and 2.
    RunOptions opt;
    opt.s = {0.1, 0.5};
    opt.newpara = {1, 2};
    opt.oldpara = {2, 1};
    return MakeRun(BetaBinomialCounts(20, 3.0, 2.0, 600), BetaBinomialCounts(20, 2.5, 2.5, 500), opt);
}

// Seed 99 runs once on one thread and once on eight and must give the same CSV bytes. Seed 100 is
// the control: without it, output that ignored the seed would pass too.
TEST(BootstrapFiles, FixedSeedReproducesFilesWithOneAndEightThreads) {
    const RunData run = SmallRun();
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    TempDir dir;
    const std::string one = (dir.path() / "one").string();
    const std::string eight = (dir.path() / "eight").string();
    const std::string other = (dir.path() / "other").string();
    constexpr int kReplications = 40;

    BootstrapResults r1, r8, rOther;
    RunBootstrap(run, full, kReplications, 99, 1, nullptr, &r1);
    CaptureFile progress;
    RunBootstrap(run, full, kReplications, 99, 8, progress.get(), &r8);
    RunBootstrap(run, full, kReplications, 100, 8, nullptr, &rOther);
    ASSERT_TRUE(WriteBootstrapFiles(run, r1, one).empty());
    ASSERT_TRUE(WriteBootstrapFiles(run, r8, eight).empty());
    ASSERT_TRUE(WriteBootstrapFiles(run, rOther, other).empty());

    const std::string csv1 = ReadFile(one + "_bootstrap.csv");
    // Two missing files would both read as empty and compare equal, so the content is checked
    // first.
    ASSERT_FALSE(csv1.empty());
    EXPECT_EQ(csv1, ReadFile(eight + "_bootstrap.csv"));
    EXPECT_NE(csv1, ReadFile(other + "_bootstrap.csv"));

    // The text files differ only in the line that names the thread count.
    std::vector<std::string> txt1 = Lines(ReadFile(one + "_bootstrap.txt"));
    std::vector<std::string> txt8 = Lines(ReadFile(eight + "_bootstrap.txt"));
    ASSERT_EQ(txt1.size(), txt8.size());
    // Guards the uses of index 3 below, both the reads and the erasures.
    ASSERT_GT(txt1.size(), 4u);
    EXPECT_EQ(txt1[3], "Threads: 1");
    EXPECT_EQ(txt8[3], "Threads: 8");
    txt1.erase(txt1.begin() + 3);
    txt8.erase(txt8.begin() + 3);
    EXPECT_EQ(txt1, txt8);

    // The progress stream saw the final count and did not change a number.
    const std::string shown = progress.Contents();
    // The leading carriage return lets a count overwrite the previous one on the same line; the
    // newline belongs to the final count.
    EXPECT_NE(shown.find("\rbootstrap: 40 of 40 replications\n"), std::string::npos) << shown;
}

TEST(BootstrapFiles, CsvHoldsOneRecordPerColumnAndScoreThatReadsBackExactly) {
    const RunData run = SmallRun();
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults res;
    RunBootstrap(run, full, 12, 5, 2, nullptr, &res);
    TempDir dir;
    const std::string stem = (dir.path() / "run").string();
    ASSERT_TRUE(WriteBootstrapFiles(run, res, stem).empty());

    const std::vector<std::string> lines = Lines(ReadFile(stem + "_bootstrap.csv"));
    // One header plus 21 scores for each column. This has to be an ASSERT because the loop below
    // indexes `lines[k]` without a bounds check.
    ASSERT_EQ(lines.size(), 1 + res.columns.size() * static_cast<std::size_t>(run.ncat1));
    EXPECT_EQ(lines[0],
              "phase,method,parameter,x_score,estimate,se_raw,bias_raw,se_scale_unrounded,"
              "se_scale_rounded");
    std::size_t k = 1;
    for (const BootstrapColumn& col : res.columns) {
        // `k` runs on across both loops, which fixes the record order: all scores of one column,
        // then the next column.
        for (std::size_t i = 0; i < static_cast<std::size_t>(run.ncat1); ++i, ++k) {
            const std::vector<std::string> f = CsvFields(lines[k]);
            ASSERT_EQ(f.size(), 9u) << lines[k];
            EXPECT_EQ(f[0], PhaseName(col.label.phase));
            EXPECT_EQ(f[1], MethodName(col.label));
            EXPECT_EQ(f[2], col.label.parameter);
            EXPECT_EQ(f[3], std::to_string(i));
            // "%.17g" reads back to the same double.
            EXPECT_EQ(std::strtod(f[4].c_str(), nullptr), col.estimate[i]);
            // These comparisons are exact, and NaN is unequal to itself, so they also require that
            // this run produces no NaN. The spelling of special values is tested with the handmade
            // results.
            EXPECT_EQ(std::strtod(f[5].c_str(), nullptr), col.se_raw[i]);
            EXPECT_EQ(std::strtod(f[6].c_str(), nullptr), col.bias_raw[i]);
            EXPECT_EQ(std::strtod(f[7].c_str(), nullptr), col.se_scale_unrounded[i]);
            EXPECT_EQ(std::strtod(f[8].c_str(), nullptr), col.se_scale_rounded[i]);
        }
    }
    // A pair's parameter holds a comma and is quoted.
    EXPECT_EQ(lines.back().rfind("pairs,loglinear,\"2,1\",20,", 0), 0u) << lines.back();
}

// Sets only the shape of a run, with no frequencies: three score categories, one S value and one
// pair. The pair's degrees exceed `degreenum`, so degree 1 is the only single-degree loglinear
// column.
RunData HandRun() {
    RunData run;
    run.ncat1 = 3;
    run.ncat2 = 3;
    run.mtot = 3;
    run.smooth_para = {0.25};
    run.degreenum = 1;
    run.newpara = {2};
    run.oldpara = {3};
    return run;
}

// Results written by hand: one column of each kind over three scores, with
// the run's column descriptors.
BootstrapResults HandResults() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    BootstrapResults res;
    res.nrep = 250;
    res.seed = -3;
    // The two thread counts differ so that a test can tell which one is printed; the text header
    // must show 6.
    res.threads = 8;
    res.threads_used = 6;
    const std::vector<ColumnLabel> columns = DescribeColumns(HandRun(), AnalysisResults{});
    // Takes the next descriptor by the number of columns already added, so the calls below must
    // follow the order of DescribeColumns. The expectations check that order, and `at` throws if
    // there are too few descriptors.
    auto add = [&](Phase phase, Method method, const char* parameter, std::size_t row,
                   std::vector<double> se) {
        BootstrapColumn col;
        col.label = columns.at(res.columns.size());
        EXPECT_EQ(col.label.phase, phase);
        EXPECT_EQ(col.label.method, method);
        EXPECT_EQ(col.label.parameter, parameter);
        EXPECT_EQ(col.label.row, row);
        // The values from here on are the same for all columns except `se_raw`, which therefore
        // identifies a column in the output.
        col.estimate = {0.5, 1.25, 2.0};
        col.se_raw = se;
        col.bias_raw = {-2.25, 0.0, nan};
        col.se_scale_unrounded = {3.0, inf, -inf};
        col.se_scale_rounded = {0.0, 1024.125, 1.0};
        res.columns.push_back(col);
    };
    add(Phase::kPostsmoothing, Method::kUnsmoothed, "", 0, {0.5, nan, inf});
    add(Phase::kPostsmoothing, Method::kCubicSpline, "0.25", 1, {0.125, 0.25, 0.375});
    add(Phase::kPostsmoothing, Method::kLinear, "", 2, {1.0, 2.0, 3.0});
    // 0.1 has no exact binary form and would print with a long tail at 17 digits. The CSV test
    // compares whole records only from columns whose values are exact.
    add(Phase::kPresmoothing, Method::kLogLinear, "1", 1, {0.1, 0.2, 0.3});
    add(Phase::kPresmoothing, Method::kBeta4, "", 2, {0.01, 0.02, 0.03});
    add(Phase::kPairs, Method::kLogLinear, "2,3", 1, {12.5, 0.0, 1.0});
    return res;
}


TEST(BootstrapFiles, CsvSpellsSpecialValuesAndQuotesPairs) {
    TempDir dir;
    const std::string stem = (dir.path() / "hand").string();
    ASSERT_TRUE(WriteBootstrapFiles(HandRun(), HandResults(), stem).empty());
    const std::vector<std::string> lines = Lines(ReadFile(stem + "_bootstrap.csv"));
    // One header and six columns of three scores: 1 + 6 * 3 = 19.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[1], "postsmoothing,unsmoothed,,0,0.5,0.5,-2.25,3,0");
    EXPECT_EQ(lines[2], "postsmoothing,unsmoothed,,1,1.25,nan,0,inf,1024.125");
    EXPECT_EQ(lines[3], "postsmoothing,unsmoothed,,2,2,inf,nan,-inf,1");
    EXPECT_EQ(lines[4], "postsmoothing,cubic_spline,0.25,0,0.5,0.125,-2.25,3,0");
    // Record index is 1 + 3 * column + score, so the sixth column at score 0 is 1 + 3 * 5 + 0 =
    // 16.
    EXPECT_EQ(lines[16], "pairs,loglinear,\"2,3\",0,0.5,12.5,-2.25,3,0");
}

TEST(BootstrapFiles, TextHasHeaderAndOneTablePerPhaseAndQuantity) {
    TempDir dir;
    const std::string stem = (dir.path() / "hand").string();
    ASSERT_TRUE(WriteBootstrapFiles(HandRun(), HandResults(), stem).empty());
    const std::string text = ReadFile(stem + "_bootstrap.txt");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Bootstrap Standard Errors.");
    EXPECT_EQ(lines[1], "Replications: 250");
    EXPECT_EQ(lines[2], "Seed: -3");
    EXPECT_EQ(lines[3], "Threads: 6");

    // Cells are ten characters wide with four decimals. NaN appears as a lone dot here, while the
    // CSV spells it out; infinity is written as inf in both.
    const std::string post =
        "\n\nBootstrap SE of Raw-to-Raw Score Conversion for Postsmoothing.\n"
        "   X Score  NoSmooth    S=0.25    Linear"
        "\n         0    0.5000    0.1250    1.0000"
        "\n         1         .    0.2500    2.0000"
        "\n         2       inf    0.3750    3.0000";
    EXPECT_NE(text.find(post), std::string::npos) << text;
    // Zeros in the first row show that the rounded scale errors are used; the unrounded ones would
    // print 3.0000. The value 1024.1250 fills nine of the ten characters, leaving one blank
    // between columns.
    const std::string postRounded =
        "\n\nBootstrap SE of Rounded Raw-to-Scale Score Conversion for Postsmoothing.\n"
        "   X Score  NoSmooth    S=0.25    Linear"
        "\n         0    0.0000    0.0000    0.0000"
        "\n         1 1024.1250 1024.1250 1024.1250";
    EXPECT_NE(text.find(postRounded), std::string::npos) << text;
    const std::string pre =
        "\n\nBootstrap SE of Raw-to-Raw Score Conversion for Presmoothing.\n"
        "   X Score       C=1     Beta4"
        "\n         0    0.1000    0.0100";
    EXPECT_NE(text.find(pre), std::string::npos) << text;
    // The heading wraps the pair in parentheses, whereas the CSV holds the bare 2,3 in quotes.
    const std::string pairs =
        "\n\nBootstrap SE of Raw-to-Raw Score Conversion for Paired-Degree Presmoothing.\n"
        "   X Score   C=(2,3)"
        "\n         0   12.5000";
    EXPECT_NE(text.find(pairs), std::string::npos) << text;
    // Six tables in phase order, raw before rounded within each phase.
    std::vector<std::size_t> at;
    for (const char* title : {"Raw-to-Raw Score Conversion for Postsmoothing.",
                              "Rounded Raw-to-Scale Score Conversion for Postsmoothing.",
                              "Raw-to-Raw Score Conversion for Presmoothing.",
                              "Rounded Raw-to-Scale Score Conversion for Presmoothing.",
                              "Raw-to-Raw Score Conversion for Paired-Degree Presmoothing.",
                              "Rounded Raw-to-Scale Score Conversion for Paired-Degree Presmoothing."}) {
        at.push_back(text.find(title));
        // A missing title gives npos, the largest position, so a missing last table would still
        // pass the sorted check below.
        ASSERT_NE(at.back(), std::string::npos) << title;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

TEST(BootstrapFiles, UnwritableFilesAreNamed) {
    TempDir dir;
    // The temporary folder exists but the subfolder is not created, so neither file can be opened.
    const std::string stem = (dir.path() / "no-such-folder" / "run").string();
    // Both files must be listed, CSV first: a failure on one must not stop the attempt at the
    // other.
    EXPECT_EQ(WriteBootstrapFiles(HandRun(), HandResults(), stem),
              (std::vector<FailedOutput>{{stem + "_bootstrap.csv", OutcomeId::kWritingOutputFailed},
                                         {stem + "_bootstrap.txt", OutcomeId::kWritingOutputFailed}}));
}

}  // namespace
}  // namespace moldanix
