// The whole program run as a user runs it, on small cases whose every number
// is checked by an independent computation, and whose outputs are then held
// byte for byte against the files kept beside the cases.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "ReportCheck.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;

std::string Echo(const std::string& name) { return "\n\nThe control file you entered is: " + name + "\n"; }
std::string Closing(const std::string& report_name) {
    return "\nPlease close this window and see output file (" + report_name + ") for results.";
}
const std::string kPrompt = "\nPlease enter control file name here: ";

// Set to rewrite the expected files of the cases, which happens only for a
// case whose report and graph files pass every independent check.
bool Regenerating() { return std::getenv("MOLDANIX_E2E_REGENERATE") != nullptr; }

struct GoldenCase {
    std::string folder;   // under tests/e2e/cases
    std::string control;  // control file in the folder
    RunOptions opts;         // what the control file says, stated here independently
    bool identical_forms = false;
    std::string err = "";  // what the run writes on standard error
};

const std::string kNoScaleLine =
    "moldanix: warning: the control file has no Scale line: the scale from 1 to 36 by 1 is used "
    "(a line such as \"Scale 1 36 1\" sets it)\n";

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.folder; }

RunOptions Options(std::string input, std::string output, std::array<int, 3> cols, double limit, std::vector<double> S,
             std::vector<int> newdeg, std::vector<int> olddeg, std::array<double, 3> scale) {
    RunOptions s;
    s.input = std::move(input);
    s.output = std::move(output);
    s.cols = cols;
    s.limit = limit;
    s.S = std::move(S);
    s.newdeg = std::move(newdeg);
    s.olddeg = std::move(olddeg);
    s.scale = scale;
    return s;
}

const std::vector<GoldenCase>& Cases() {
    static const std::vector<GoldenCase> cases = {
        {"unequal_points", "unequal.ctl",
         Options("unequal.dat", "unequal.out", {1, 2, 3}, 0.01, {0.1, 0.5}, {1, 2, 3}, {2, 3}, {10, 30, 1})},
        {"stdout_no_degrees", "nodeg.ctl", Options("nodeg.dat", "", {2, 3, 1}, 0.02, {0.25}, {}, {}, {1, 36, 1}), false,
         kNoScaleLine},
        {"identical_forms", "same.ctl",
         Options("same.dat", "same.out", {1, 2, 3}, 0.005, {0.05, 0.25, 1.0}, {1, 2, 3}, {1, 2, 3}, {0, 20, 0.5}),
         true},
        {"fractional_zero_top", "frac.ctl",
         Options("frac.dat", "frac.out", {1, 2, 3}, 0.005, {0.2}, {2}, {2, 1}, {1, 10, 1})},
    };
    return cases;
}

std::array<std::string, 3> TemplateTexts(const fs::path& dir) {
    return {ReadFile(dir / "template_pre.sas"), ReadFile(dir / "template_pre_eq.sas"),
            ReadFile(dir / "template_post.sas")};
}

// Puts a case's control file, data file and the test templates into the
// working directory; `transform` is applied to the control and data texts.
void Stage(const Scratch& s, const GoldenCase& c, std::string (*transform)(const std::string&),
           const std::string& control_as) {
    const fs::path dir = CasesDir() / c.folder;
    s.Write(control_as, transform(ReadFile(dir / c.control)));
    s.Write(c.opts.input, transform(ReadFile(dir / c.opts.input)));
    for (const char* t : {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"}) {
        s.Write(t, ReadFile(CasesDir() / "templates" / t));
    }
}

std::string Same(const std::string& t) { return t; }

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The report of a completed run: its file, or what standard output holds
// between the echo and the closing message.
std::string ReportOf(const Scratch& s, const RunResult& r, const RunOptions& opts, const std::string& stdout_prefix) {
    if (!opts.output.empty()) return ReadFile(s.work() / opts.output);
    const std::string closing = Closing("");
    if (r.out.size() < stdout_prefix.size() + closing.size()) return "";
    return r.out.substr(stdout_prefix.size(), r.out.size() - stdout_prefix.size() - closing.size());
}

std::string ExpectedName(const RunOptions& opts) { return opts.output.empty() ? "report.txt" : opts.output; }

// Runs a case and checks everything that does not depend on kept files:
// status, streams, the files written, every number of the report, the graph
// files. Returns the report.
std::string RunAndVerify(const Scratch& s, const GoldenCase& c, const std::vector<std::string>& args,
                         const std::string& stdin_text, const std::string& stdout_prefix) {
    const std::set<std::string> before = FilesIn(s.work());
    const RunResult r = RunProgram(s, args, stdin_text);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(r.err, c.err);

    const std::string report = ReportOf(s, r, c.opts, stdout_prefix);
    const std::string expected_stdout =
        stdout_prefix + (c.opts.output.empty() ? report : std::string()) + Closing(c.opts.output);
    EXPECT_EQ(r.out, expected_stdout);

    std::set<std::string> expected_files = before;
    if (!c.opts.output.empty()) expected_files.insert(c.opts.output);
    for (const std::string& g : GraphFileNames()) expected_files.insert(g);
    EXPECT_EQ(FilesIn(s.work()), expected_files);

    const ScoreTable data = ParseScoreTable(ReadFile(CasesDir() / c.folder / c.opts.input), c.opts.cols);
    for (const std::string& p : VerifyReport(report, c.opts, data, c.identical_forms)) ADD_FAILURE() << p;
    std::array<std::string, 4> graphs;
    for (std::size_t g = 0; g < 4; ++g) graphs[g] = ReadFile(s.work() / GraphFileNames()[g]);
    for (const std::string& p :
         VerifyGraphFiles(report, c.opts, data, TemplateTexts(CasesDir() / "templates"), graphs)) {
        ADD_FAILURE() << p;
    }
    return report;
}

// Compares the report and the graph files with the kept ones (or rewrites
// those when regenerating and every check so far passed).
void CompareWithKept(const Scratch& s, const GoldenCase& c, const std::string& report) {
    const fs::path expected = CasesDir() / c.folder / "expected";
    if (Regenerating()) {
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "not regenerating " << c.folder << ": its checks failed";
            return;
        }
        fs::create_directories(expected);
        WriteFile(expected / ExpectedName(c.opts), report);
        for (const std::string& g : GraphFileNames()) WriteFile(expected / g, ReadFile(s.work() / g));
        return;
    }
    ASSERT_TRUE(fs::exists(expected / ExpectedName(c.opts))) << "no kept report for " << c.folder;
    EXPECT_EQ(report, ReadFile(expected / ExpectedName(c.opts))) << c.folder << ": report differs";
    for (const std::string& g : GraphFileNames()) {
        EXPECT_EQ(ReadFile(s.work() / g), ReadFile(expected / g)) << c.folder << ": " << g << " differs";
    }
}

class KeptCase : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(KeptCase, ControlFileArgumentGivesTheVerifiedReportAndGraphs) {
    const GoldenCase& c = GetParam();
    Scratch s;
    Stage(s, c, Same, c.control);
    const std::string report = RunAndVerify(s, c, {c.control}, "", Echo(c.control));
    CompareWithKept(s, c, report);
}

TEST_P(KeptCase, CrLfFilesGiveTheSameOutputsAsLf) {
    if (Regenerating()) GTEST_SKIP();
    const GoldenCase& c = GetParam();
    Scratch s;
    Stage(s, c, ToCrLf, c.control);
    const std::string report = RunAndVerify(s, c, {c.control}, "", Echo(c.control));
    CompareWithKept(s, c, report);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& tested) { return tested.param.folder; });

const GoldenCase& StdoutCase() { return Cases()[1]; }

TEST(ControlFileName, TempCtlIsReadWhenNoArgumentIsGiven) {
    if (Regenerating()) GTEST_SKIP();
    const GoldenCase& c = StdoutCase();
    Scratch s;
    Stage(s, c, Same, "temp.ctl");
    const std::string report = RunAndVerify(s, c, {}, "", Echo("temp.ctl"));
    CompareWithKept(s, c, report);
}

TEST(ControlFileName, PromptAnswerIsTheNameWithoutTempCtl) {
    if (Regenerating()) GTEST_SKIP();
    const GoldenCase& c = StdoutCase();
    Scratch s;
    Stage(s, c, Same, c.control);
    // Only the first word of the answer is the name.
    const std::string report =
        RunAndVerify(s, c, {}, "  " + c.control + " ignored words\n", kPrompt + Echo(c.control));
    CompareWithKept(s, c, report);
}

TEST(ControlFileName, ArgumentWinsOverTempCtl) {
    if (Regenerating()) GTEST_SKIP();
    const GoldenCase& c = StdoutCase();
    Scratch s;
    Stage(s, c, Same, c.control);
    s.Write("temp.ctl", "Input no-such-file.dat\n");
    const std::string report = RunAndVerify(s, c, {c.control}, "", Echo(c.control));
    CompareWithKept(s, c, report);
}

// The bundled example, run from a copy of its folder (its report and graph
// programs are written by each run, not kept): every number checked
// independently.
RunOptions ReadOptionsFromControl(const std::string& text) {
    RunOptions opts;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key;
        if (!(f >> key) || key[0] == '#') continue;
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        const char k2 = key.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(key[1]))) : ' ';
        std::vector<std::string> v;
        std::string w;
        while (f >> w) v.push_back(w);
        auto nums = [&] {
            std::vector<double> out;
            for (const std::string& x : v) out.push_back(std::stod(x));
            return out;
        };
        auto ints = [&] {
            std::vector<int> out;
            for (const std::string& x : v) out.push_back(std::stoi(x));
            return out;
        };
        if (k == 'I') opts.input = v.at(0);
        if (k == 'O' && k2 == 'U') opts.output = v.at(0);
        if (k == 'O' && k2 == 'L') opts.olddeg = ints();
        if (k == 'N') opts.newdeg = ints();
        if (k == 'P') opts.S = nums();
        if (k == 'L') opts.limit = nums().at(0);
        if (k == 'C') opts.cols = {ints().at(0), ints().at(1), ints().at(2)};
        if (k == 'S') opts.scale = {nums().at(0), nums().at(1), nums().at(2)};
    }
    return opts;
}

TEST(BundledExample, RunsFromItsFolderWithEveryNumberChecked) {
    const fs::path ex = SourceDir() / "examples" / "random_groups";
    Scratch s;
    for (const auto& e : fs::directory_iterator(ex)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 4 && (name.ends_with(".ctl") || name.ends_with(".dat") || name.starts_with("template_"))) {
            s.Write(name, ReadFile(e.path()));  // symlinked templates are copied as their targets
        }
    }
    const RunOptions opts = ReadOptionsFromControl(ReadFile(ex / "example.ctl"));
    ASSERT_FALSE(opts.output.empty());
    const RunResult r = RunProgram(s, {"example.ctl"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(r.out, Echo("example.ctl") + Closing(opts.output));

    const std::string report = ReadFile(s.work() / opts.output);
    const ScoreTable data = ParseScoreTable(ReadFile(ex / opts.input), opts.cols);
    for (const std::string& p : VerifyReport(report, opts, data, false)) ADD_FAILURE() << p;
    std::array<std::string, 4> graphs;
    for (std::size_t g = 0; g < 4; ++g) graphs[g] = ReadFile(s.work() / GraphFileNames()[g]);
    for (const std::string& p : VerifyGraphFiles(report, opts, data, TemplateTexts(s.work()), graphs)) {
        ADD_FAILURE() << p;
    }
}

// The reference computations themselves, against the worked values that
// define them.
TEST(ReferenceComputations, EquipercentileWorkedValues) {
    struct Row {
        std::vector<double> fx, fy, want;
        double tol;
    };
    // Closed forms: (1,2,1) on (1,1,1,1) has percentile ranks 1/8, 1/2, 7/8.
    // A zero at the top X score mixes X with 1e-6 of the uniform: the top
    // percentile rank becomes 1 - 1e-6/6, whose equivalent on the uniform
    // Form Y is 1.5 + 3 * (1/3 - 1e-6/6) = 2.4999995.
    const std::vector<Row> rows = {
        {{1, 2, 1}, {1, 1, 1, 1}, {0.0, 1.5, 3.0}, 1e-12},
        {{1, 1, 0}, {1, 1, 1}, {0.25, 1.75, 2.4999995}, 1e-6},
        {{0, 1, 1}, {1, 1, 1}, {-0.5, 0.25, 1.75}, 1e-12},
        {{3, 5, 2, 7}, {3, 5, 2, 7}, {0, 1, 2, 3}, 1e-12},
    };
    for (const Row& r : rows) {
        const auto eq = RefEquipercentile(r.fx, r.fy);
        ASSERT_EQ(eq.size(), r.want.size());
        for (std::size_t i = 0; i < eq.size(); ++i) EXPECT_NEAR(eq[i], r.want[i], r.tol) << i;
    }
}

TEST(ReferenceComputations, LinearStandardErrorScaleAndMoments) {
    // (0.5, 0.5) onto (0.25, 0.5, 0.25): slope sqrt(2), intercept 1 - sqrt(2)/2.
    const auto lin = RefLinear({0.5, 0.5}, {0.25, 0.5, 0.25});
    EXPECT_NEAR(lin[0], 1 - std::sqrt(2.0) / 2, 1e-12);
    EXPECT_NEAR(lin[1], 1 + std::sqrt(2.0) / 2, 1e-12);
    // Lord's formula with P = 0.5, g = 0.2, G = 0.6 and 100 in each group:
    // var = 0.25 * 0.02 / 0.04 - 0.1 * 0.1 / (100 * 0.2) / 0.04 = 0.1125.
    // Form X (0.3, 0.4, 0.3) has P(1) = 0.5; Form Y (0.2, 0.2, 0.2, 0.4)
    // reaches 0.5 in score 2, where g = 0.2 and G = 0.6.
    const auto se = RefStandardErrors({0.3, 0.4, 0.3}, {0.2, 0.2, 0.2, 0.4}, 100, 100);
    EXPECT_NEAR(se[1], std::sqrt(0.1125), 1e-6);
    // Table (10, 12, 15): -0.5, 0.25, 1.5, 2.0, 2.4 give 9, 10.5, 13.5, 15, 16.2,
    // which round on 10..16 by 1 to 10, 11, 14, 15, 16.
    const std::vector<double> table = {10, 12, 15};
    const double raw[] = {-0.5, 0.25, 1.5, 2.0, 2.4}, unr[] = {9, 10.5, 13.5, 15, 16.2}, rnd[] = {10, 11, 14, 15, 16};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(RefScale(raw[i], table), unr[i], 1e-12);
        EXPECT_EQ(RefRound(RefScale(raw[i], table), 10, 16, 1), rnd[i]);
    }
    EXPECT_EQ(RefRound(35.6, 1, 35.7, 1), 35.7);  // 36 is held to the maximum
    EXPECT_EQ(RefRound(13.0, 10, 20, 2), 14.0);
    // Scores 0, 1, 2 weighted 1/4, 1/2, 1/4: mean 1, sd sqrt(1/2), skewness 0, kurtosis 2.
    const auto mo = RefMoments({0, 1, 2}, {0.25, 0.5, 0.25}, 3);
    EXPECT_NEAR(mo[0], 1, 1e-12);
    EXPECT_NEAR(mo[1], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(mo[2], 0, 1e-12);
    EXPECT_NEAR(mo[3], 2, 1e-12);
}

}  // namespace
}  // namespace moldanix::e2e
