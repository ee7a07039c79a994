// Bad and extreme input across the control file, the data file, the
// templates and the output paths. Each run must end within a bounded time
// and memory, without a crash or a sanitizer report, either refused with a
// clear message and a failing status, or (where the input is legal) with a
// complete report; never a partial report with a successful status.
#include <gtest/gtest.h>


#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Harness.h"
#include "ReportCheck.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;

// Every case must finish well inside this (the slowest reads a million lines).
constexpr double kTimeLimitSeconds = 30.0;
// Peak resident memory allowed to one run, sanitizer shadow memory included.
constexpr long kMemoryLimitKb = 1024L * 1024L;

// Ends with a line end so that a case can append its own lines, which then override these. The
// values must stay equal to those in BaseOptions, or the number check would compare against the
// wrong settings.
const std::string kBase = "Input d.dat\nOutput r.out\nP 0.1 0.5\nN 1 2\nOld 2\nScale 1 30 1\n";

// The settings of kBase in the form VerifyReport takes. A case's verify_options changes a copy of
// them to match the lines that case added.
RunOptions BaseOptions() {
    RunOptions s;
    s.input = "d.dat";
    s.output = "r.out";
    s.S = {0.1, 0.5};
    s.newdeg = {1, 2};
    s.olddeg = {2};
    s.scale = {1, 30, 1};
    return s;
}

enum class Expect {
    kRefused,   // a message, a failing status, no report
    kComplete,  // status 0 and a complete report
    kEither,    // legal but extreme: one of the two, cleanly
};

// The defaults describe an ordinary run that succeeds, so a case sets just what differs from it.
// An empty verify_options skips the number check, while a function that changes nothing still
// requests it with the base options.
struct Hostile {
    std::string name;
    std::string control = kBase;  // h.ctl
    std::string data = kData;     // d.dat
    Expect expect = Expect::kComplete;
    std::string needle;  // text that standard output must hold, if any
    // Runs after the control file, data file and templates are in place, so it can remove or
    // replace them.
    std::function<void(const Scratch&)> setup;  // more files, or files replaced
    // For a complete report that must also pass the number-by-number check:
    // how the options differ from the base ones.
    std::function<void(RunOptions*)> verify_options;
    std::vector<std::string> args = {"h.ctl"};
    bool write_failure = false;  // a report may remain, with a failing status
};

// GoogleTest finds this by its name and argument types and prints the case name in failure
// messages; otherwise it would dump the bytes of the struct.
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

// The same seed gives the same bytes in each run, so a failure can be repeated. With seed 1 the
// first x is 1664525 + 1013904223 = 1015568748, whose top byte is 60, the character "<".
std::string Bytes(std::size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;  // a fixed linear congruential sequence
        // The top byte is taken because the low bits of such a sequence, reduced modulo a power of
        // two, repeat after short periods.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::string Repeat(const std::string& piece, std::size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// Inserted text is not scanned again, so replacing LF by CR LF ends after one pass although the
// replacement itself holds an LF.
std::string Replace(std::string text, char from, const std::string& to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Gives a lambda the std::function type that the complete helper takes for its last argument.
auto Edit(std::function<void(RunOptions*)> f) { return f; }
// Not the same as passing nullptr: this function is non-empty, so the report is checked number by
// number against the unchanged base options.
auto NoEdit() {
    return Edit([](RunOptions*) {});
}

std::vector<Hostile> Cases() {
    // 'z': a letter that begins no keyword (an 'x' line would be an Xgroup line).
    const std::string mb(1 << 20, 'z');
    std::vector<Hostile> c;
    auto refused = [&](std::string name, std::string control, std::string data, std::string needle) {
        Hostile h;
        h.name = std::move(name);
        h.control = std::move(control);
        h.data = std::move(data);
        h.expect = Expect::kRefused;
        h.needle = std::move(needle);
        c.push_back(h);
    };
    auto complete = [&](std::string name, std::string control, std::string data,
                        std::function<void(RunOptions*)> verify) {
        Hostile h;
        h.name = std::move(name);
        h.control = std::move(control);
        h.data = std::move(data);
        h.verify_options = std::move(verify);
        c.push_back(h);
    };
    auto either = [&](std::string name, std::string control, std::string data) {
        Hostile h;
        h.name = std::move(name);
        h.control = std::move(control);
        h.data = std::move(data);
        h.expect = Expect::kEither;
        c.push_back(h);
    };

    // Empty, binary and oddly ended control files.
    refused("EmptyControlFile", "", kData, "(code 11)(simulation)");
    either("BinaryControlFile", Bytes(4096, 1), kData);
    complete("LoneCrControlFile", Replace(kBase, '\n', "\r"), kData, NoEdit());
    complete("CrLfControlFileWithoutFinalLineEnd", Replace(kBase, '\n', "\r\n") + "# end", kData, NoEdit());
    // A line of 1 MiB is read whole: its text is an unknown keyword...
    complete("MegabyteLineInControlFile", kBase + mb + "\n", kData, NoEdit());
    // ...and a long smoothing line is refused with the number of its values...
    refused("MegabyteSmoothingLine", kBase + "P" + Repeat(" 0.1", (1 << 18) - 1) + "\n", kData,
            "ERROR-->Postsmoothing parameters missing or too many\n (code 4)(control)");
    refused("SmoothingLineOf21Values", kBase + "P" + Repeat(" 0.1", 21) + " # c\n", kData,
            "too many postsmooth parameters, 21 (Maximum is 15)");
    // ...up to 1 MiB; a longer line is refused unread.
    refused("LineOverAMegabyte", kBase + "P" + Repeat(" 0.1", 1 << 18) + "\n", kData, "(code 37)(control)");
    complete("MillionLineControlFile", Repeat("# comment\n", 1000000) + kBase, kData, NoEdit());

    // Huge, tiny and non-finite numbers in the control file.
    refused("HugeFirstSmoothingParameter", kBase + "P 1e308\n", kData, "Invalid parameter for smoothing.");
    refused("OverflowingSmoothingParameter", kBase + "P 1e400\n", kData, "(code 5)(control)");
    const std::vector<std::pair<std::string, std::string>> spellings = {
        {"nan", "NanLower"},       {"NAN", "NanUpper"},           {"-nan", "NanNegative"},
        {"nan(0x1)", "NanPayload"}, {"inf", "InfLower"},          {"-Infinity", "InfinityNegative"},
        {"INF", "InfUpper"},
    };
    for (const auto& [spelling, name] : spellings) {
        refused("Limit" + name, kBase + "L " + spelling + "\n", kData, "(code 3)(control)");
    }
    refused("ScaleMaximumInfinite", kBase + "S 1 infinity 1\n", kData, "(code 17)(control)");
    refused("ColumnNotANumber", kBase + "C nan 2 3\n", kData, "(code 11)(control)");
    refused("HexadecimalSmoothingParameter", kBase + "P 0x1p-2\n", kData, "(code 5)(control)");
    complete("HugeScaleMaximum", kBase + "S 1 1e308 1\n", kData,
             Edit([](RunOptions* s) { s->scale = {1, 1e308, 1}; }));
    either("TinyScaleIncrement", kBase + "S 1 30 1e-300\n", kData);
    either("DenormalScaleIncrement", kBase + "S 1 30 4e-320\n", kData);
    either("TinySmoothingParameter", kBase + "P 1e-320\n", kData);
    either("HugeLimit", kBase + "L 1e308\n", kData);
    refused("HugeDegree", kBase + "N 99999\nOld 1\n", kData, "(code 9)(control)");

    // Negative and fractional values where whole numbers are expected.
    complete("FractionalColumns", kBase + "C 1.9 2.2 3.7\n", kData, NoEdit());
    complete("FractionalDegrees", kBase + "N 1.5 2.9\nOld 2.1\n", kData, NoEdit());
    refused("NegativeDegree", kBase + "N -2\nOld 2\n", kData, "(code 25)(simulation)");
    refused("NegativeColumn", kBase + "C -1 2 3\n", kData, "(code 10)(simulation)");
    refused("NegativeScaleIncrement", kBase + "S 30 1 -1\n", kData, "(code 26)(simulation)");

    // Column numbers 0, 25 and 65537.
    refused("ColumnZero", kBase + "C 0 2 3\n", kData, "(code 10)(simulation)");
    refused("Column25", kBase + "C 1 25 3\n", kData, "(code 12)(simulation)");
    refused("Column65537", kBase + "C 1 2 65537\n", kData, "(code 11)(control)");

    // Duplicated and contradictory keywords: the last line wins.
    complete("DuplicatedKeywords",
             "Input absent.dat\nOutput other.out\nP 0.9\nN 3\nOld 3\nScale 0 10 2\n" + kBase, kData, NoEdit());
    refused("MinimumAboveMaximum", kBase + "Scale 30 1 1\n", kData, "(code 33)(simulation)");

    // Degrees 0 and 16, limits of 0.5 and above, S of 0 and below.
    refused("DegreeZero", kBase + "N 0\nOld 0\n", kData, "(code 25)(simulation)");
    refused("DegreeSixteen", kBase + "N 16\nOld 16\n", kData, "(code 23)(simulation)");
    for (const char* limit : {"0.5", "0.75", "1", "5"}) {
        either(std::string("Limit_") + Replace(limit, '.', "_"), kBase + "L " + limit + "\n", kData);
    }
    either("SmoothingParameterZero", kBase + "P 0\n", kData);
    either("SmoothingParameterNegative", kBase + "P -1 -0.5\n", kData);

    // Degenerate distributions.
    either("OnePointFormX", kBase, "0 2 10\n0 5 12\n25 9 15\n0 12 19\n0 10 24\n0 7 30\n");
    either("OnePointBothForms", kBase, "0 0 10\n0 0 12\n25 30 15\n0 0 19\n0 0 24\n0 0 30\n");
    refused("FormYAllZero", kBase, "3 0 10\n9 0 12\n14 0 15\n11 0 19\n6 0 24\n2 0 30\n", "(code 2)(simulation)");
    either("HighestDegreeOnFourPoints", "Input d.dat\nOutput r.out\nN 15\nOld 15\n", "1 2 1\n3 4 2\n5 6 3\n7 8 4\n");

    // The data file.
    refused("EmptyDataFile", kBase, "", "(code 10)(simulation)");
    either("BinaryDataFile", kBase, Bytes(4096, 2));
    refused("LoneCrDataFile", kBase, Replace(kData, '\n', "\r"), "(code 10)(simulation)");
    complete("CrLfDataFile", kBase, Replace(kData, '\n', "\r\n"), NoEdit());
    refused("MegabyteFieldLineAfterTheRecords", kBase, kData + mb + "\n", "(code 10)(simulation)");
    // A line of exactly 1 MiB is read; a longer one is refused (DataFileRefusalsTest).
    complete("MegabyteCommentOnARecord", kBase, "3 2 10 " + mb.substr(7) + "\n" + kData.substr(7), NoEdit());
    refused("MillionRecords", kBase, Repeat("1 1 1\n", 1000000), "(code 27)(simulation)");
    refused("MillionEmptyLines", kBase, Repeat("\n", 1000000), "(code 10)(simulation)");
    refused("FrequencyOverflows", kBase, kData + "1e999 1 31\n", "(code 10)(simulation)");
    refused("FrequencyAboveLimit", kBase, kData + "2e12 1 31\n", "(code 10)(simulation)");
    complete("FormYShorterThanFormX", kBase, "3 2 10\n9 5 12\n14 9 15\n11 12 19\n6 10 24\n2 * 30\n1 - x\n", NoEdit());
    // Legal, but the equivalents outgrow their fixed-width fields: checked
    // for completeness only.
    complete("FrequencyAtLimit", kBase, kData + "1e12 1 31\n", nullptr);
    either("TinyFrequencies", kBase, "1e-300 2e-300 10\n3e-300 1e-300 12\n2e-300 2e-300 15\n1e-300 3e-300 19\n");
    either("DenormalFrequencies", kBase, "4e-320 1e-320 10\n1e-320 4e-320 12\n2e-320 2e-320 15\n3e-320 1e-320 19\n");
    refused("ScaleScoreInfinite", kBase, kData + "1 1 inf\n", "(code 10)(simulation)");
    refused("PointThenNotANumber", kBase, kData + ".nan 1 31\n", "(code 10)(simulation)");
    either("NanFrequencyIsAPlaceholder", kBase, "3 2 10\n9 nan 12\n14 9 15\n11 12 19\n6 10 24\n2 7 30\n7 3 33\n");
    either("NegativeFrequencyIsAPlaceholder", kBase, "3 2 10\n9 5 12\n-14 9 15\n11 12 19\n6 10 24\n2 7 30\n");
    complete("HugeScaleScores", kBase, "3 2 -1e300\n9 5 0\n14 9 1\n11 12 2\n6 10 3\n2 7 1e300\n", nullptr);

    // Control and data files that are folders; long and empty names.
    {
        Hostile h;
        h.name = "ControlFileIsAFolder";
        h.args = {"folder.ctl"};
        h.expect = Expect::kRefused;
        h.needle = "ERROR-->Openning folder.ctl failed\n (code 1)(control)";
        h.setup = [](const Scratch& s) { fs::create_directory(s.work() / "folder.ctl"); };
        c.push_back(h);
    }
    {
        Hostile h;
        h.name = "DataFileIsAFolder";
        h.control = "Input folder.dat\nOutput r.out\n";
        h.expect = Expect::kRefused;
        h.needle = "(code 10)(simulation)";
        h.setup = [](const Scratch& s) { fs::create_directory(s.work() / "folder.dat"); };
        c.push_back(h);
    }
    {
        Hostile h;
        h.name = "ControlFileNameOf5000Characters";
        h.args = {std::string(5000, 'n')};
        h.expect = Expect::kRefused;
        h.needle = "(code 1)(control)";
        c.push_back(h);
    }
    {
        Hostile h;
        h.name = "EmptyControlFileName";
        h.args = {""};
        h.expect = Expect::kRefused;
        h.needle = "(code 1)(control)";
        c.push_back(h);
    }

    // Templates: missing, a folder, a dangling link, empty, without split lines, a megabyte line.
    auto with_template = [&](std::string name, std::function<void(const Scratch&)> setup, std::string needle) {
        Hostile h;
        h.name = std::move(name);
        h.setup = std::move(setup);
        h.needle = std::move(needle);
        h.verify_options = NoEdit();
        c.push_back(h);
    };
    with_template("TemplateMissing", [](const Scratch& s) { fs::remove(s.work() / "template_pre.sas"); },
                  "error in reading template");
    with_template("TemplateIsAFolder",
                  [](const Scratch& s) {
                      fs::remove(s.work() / "template_post.sas");
                      fs::create_directory(s.work() / "template_post.sas");
                  },
                  "error in reading template");
    with_template("TemplateIsADanglingLink",
                  [](const Scratch& s) {
                      fs::remove(s.work() / "template_pre_eq.sas");
                      fs::create_symlink(s.work() / "nowhere.sas", s.work() / "template_pre_eq.sas");
                  },
                  "error in reading template");
    with_template("TemplatesEmpty",
                  [](const Scratch& s) {
                      for (const char* t : {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"}) {
                          s.Write(t, "");
                      }
                  },
                  "");
    with_template("TemplateWithoutSplitLines", [](const Scratch& s) { s.Write("template_post.sas", "no split\n"); },
                  "");
    with_template("TemplateMegabyteLine",
                  [mb](const Scratch& s) { s.Write("template_pre.sas", "%a\n%b\n" + mb + "\n    lines;\nrun;\n"); },
                  "");
    with_template("BinaryTemplate", [](const Scratch& s) { s.Write("template_pre_eq.sas", Bytes(4096, 3)); }, "");

    // Outputs that cannot be written.
    refused("OutputInMissingFolder", "Input d.dat\nOutput missing/r.out\n", kData, "(code 13)(simulation)");
    refused("OutputIsAFolder", "Input d.dat\nOutput out.d\n", kData, "(code 13)(simulation)");
    c.back().setup = [](const Scratch& s) { fs::create_directory(s.work() / "out.d"); };
    {
        Hostile h;
        h.name = "ReportOnAFullDevice";
        h.control = "Input d.dat\nOutput /dev/full\n";
        h.expect = Expect::kRefused;
        h.needle = "(code 28)(simulation)";
        h.write_failure = true;
        c.push_back(h);
    }
    {
        Hostile h;
        h.name = "GraphFileOnAFullDevice";
        h.expect = Expect::kRefused;
        h.needle = "(code 29)(simulation)";
        h.write_failure = true;
        h.setup = [](const Scratch& s) { fs::create_symlink("/dev/full", s.work() / "graph_post.sas"); };
        c.push_back(h);
    }
    with_template("GraphFileIsAFolder", [](const Scratch& s) { fs::create_directory(s.work() / "graph_pre_x.sas"); },
                  "error in creating sas outfile");
    return c;
}

class HostileInput : public ::testing::TestWithParam<Hostile> {};

// The report is complete: every section title in order, and it ends with
// the last row of the last section.
void ExpectCompleteReport(const std::string& report) {
    std::string header, why;
    std::vector<std::string> bodies;
    ASSERT_TRUE(SplitReport(report, &header, &bodies, &why)) << why;
    ASSERT_FALSE(report.empty());
    // The report must not end in a line end, so the last LF found below is the one in front of the
    // final row.
    EXPECT_NE(report.back(), '\n');
    const std::size_t last = report.rfind('\n');
    ASSERT_NE(last, std::string::npos);
    // 13 is the length of the LF, five spaces and "rounded" together; the rest of the row is left
    // unchecked.
    EXPECT_EQ(report.compare(last, 13, "\n     rounded"), 0) << report.substr(last);
}

TEST_P(HostileInput, EndsCleanlyWithAMessageOrACompleteReport) {
    const Hostile& c = GetParam();
    Scratch s;
    s.Write("h.ctl", c.control);
    s.Write("d.dat", c.data);
    WriteTemplates(s);
    if (c.setup) c.setup(s);

    const RunResult r = RunProgram(s, c.args, "", kTimeLimitSeconds);
    ASSERT_FALSE(r.timed_out) << "no end within " << kTimeLimitSeconds << " s";
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_LE(r.max_rss_kb, kMemoryLimitKb);
    if (!c.needle.empty()) {
        EXPECT_NE(r.out.find(c.needle), std::string::npos) << r.out;
    }

    const fs::path report_path = s.work() / "r.out";
    const bool refused = r.exit_status != 0;
    if (c.expect == Expect::kRefused) {
        EXPECT_TRUE(refused) << r.out;
    }
    if (c.expect == Expect::kComplete) {
        EXPECT_FALSE(refused) << r.out;
    }
    if (refused) {
        EXPECT_EQ(r.exit_status, 1);
        const bool says_why = r.out.find("ERROR-->") != std::string::npos ||
                              r.out.find("Invalid parameter for smoothing.") != std::string::npos;
        EXPECT_TRUE(says_why) << r.out;
        if (!c.write_failure) {
            EXPECT_FALSE(fs::exists(report_path)) << "a report was left by a refused run";
        }
        if (c.write_failure && c.control.find("/dev/full") == std::string::npos) {
            ExpectCompleteReport(ReadFile(report_path));  // only a graph file failed
        }
        return;
    }
    EXPECT_NE(r.out.find("for results."), std::string::npos) << r.out;
    const std::string report = ReadFile(report_path);
    ExpectCompleteReport(report);
    if (c.verify_options) {
        RunOptions opts = BaseOptions();
        c.verify_options(&opts);
        const ScoreTable data = ParseScoreTable(c.data, opts.cols);
        for (const std::string& p : VerifyReport(report, opts, data, false)) ADD_FAILURE() << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Hostile>& tested) { return tested.param.name; });

}  // namespace
}  // namespace moldanix::e2e
