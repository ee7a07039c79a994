// Inputs that read, but not as the user meant: a control-file value with
// text after its number, values run together with semicolons or commas, a
// value or a line that would be ignored, a file saved as UTF-16; data whose
// columns are shifted, listed from the top score down, written as
// percentages or as running totals. Each is refused with its entry's code or
// runs with a warning that names the cause; the inputs keep their bytes, and
// correct inputs (the bundled example) give no warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Harness.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kHead = "Input scores.dat\nOutput r.out\nScale 1 36 1\n";
const std::string kConvert = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";

struct Suspicious {
    std::string name;
    std::string control;  // run.ctl
    std::string data;     // scores.dat
    int status;           // exit status
    std::string err;      // standard error, exactly
    std::string out_end;  // how standard output ends
};

void PrintTo(const Suspicious& c, std::ostream* os) { *os << c.name; }

std::string Control(const std::string& message, int code) {
    return message + "\n (code " + std::to_string(code) + ")(control)\n";
}
std::string Simulation(const std::string& message, int code) {
    return message + "\n (code " + std::to_string(code) + ")(simulation)\n";
}

// The text as UTF-16, little-endian or big-endian, with or without a byte-order mark.
std::string Utf16(const std::string& text, bool little, bool mark) {
    std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

std::vector<Suspicious> Cases() {
    const std::string limit = ": expected the postsmoothing limit, a percentile rank as a proportion, such as "
                              "\"Limit 0.005\"";
    const std::string post = ": expected the postsmoothing parameters S, such as \"Postsmoothing 0.1 0.25 0.5\"";
    const std::string news = ": expected the log-linear degrees of Form X (the new form), such as \"New 2 3 4\"";
    const std::string scale = ": expected the minimum, maximum and increment of the scale, such as \"Scale 1 36 1\"";
    const std::string nul = "the line holds a NUL byte: the control file is not plain text (saved as UTF-16 "
                            "\"Unicode\" text?); save it as plain text (ASCII or UTF-8)";
    const std::string utf16 = "Input scores.dat\nOutput r.out\nScale 1 36 1\n";
    return {
        // A number with text after it, values run together.
        {"LimitInPercent", kHead + "Limit 0.3%\n", kData, 1,
         Err("run.ctl:4", "value 1 of the Limit line, \"0.3%\", is not a number (Limit is a proportion, not a "
                          "percentage: 0.3% is 0.003)" + limit),
         Control(kConvert, 3)},
        {"SmoothingValuesWithSemicolons", kHead + "Postsmoothing 0.1;0.5\n", kData, 1,
         Err("run.ctl:4", "value 1 of the Postsmoothing line, \"0.1;0.5\", is not a number (values are separated "
                          "by blanks, not semicolons: Postsmoothing 0.1 0.5)" + post),
         Control(kConvert, 5)},
        {"DegreesWithSemicolons", kHead + "New 2;3\nOld 2;3\n", kData, 1,
         Err("run.ctl:4", "value 1 of the New line, \"2;3\", is not a whole number (values are separated by "
                          "blanks, not semicolons: New 2 3)" + news),
         Control(kConvert, 9)},
        {"LettersAfterADegree", kHead + "New 12abc\nOld 2\n", kData, 1,
         Err("run.ctl:4", "value 1 of the New line, \"12abc\", is not a whole number (\"abc\" follows the number "
                          "12; a value is a number alone)" + news),
         Control(kConvert, 9)},
        {"ScaleWithCommaAndBlank", "Input scores.dat\nOutput r.out\nScale 1, 36, 1\n", kData, 1,
         Err("run.ctl:3", "value 1 of the Scale line, \"1,\", is not a number (values are separated by blanks, "
                          "not commas: Scale 1 36 1)" + scale),
         Control(kConvert, 17)},
        {"ScaleWithSemicolons", "Input scores.dat\nOutput r.out\nScale 1;36;1\n", kData, 1,
         Err("run.ctl:3", "the Scale line has 1 value, but needs exactly 3: values are separated by blanks, not "
                          "semicolons: Scale 1 36 1 (the minimum, maximum and increment of the scale, such as "
                          "\"Scale 1 36 1\")"),
         Control("\n\a\a ERROR-->The number of columns to read is not exactly 3 (min, max, step). ", 16)},
        // A fraction in a whole-number entry is read as its whole part; an
        // exponent gives the number it writes (40, refused as a degree).
        {"FractionalDegree", kHead + "New 2.5\nOld 2\n", kData, 0,
         Warn("run.ctl:4", "value 1 of the New line, \"2.5\", is not a whole number: read as 2"), kDone},
        {"DegreeWithAnExponent", kHead + "New 4e1\nOld 2\n", kData, 1, "",
         "\n\a ERROR-->presmoothing parameter is too large, 40 (Maximum is 15)\n\n (code 23)(simulation)\n"},
        // S values whose report labels are alike; two equal S values are not.
        {"SValuesThatPrintAlike", kHead + "Postsmoothing 0.001 0.004 0.125 0.12\n", kData, 0,
         Warn("run.ctl:4", "the S values 0.001 and 0.004 both print as S=0.00 in the report, whose labels have "
                           "two decimals, so their columns cannot be told apart there (the CSV and selection files "
                           "hold them in full)") +
             Warn("run.ctl:4", "the S values 0.125 and 0.12 both print as S=0.12 in the report, whose labels "
                               "have two decimals, so their columns cannot be told apart there (the CSV and "
                               "selection files hold them in full)"),
         kDone},
        {"EqualSValues", kHead + "Postsmoothing 0.1 0.1\n", kData, 0, "", kDone},
        // Values and lines that would be ignored.
        {"LimitWithAnUpperLimit", kHead + "Limit 0.005 0.995\n", kData, 0,
         Warn("run.ctl:4", "the Limit line has 2 values, but Limit is one value: 0.005 is read and \"0.995\" is "
                           "ignored (the upper limit is 1 minus the Limit)"),
         kDone},
        {"ScaleTwice", kHead + "Scale 0 40 2\n", kData, 0,
         Warn("run.ctl:4", "this Scale line replaces the Scale line of line 3 (an entry set twice takes its "
                           "later line)"),
         kDone},
        {"InputTwice", "Input other.dat\n" + kHead, kData, 0,
         Warn("run.ctl:2", "this Input line replaces the Input line of line 1 (an entry set twice takes its "
                           "later line)"),
         kDone},
        {"TwentyOneSmoothingValues",
         kHead + "Postsmoothing 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9 2 2.1\n",
         kData, 1, "", Simulation("\n\a ERROR-->too many postsmooth parameters, 21 (Maximum is 15)\n", 20)},
        // A control file saved as UTF-16.
        {"ControlFileInUtf16WithMark", Utf16(utf16, true, true), kData, 1, Err("run.ctl:1", nul),
         Control("\n \a\a ERROR-->Openning run.ctl failed", 1)},
        {"ControlFileInUtf16WithoutMark", Utf16(utf16, true, false), kData, 1, Err("run.ctl:1", nul),
         Control("\n \a\a ERROR-->Openning run.ctl failed", 1)},
        {"ControlFileInBigEndianUtf16", Utf16(utf16, false, true), kData, 1, Err("run.ctl:1", nul),
         Control("\n \a\a ERROR-->Openning run.ctl failed", 1)},
        // Data: a count of 1140 written "1 140" shifts the Form Y column.
        {"ThousandsWithABlank", kHead + "Columns 2 3 1\n", "10 3 2\n12 9 5\n15 14 1 140\n19 11 12\n24 6 10\n30 2 7\n",
         0,
         Warn("scores.dat:3", "the line has 4 fields, but line 1 has 3 (1 line has more than 3), so its columns "
                              "may not be those of the other lines: \"1 140\" looks like one number written with "
                              "a blank as thousands separator; write numbers without thousands separators "
                              "(1140, not 1 140)"),
         kDone},
        {"ScoresFromTheTopDown", kHead + "Columns 2 3 4\n",
         "5 3 2 30\n4 9 5 24\n3 14 9 19\n2 11 12 15\n1 6 10 12\n0 2 7 10\n", 0,
         Warn("scores.dat:1", "column 1 counts down from 5 on line 1 to 0 on line 6, like raw scores from the top "
                              "score down, but the lines are read from score 0 upward (line 1 is raw score 0): "
                              "if the lines run from the top score down, reverse their order") +
             Warn("scores.dat:2", "the scale score 24 (column 4) is below the 30 of line 1: a scale column should "
                                  "not decrease as the raw score rises"),
         kDone},
        // Two-decimal percentages of six score points: 100 within 6 x 0.005.
        {"Percentages", kHead,
         "6.67 4.44 10\n20.0 11.11 12\n31.11 20.0 15\n24.44 26.67 19\n13.33 22.22 24\n4.44 15.56 30\n", 0,
         Warn("scores.dat", "the Form X frequencies (column 1) have fractions and add up to 99.99: they look like "
                            "percentages, but the smoothing and the standard errors need counts of examinees; "
                            "give the frequencies") +
             Warn("scores.dat", "the Form Y frequencies (column 2) have fractions and add up to 100: they look "
                                "like percentages, but the smoothing and the standard errors need counts of "
                                "examinees; give the frequencies"),
         kDone},
        {"CumulativeFrequencies", kHead, "3 2 10\n12 7 12\n26 16 15\n37 28 19\n43 38 24\n45 45 30\n", 0,
         Warn("scores.dat", "the frequencies of both forms never decrease (Form X, column 1: from 3 to 45; Form "
                            "Y, column 2: from 2 to 45): they look like cumulative frequencies, but each line "
                            "needs the number of examinees with its score; give the frequencies"),
         kDone},
        // What looks alike but is right: text after the columns, placeholders
        // after a form's last score point, a score column counting up.
        {"CommentsAfterTheColumns", kHead, "3 2 10 # lowest\n9 5 12\n14 9 15 3 retested\n11 12 19\n6 10 24\n2 7 30\n",
         0, "", kDone},
        {"ShorterFormX", kHead, "3 2 10\n9 5 12\n14 9 15\n11 12 19\n6 10 24\n* 7 30\n* 3 33\n", 0, "", kDone},
        {"ScoresUpward", kHead + "Columns 2 3 4\n", "0 3 2 10\n1 9 5 12\n2 14 9 15\n3 11 12 19\n4 6 10 24\n",
         0, "", kDone},
    };
}

class SuspiciousInput : public ::testing::TestWithParam<Suspicious> {};

TEST_P(SuspiciousInput, IsRefusedOrWarnedAboutAndChangesNoInput) {
    const Suspicious& c = GetParam();
    Scratch s;
    s.Write("run.ctl", c.control);
    s.Write("scores.dat", c.data);
    s.Write("other.dat", kData);
    WriteTemplates(s);
    const std::map<std::string, std::string> inputs = Contents(s.work());

    const RunResult r = RunProgram(s, {"run.ctl"});
    ASSERT_NO_FATAL_FAILURE(ExpectRun(r, c.status, c.err, c.out_end));

    // The inputs keep their bytes; a refused run writes no report.
    ExpectUnchanged(inputs, s.work());
    EXPECT_EQ(fs::exists(s.work() / "r.out"), c.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SuspiciousInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Suspicious>& tested) { return tested.param.name; });

// A warning changes no output: the report of a run with an ignored Limit
// value is the report of the run without it.
TEST(SuspiciousInput, AWarningLeavesTheReportAsItWouldBe) {
    std::string reports[2];
    const char* lines[2] = {"Limit 0.01 0.99\n", "Limit 0.01\n"};
    for (int i = 0; i < 2; ++i) {
        Scratch s;
        s.Write("run.ctl", kHead + lines[i]);
        s.Write("scores.dat", kData);
        WriteTemplates(s);
        const RunResult r = RunProgram(s, {"run.ctl"});
        ASSERT_EQ(r.exit_status, 0) << r.out;
        EXPECT_EQ(r.err.empty(), i == 1) << r.err;
        reports[i] = ReadFile(s.work() / "r.out");
    }
    EXPECT_FALSE(reports[0].empty());
    EXPECT_TRUE(reports[0] == reports[1]);
}

// The bundled example is a correct input: no warning at all.
TEST(SuspiciousInput, TheBundledExampleGivesNoWarning) {
    Scratch s;
    for (const char* f : {"example.ctl", "example.dat"}) {
        s.Write(f, ReadFile(SourceDir() / "examples" / "random_groups" / f));
    }
    WriteTemplates(s);
    const RunResult r = RunProgram(s, {"example.ctl"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace moldanix::e2e
