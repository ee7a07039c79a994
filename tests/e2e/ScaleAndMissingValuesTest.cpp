// Numbers the report prints as what they are: rounded scale scores with the
// decimals of a fractional increment and inside the scale's range, sample
// sizes rounded half up everywhere, fractional frequencies with their
// decimals, a method that cannot be computed named on standard error with
// its cells as the missing value ".", wide values kept apart, and exact
// log-linear fits taken as fits. Every expected number is worked out here by
// hand or in closed form; every run leaves its inputs as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "ReportCheck.h"
#include "report/Format.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;


// Identical forms whose frequencies are all positive: every equating is the
// identity, so the unsmoothed equivalent of score i is i and its unrounded
// scale score is the table's own value at i.
std::string IdenticalForms(const std::vector<std::string>& table) {
    const int freq[] = {3, 9, 14, 11, 6, 2};
    std::string data;
    for (std::size_t i = 0; i < table.size(); ++i) {
        data += std::to_string(freq[i]) + " " + std::to_string(freq[i]) + " " + table[i] + "\n";
    }
    return data;
}

const std::vector<std::string> kTable = {"10.3", "12.8", "15.2", "19.7", "24.4", "30.1"};

std::vector<std::vector<std::string>> Rows(const std::string& body, std::size_t heads) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(body);
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (n++ < heads) continue;
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

std::string Strip(std::string cell) {
    if (cell.size() > 3 && cell.compare(cell.size() - 3, 3, "***") == 0) cell.resize(cell.size() - 3);
    return cell;
}

struct Sections {
    std::string header;
    std::vector<std::string> body;  // the 19 sections in report order
};

Sections Split(const std::string& report) {
    Sections s;
    std::string why;
    EXPECT_TRUE(SplitReport(report, &s.header, &s.body, &why)) << why;
    s.body.resize(19);
    return s;
}

// Section 4 (rounded postsmoothing): the unsmoothed column of every row, and
// no change marker between two equal printed scores.
void ExpectRoundedUnsmoothed(const Sections& s, const std::vector<std::string>& want) {
    const auto rows = Rows(s.body[3], 1);
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 3u);
        EXPECT_EQ(rows[i][0], std::to_string(i));
        EXPECT_EQ(Strip(rows[i][1]), want[i]) << "score " << i;
        for (std::size_t c = 1; c + 1 < rows[i].size(); ++c) {
            if (Strip(rows[i][c]) != rows[i][c]) {
                EXPECT_NE(Strip(rows[i][c]), Strip(rows[i][c + 1])) << "*** between equal scores, row " << i;
            }
        }
    }
}

struct Case {
    std::string name;
    std::string control;  // run.ctl
    std::string data;     // scores.dat
    std::vector<std::string> options = {};
    std::string err = "";  // standard error exactly
    std::function<void(const Scratch&, const std::string&)> check = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kHead = "Input scores.dat\nOutput r.out\nPost 0.25\n";

std::vector<Case> Cases() {
    std::vector<Case> cases;

    // Increment 0.5: one decimal. 10.3 is 20.6 halves, nearest 21: 10.5;
    // 12.8 -> 25.6 -> 26: 13.0; 15.2 -> 30.4: 15.0; 19.7 -> 39.4: 19.5;
    // 24.4 -> 48.8 -> 49: 24.5; 30.1 -> 60.2: 30.0.
    cases.push_back({"HalfIncrementPrintsOneDecimal", kHead + "Scale 0 40 0.5\n", IdenticalForms(kTable),
                     {"--html", "--select"}, "", [](const Scratch& s, const std::string& report) {
                         const Sections sec = Split(report);
                         ExpectRoundedUnsmoothed(sec, {"10.5", "13.0", "15.0", "19.5", "24.5", "30.0"});
                         const std::string page = ReadFile(s.work() / "r.html");
                         EXPECT_NE(page.find(">24.5</td>"), std::string::npos);
                         EXPECT_EQ(page.find(">24</td>"), std::string::npos);
                         // The selection's conversion table: the rounded score
                         // with the scale's one decimal.
                         const std::string sel = ReadFile(s.work() / "r_selection.txt");
                         EXPECT_NE(sel.find("      24.5"), std::string::npos) << sel;
                     }});
    // Increment 0.25: two decimals. In quarters: 41.2 -> 41: 10.25; 51.2 ->
    // 51: 12.75; 60.8 -> 61: 15.25; 78.8 -> 79: 19.75; 97.6 -> 98: 24.50;
    // 120.4 -> 120: 30.00.
    cases.push_back({"QuarterIncrementPrintsTwoDecimals", kHead + "Scale 0 40 0.25\n", IdenticalForms(kTable), {}, "",
                     [](const Scratch&, const std::string& report) {
                         ExpectRoundedUnsmoothed(Split(report),
                                                 {"10.25", "12.75", "15.25", "19.75", "24.50", "30.00"});
                     }});
    // Increment 1/3: no decimal fraction writes it, so six decimals. In
    // thirds: 30.9 -> 31, 38.4 -> 38, 45.6 -> 46, 59.1 -> 59, 73.2 -> 73,
    // 90.3 -> 90. The nine-character scores widen the field to 10.
    cases.push_back({"ThirdIncrementPrintsSixDecimals", kHead + "Scale 0 40 0.3333333333333333\n",
                     IdenticalForms(kTable), {}, "", [](const Scratch&, const std::string& report) {
                         const Sections sec = Split(report);
                         ExpectRoundedUnsmoothed(
                             sec, {"10.333333", "12.666667", "15.333333", "19.666667", "24.333333", "30.000000"});
                         // "%10d" then fields of 10 and a marker of 3.
                         EXPECT_NE(sec.body[3].find("\n         0 10.333333"), std::string::npos)
                             << sec.body[3];
                     }});
    // Scale 100 to 160 by 7: the multiples near the ends are 98 and 161;
    // 100.5 rounds to 98 and is held to 100, 159.9 to 161 and is held to
    // 160. Inside: 110/7 = 15.71 -> 16: 112; 120/7 = 17.14: 119; 130/7 =
    // 18.57 -> 19: 133; 140 = 20 * 7.
    cases.push_back({"MinimumOffTheIncrementHoldsTheRange", kHead + "Scale 100 160 7\n",
                     IdenticalForms({"100.5", "110", "120", "130", "140", "159.9"}), {}, "",
                     [](const Scratch&, const std::string& report) {
                         ExpectRoundedUnsmoothed(Split(report), {"100", "112", "119", "133", "140", "160"});
                     }});
    // Fractional frequencies: Form X adds up to 37.6, Form Y to 33.2; the
    // header gives 38 and 33 (half up) as every other file does, and the
    // data table gives the frequencies with the two decimals 7.25 needs.
    const std::vector<double> fx = {2.5, 7.25, 12.7, 9.1, 4.4, 1.65, 0}, fy = {3.3, 6.6, 0, 10.2, 8.8, 3.1, 1.2};
    cases.push_back({"FractionalFrequenciesRoundHalfUpAndKeepTheirDecimals", kHead + "Scale 1 10 1\n",
                     "2.5 3.3 1\n7.25 6.6 2.2\n12.7 0 3.1\n9.1 10.2 4.6\n4.4 8.8 6\n1.65 3.1 7.5\n0 1.2 9\n",
                     {"--html", "--kernel", "gaussian"}, "", [fx, fy](const Scratch& s, const std::string& report) {
                         const Sections sec = Split(report);
                         EXPECT_NE(sec.header.find("Sample sizes: new=38, old=33\n"), std::string::npos)
                             << sec.header;
                         EXPECT_NE(ReadFile(s.work() / "r.html").find("<td>38, 33</td>"), std::string::npos);
                         EXPECT_NE(ReadFile(s.work() / "r_kernel.txt").find("Sample sizes: new=38, old=33\n"),
                                   std::string::npos);
                         const auto rows = Rows(sec.body[5], 1);
                         ASSERT_EQ(rows.size(), 7u);
                         double cx = 0, cy = 0;
                         for (std::size_t i = 0; i < 7; ++i) {
                             cx += fx[i];
                             cy += fy[i];
                             ASSERT_EQ(rows[i].size(), 11u);
                             EXPECT_EQ(rows[i][1], Format("%.2f", fy[i])) << i;
                             EXPECT_EQ(rows[i][2], Format("%.2f", cy)) << i;
                             EXPECT_EQ(rows[i][6], Format("%.2f", fx[i])) << i;
                             EXPECT_EQ(rows[i][7], Format("%.2f", cx)) << i;
                         }
                         EXPECT_EQ(rows[6][7], "37.60");
                         EXPECT_EQ(rows[6][2], "33.20");
                     }});
    // Form X all at score 2: its standard deviation is 0, so linear
    // equating has no equivalents; it is named on standard error and its
    // cells are ".", in the report and in graph_post.sas (SAS's missing
    // value); the CSV keeps nan.
    cases.push_back(
        {"OneScoreFormXNamesLinearEquating", kHead + "Scale 1 36 1\n",
         "0 3 10\n0 5 12\n20 9 15\n0 12 19\n0 10 24\n0 7 30\n", {"--csv"},
         "moldanix: warning: linear equating could not be computed for any Form X score (every Form X examinee has "
         "the score 2, so its scores have no spread); its cells are printed as \".\" (nan in the CSV tables)\n",
         [](const Scratch& s, const std::string& report) {
             const Sections sec = Split(report);
             const auto raw = Rows(sec.body[0], 1);
             ASSERT_EQ(raw.size(), 6u);
             for (const auto& row : raw) {
                 ASSERT_EQ(row.size(), 5u);
                 EXPECT_EQ(row[4], ".");
             }
             const auto rounded = Rows(sec.body[3], 1);
             for (const auto& row : rounded) EXPECT_EQ(row.back(), ".");
             EXPECT_EQ(report.find("nan"), std::string::npos);
             const std::string graph = ReadFile(s.work() / "graph_post.sas");
             EXPECT_NE(graph.find("    0.6412    -0.500"), std::string::npos) << graph;
             EXPECT_EQ(graph.find("nan"), std::string::npos);
             EXPECT_NE(graph.find("         ."), std::string::npos);
             EXPECT_NE(ReadFile(s.work() / "r_conversions.csv").find("linear,,0,nan,nan,nan"), std::string::npos);
         }});
    // Form Y all at score 2: linear equating gives its mean, 2, everywhere
    // (slope sd_Y / sd_X = 0); Form Y's skewness and kurtosis are undefined
    // and print as ".".
    cases.push_back({"OneScoreFormYPrintsItsUndefinedMomentsAsMissing", kHead + "Scale 1 36 1\n",
                     "3 0 10\n9 0 12\n14 20 15\n11 0 19\n6 0 24\n2 0 30\n", {}, "",
                     [](const Scratch&, const std::string& report) {
                         const Sections sec = Split(report);
                         for (const auto& row : Rows(sec.body[0], 1)) EXPECT_EQ(row.back(), "2.000");
                         EXPECT_NE(sec.body[1].find("\nForm Y:      2.0000    0.0000         .         . "),
                                   std::string::npos)
                             << sec.body[1];
                         EXPECT_EQ(report.find("nan"), std::string::npos);
                     }});
    // Scale scores of eight digits: "%10.2f" gives 11 characters, each then
    // kept apart by one blank; the rounded scores widen their field to 9.
    cases.push_back({"WideValuesNeverRunTogether", kHead + "Scale 0 1000000000 1\n",
                     IdenticalForms({"12345678.9", "22345678.4", "32345678.6", "42345678.2", "52345678.7",
                                     "62345678.1"}),
                     {}, "", [](const Scratch&, const std::string& report) {
                         const Sections sec = Split(report);
                         const char* unrounded[] = {"12345678.90", "22345678.40", "32345678.60",
                                                    "42345678.20", "52345678.70", "62345678.10"};
                         const char* rounded[] = {"12345679", "22345678", "32345679",
                                                  "42345678", "52345679", "62345678"};
                         const auto u = Rows(sec.body[2], 1), r = Rows(sec.body[3], 1);
                         ASSERT_EQ(u.size(), 6u);
                         ASSERT_EQ(r.size(), 6u);
                         for (std::size_t i = 0; i < 6; ++i) {
                             EXPECT_EQ(u[i].size(), 4u) << "unrounded row " << i;  // score, NoSmooth, S, Linear
                             EXPECT_EQ(r[i].size(), 4u) << "rounded row " << i;
                             EXPECT_EQ(u[i][1], unrounded[i]);
                             EXPECT_EQ(Strip(r[i][1]), rounded[i]);
                         }
                     }});
    // Counts exactly exp(-0.45 z^2 / 4 + 0.14 z) * 200, z = x - 5.5: every
    // degree from 2 up fits them exactly; the deviance is 0, never a fit
    // that broke down, and the selection chooses degree 2 by AIC.
    std::string exact;
    for (int x = 0; x < 12; ++x) {
        const double z = x - 5.5;
        exact += Format("%.17g %.17g %d\n", 200 * std::exp(-0.45 * z * z / 4 + 0.14 * z),
                        150 * std::exp(-0.2 * (x - 6) * (x - 6) / 4.0), x + 1);
    }
    cases.push_back({"ExactLogLinearFitsAreFits", kHead + "New 2 3 4 5 6\nOld 2 3 4 5 6\nScale 1 12 1\n", exact,
                     {"--select"}, "", [](const Scratch& s, const std::string& report) {
                         const Sections sec = Split(report);
                         std::istringstream in(sec.body[6]);
                         int exact_fits = 0;
                         for (std::string line; std::getline(in, line);) {
                             if (line.rfind("   C=", 0) != 0 || line.rfind("   C= 1", 0) == 0) continue;
                             const auto w = Rows(line, 0).at(0);
                             EXPECT_EQ(w.at(6), "0.000") << line;  // C= d mean sd sk ku chi
                             ++exact_fits;
                         }
                         EXPECT_EQ(exact_fits, 10);  // degrees 2 to 6 of both forms
                         const std::string sel = ReadFile(s.work() / "r_selection.txt");
                         EXPECT_EQ(sel.find("broke down"), std::string::npos);
                         EXPECT_NE(sel.find("  smallest AIC                                   C=2\n"),
                                   std::string::npos)
                             << sel;
                     }});
    return cases;
}

class ScaleAndMissing : public ::testing::TestWithParam<Case> {};

TEST_P(ScaleAndMissing, PrintsTheNumbersAsTheyAreAndChangesNoInput) {
    const Case& c = GetParam();
    Scratch s;
    s.Write("run.ctl", c.control);
    s.Write("scores.dat", c.data);
    WriteTemplates(s);
    const std::map<std::string, std::string> inputs = Contents(s.work());
    std::vector<std::string> args = c.options;
    args.push_back("run.ctl");
    const RunResult r = RunProgram(s, args);
    ASSERT_NO_FATAL_FAILURE(ExpectRun(r, 0, c.err, kDone));
    ExpectUnchanged(inputs, s.work());
    ASSERT_TRUE(fs::exists(s.work() / "r.out"));
    const std::string report = ReadFile(s.work() / "r.out");
    EXPECT_EQ(report.find("-nan"), std::string::npos);
    if (c.check) c.check(s, report);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleAndMissing, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& tested) { return tested.param.name; });

}  // namespace
}  // namespace moldanix::e2e
