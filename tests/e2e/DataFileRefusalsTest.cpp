// What the program does with the data files users export from spreadsheets
// and other programs: numbers that are not decimal, empty tab-separated
// cells, CSV lines, many faulty lines at once, a total row, endless lines;
// and the conversion tables of a Form X shorter or longer than Form Y.
// Every refusal names its lines on standard error, writes nothing and
// changes no input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kHead = "Input scores.dat\nOutput r.out\nScale 1 36 1\n";
const std::string kFail10 = "\n \a ERROR-->Invalid data file or invalid columns parameter.\n (code 10)(simulation)\n";
const std::string kCommas =
    "the fields are separated by commas, as in a spreadsheet's CSV file; separate them with blanks or tabs "
    "(save the sheet as tab-delimited text)";
const std::string kEmptyCell =
    ": in a tab-separated line an empty cell would move the later columns; write 0 for a score that nobody "
    "had, or a placeholder such as * where a form has no score point";
const std::string kDecimalOnly = ", which is not a decimal number: numbers are read in decimal only";

struct Case {
    std::string name;
    std::string control;  // run.ctl
    std::string data;     // scores.dat
    int status;           // exit status
    std::string err;      // standard error exactly
    std::string out_end;  // how standard output ends
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


// kData with its line `at` (1-based) replaced by `line`.
std::string Replaced(int at, const std::string& line) {
    std::istringstream in(kData);
    std::string out, l;
    for (int n = 1; std::getline(in, l); ++n) out += (n == at ? line : l) + "\n";
    return out;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Lines(int from, int to, const std::string& text) {
    std::string out;
    for (int n = from; n <= to; ++n) out += Err("scores.dat:" + std::to_string(n), text);
    return out;
}

std::vector<Case> Cases() {
    const std::string comma_line = "1 field, but column 3 (scale score) is asked for: " + kCommas;
    return {
        // Numbers.
        {"HexadecimalFrequency", kHead, Replaced(2, "0x10 5 12"), 1,
         Err("scores.dat:2", "column 1 (Form X frequency) holds \"0x10\"" + kDecimalOnly + " (write 16, not 0x10)"),
         kFail10},
        {"HexadecimalFloatScaleScore", kHead, Replaced(3, "14 9 0x1p3"), 1,
         Err("scores.dat:3", "column 3 (scale score) holds \"0x1p3\"" + kDecimalOnly + " (write 8, not 0x1p3)"),
         kFail10},
        {"InfinityAsScaleScore", kHead, Replaced(4, "11 12 -inf"), 1,
         Err("scores.dat:4", "column 3 (scale score) holds \"-inf\", which is not a number (inf and nan are not "
                             "read as numbers)"),
         kFail10},
        {"DecimalsAndExponentsAreRead", kHead, "3 2 10\n9e0 5 12\n14 .9e1 15\n1.1e1 12. 19\n6 10 2.4E1\n2 7 30\n",
         0, "", kDone},
        // Tab-separated lines.
        {"TwoTabsInARow", kHead, Replaced(2, "9\t\t12"), 1,
         Err("scores.dat:2", "column 2 (Form Y frequency) is empty (two tabs in a row)" + kEmptyCell), kFail10},
        {"LeadingTab", kHead, Replaced(5, "\t6\t10\t24"), 1,
         Err("scores.dat:5", "column 1 (Form X frequency) is empty (the line begins with a tab)" + kEmptyCell),
         kFail10},
        {"TrailingTabEmptiesTheScaleColumn", kHead, Replaced(6, "2\t7\t"), 1,
         Err("scores.dat:6", "column 3 (scale score) is empty (the line ends with a tab)" + kEmptyCell), kFail10},
        {"TrailingTabsPastTheColumnsRead", kHead, "3\t2\t10\t\t\n9\t5\t12\t\n14\t9\t15\t\n11\t12\t19\t\t\t\n", 0,
         "", kDone},
        // CSV lines.
        {"CsvLineWithTooFewParts", kHead, Replaced(3, "14,9"), 1,
         Err("scores.dat:3", "1 field, but column 3 (scale score) is asked for: " + kCommas), kFail10},
        {"QuotedCsvWithBlanks", kHead, "\"3\", \"2\", \"10\"\n", 1,
         Err("scores.dat:1", "column 1 (Form X frequency) holds \"\"3\",\", which is not a number: " + kCommas),
         kFail10},
        // Every faulty line at once.
        {"EveryFaultyLineIsNamed", kHead, "3 2 10\n9\t\t12\n14 0x9 15\nNA 12 19\n6 10 24\n\n2 7 30\n1,5 1 31\n", 1,
         Err("scores.dat:2", "column 2 (Form Y frequency) is empty (two tabs in a row)" + kEmptyCell) +
             Err("scores.dat:3", "column 2 (Form Y frequency) holds \"0x9\"" + kDecimalOnly + " (write 9, not 0x9)") +
             Err("scores.dat:4", "column 1 holds \"NA\", which is not a number, but line 5 has a number there: a "
                                 "placeholder may only follow Form X's last score point (write 0 for a score that "
                                 "nobody had)") +
             Err("scores.dat:6", "the line is blank, but line 7 holds a record: every line up to the last is one "
                                 "raw score, so a blank line would move the later scores; delete it") +
             Err("scores.dat:8", "column 1 (Form X frequency) holds \"1,5\", which is not a number: write a decimal "
                                 "point, not a decimal comma (2.5, not 2,5)"),
         kFail10},
        {"TwentyLinesThenHowManyMore", kHead, Repeat("3,2,10\n", 26), 1,
         Lines(1, 20, comma_line) + Err("scores.dat", "6 more lines are faulty (only the first 20 are named)"),
         kFail10},
        // A total row.
        {"TotalRowInBothForms", kHead, kData + "45 45 33\n", 1,
         Err("scores.dat:7", "the line's frequencies, 45 (Form X) and 45 (Form Y), equal the sums of all the "
                             "lines above it: it is a total row, not a raw score; delete it"),
         kFail10},
        {"LastFrequencyOfOneFormEqualsItsSum", kHead, kData + "44 45 33\n", 0,
         "moldanix: scores.dat:7: warning: the last Form Y frequency, 45, equals the sum of the others: if the "
         "line is a total row, delete it\n",
         kDone},
        // Endless lines.
        {"LineLongerThanOneMebibyte", kHead, Replaced(2, "9 5 12 " + std::string(1 << 20, '-')), 1,
         Err("scores.dat:2", "the line is longer than 1 MiB (1048576 bytes), far more than a line of scores: is "
                             "this the data file?"),
         kFail10},
    };
}

class DataFileCase : public ::testing::TestWithParam<Case> {};

TEST_P(DataFileCase, IsNamedOnStandardErrorAndChangesNoInput) {
    const Case& c = GetParam();
    Scratch s;
    s.Write("run.ctl", c.control);
    s.Write("scores.dat", c.data);
    WriteTemplates(s);
    const std::map<std::string, std::string> inputs = Contents(s.work());

    const RunResult r = RunProgram(s, {"run.ctl"});
    ASSERT_NO_FATAL_FAILURE(ExpectRun(r, c.status, c.err, c.out_end));

    ExpectUnchanged(inputs, s.work());
    // A refused run writes nothing at all.
    if (c.status != 0) {
        EXPECT_EQ(Contents(s.work()).size(), inputs.size());
    }
    EXPECT_EQ(fs::exists(s.work() / "r.out"), c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DataFileCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& tested) { return tested.param.name; });

// /dev/zero is one endless line of NUL bytes: refused at its first line,
// without holding more than a mebibyte of it.
TEST(DataFileLimits, DevZeroIsRefusedAtOnceWithBoundedMemory) {
    Scratch s;
    s.Write("run.ctl", "Input /dev/zero\nOutput r.out\nScale 1 36 1\n");
    const std::map<std::string, std::string> inputs = Contents(s.work());
    const RunResult r = RunProgram(s, {"run.ctl"}, "", 30.0);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, Err("/dev/zero:1", "the line is longer than 1 MiB (1048576 bytes), far more than a line of "
                                        "scores: is this the data file?"));
    EXPECT_EQ(r.out.substr(r.out.size() - kFail10.size()), kFail10);
    // Far below the gigabytes an unbounded line grows to. The peak counts
    // the forked test process before the program starts, and under the
    // sanitizers their shadow memory: some hundred megabytes there, a few
    // megabytes in a plain build.
    EXPECT_LE(r.max_rss_kb, 512L * 1024L);
    EXPECT_LT(r.seconds, 10.0);
    ExpectUnchanged(inputs, s.work());
    EXPECT_EQ(Contents(s.work()).size(), inputs.size());
}

// The lines of the report's section that begins with `title`: its rows
// after the column head, up to the blank line that ends it; one entry per
// occurrence of the title.
std::vector<std::vector<std::string>> SectionRows(const std::string& report, const std::string& title) {
    std::vector<std::vector<std::string>> sections;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line != title) continue;
        std::getline(in, line);  // the column head
        std::vector<std::string> rows;
        while (std::getline(in, line) && !line.empty()) rows.push_back(line);
        sections.push_back(rows);
    }
    return sections;
}

const std::vector<std::string> kConversionTitles = {
    "Raw-to-Raw Score Conversion for Postsmoothing.",   "Unrounded Raw-to-Scale Score Conversion for Postsmoothing.",
    "Rounded Raw-to-Scale Score Conversion for Postsmoothing.", "Raw-to-Raw Score Conversion for Presmoothing.",
    "Unrounded Raw-to-Scale Score Conversion for Presmoothing.", "Rounded Raw-to-Scale Score Conversion for Presmoothing.",
};

// The largest value of a CSV file's column `name`.
double LargestInColumn(const std::string& csv, const std::string& name) {
    std::istringstream in(csv);
    std::string head;
    std::getline(in, head);
    std::vector<std::string> names;
    std::stringstream hs(head);
    for (std::string f; std::getline(hs, f, ',');) names.push_back(f);
    const auto col = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    EXPECT_LT(col, names.size()) << name;
    double largest = -1;
    for (std::string line; std::getline(in, line);) {
        std::stringstream ls(line);
        std::string f;
        for (std::size_t k = 0; k <= col && std::getline(ls, f, ','); ++k) {
        }
        largest = std::max(largest, std::stod(f));
    }
    return largest;
}

struct Lengths {
    const char* name;
    std::string data;
    std::size_t x_points, records;
};

// Form X of 6 score points beside Form Y of 8 (placeholders end Form X), and
// the other way round: the conversion tables have a row per Form X score
// point, the data and distribution tables one per line.
TEST(FormLengths, ConversionTablesEndAtFormXsLastScorePoint) {
    const std::vector<Lengths> cases = {
        {"Form X shorter", kData + "* 4 33\n* 1 36\n", 6, 8},
        {"Form X longer", kData + "4 * *\n1 - x\n", 8, 8},
    };
    for (const Lengths& c : cases) {
        Scratch s;
        s.Write("run.ctl", kHead + "New 2 3\nOld 2 3\n");
        s.Write("scores.dat", c.data);
        WriteTemplates(s);
        const RunResult r = RunProgram(s, {"run.ctl", "--csv", "--select", "--html", "--svg", "--kernel", "gaussian",
                                           "--bootstrap", "20", "--threads", "2"});
        ASSERT_EQ(r.exit_status, 0) << c.name << r.out << r.err;
        const std::string report = ReadFile(s.work() / "r.out");
        for (const std::string& title : kConversionTitles) {
            const auto sections = SectionRows(report, title);
            ASSERT_FALSE(sections.empty()) << c.name << ": " << title;
            for (const auto& rows : sections) {
                ASSERT_EQ(rows.size(), c.x_points) << c.name << ": " << title;
                // The last row is Form X's last score point, and it has an equivalent.
                std::istringstream last(rows.back());
                double score = -1, first_value = 0;
                last >> score >> first_value;
                EXPECT_EQ(score, static_cast<double>(c.x_points - 1)) << c.name << ": " << title;
                EXPECT_GT(first_value, 0.0) << c.name << ": " << title << ": " << rows.back();
            }
        }
        for (const char* title : {"Data for Form Y and Form X:", "Smoothed distribution Data for Form X:",
                                  "Smoothed distribution Data for Form Y:"}) {
            const auto sections = SectionRows(report, title);
            ASSERT_EQ(sections.size(), 1u) << c.name << ": " << title;
            EXPECT_EQ(sections[0].size(), c.records) << c.name << ": " << title;
        }
        // The graph programs of the conversions: one data line per Form X score.
        for (const char* g : {"graph_post.sas", "graph_pre_eq.sas"}) {
            const std::string text = ReadFile(s.work() / g);
            const std::string last_row = "\n" + std::string(9, ' ') + std::to_string(c.x_points - 1) + " ";
            const std::string past_row = "\n" + std::string(9, ' ') + std::to_string(c.x_points) + " ";
            EXPECT_NE(text.find(last_row), std::string::npos) << c.name << ": " << g;
            EXPECT_EQ(text.find(past_row), std::string::npos) << c.name << ": " << g;
        }
        // The page's conversion sections (postsmoothing to paired degrees).
        const std::string html = ReadFile(s.work() / "r.html");
        const std::size_t from = html.find("id=\"postsmoothing-title\""), to = html.find("id=\"moments-title\"");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << c.name;
        const std::string conversions = html.substr(from, to - from);
        auto row = [](std::size_t score) { return "<th scope=\"row\">" + std::to_string(score) + "</th>"; };
        EXPECT_NE(conversions.find(row(c.x_points - 1)), std::string::npos) << c.name;
        EXPECT_EQ(conversions.find(row(c.x_points)), std::string::npos) << c.name;

        const double top = static_cast<double>(c.x_points - 1);
        EXPECT_EQ(LargestInColumn(ReadFile(s.work() / "r_conversions.csv"), "x_score"), top) << c.name;
        EXPECT_EQ(LargestInColumn(ReadFile(s.work() / "r_selection.csv"), "x_score"), top) << c.name;
        EXPECT_EQ(LargestInColumn(ReadFile(s.work() / "r_kernel.csv"), "x_score"), top) << c.name;
        EXPECT_EQ(LargestInColumn(ReadFile(s.work() / "r_bootstrap.csv"), "x_score"), top) << c.name;
    }
}

}  // namespace
}  // namespace moldanix::e2e
