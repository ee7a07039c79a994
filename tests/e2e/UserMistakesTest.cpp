// The mistakes users make every day in their control and data files: each
// is refused with its file and line named on standard error, or (where the
// input is legal but looks wrong) run unchanged with a warning; the input
// files are never changed.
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
// Ends standard output for a refused data file, bell character and spacing included. Code 10 of
// the simulation step differs from code 10 of the control step, which the TwoColumns row expects
// for a bad Columns line.
const std::string kFail10 = "\n \a ERROR-->Invalid data file or invalid columns parameter.\n (code 10)(simulation)\n";
// Begins with a blank because it is joined straight onto the end of a message. The list is
// compared exactly, so a keyword added to or dropped from the program's list must change here too.
const std::string kKeywords =
    " (keywords: Anchor, Bivariate, Columns, Degrees, Input, Limit, Methods, New, Old, Output, Postsmoothing, "
    "Rawscale, Scale, Weight, Xgroup, Ygroup)";

// Rows fill the members by position, so their order matters. The last two have defaults and most
// rows stop at out_end; a row that sets argument must also give absent, as ControlFileMissing does
// with {}.
struct Mistake {
    std::string name;
    // When empty, the test writes no run.ctl at all.
    std::string control;  // run.ctl
    std::string data;     // scores.dat
    int status;           // exit status
    std::string err;      // standard error exactly; "{WORK}" stands for the working directory
    std::string out_end;  // how standard output ends
    std::vector<std::string> absent = {};  // files the run must not create
    // What the program is given on its command line. It is kept apart from the file written so
    // that a row can name a control file that does not exist.
    std::string argument = "run.ctl";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Mistake.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }


std::string WithLine(const std::string& line, int at) {
    // kData with `line` inserted before its record `at` (0-based).
    std::string out;
    std::size_t pos = 0;
    // Each pass moves pos just past one more line end; at = 0 leaves it at the start. The index
    // must not exceed the number of lines in kData: with no line end left, find gives npos, and
    // npos + 1 wraps round to 0.
    for (int i = 0; i < at; ++i) pos = kData.find('\n', pos) + 1;
    out = kData.substr(0, pos) + line + kData.substr(pos);
    return out;
}

// Says 1 field because only blanks and tabs part fields: "3,2,10" is a single field, so column 3
// is not there.
const std::string kCommaLine =
    "1 field, but column 3 (scale score) is asked for: the fields are separated by commas, as in a "
    "spreadsheet's CSV file; separate them with blanks or tabs (save the sheet as tab-delimited text)";
const std::string kSemicolonLine =
    "1 field, but column 3 (scale score) is asked for: the fields are separated by semicolons, as in a "
    "spreadsheet's CSV file; separate them with blanks or tabs (save the sheet as tab-delimited text)";

// Each row becomes one test. Standard error is compared whole, so a row that expects several
// messages joins them in the order the program prints them, as SpreadsheetCsv does for its four
// lines.
std::vector<Mistake> Mistakes() {
    // Spelled out in full, prefix and line end included, because this warning is about a line that
    // is absent and so has no file and line to name.
    const std::string no_scale = "moldanix: warning: the control file has no Scale line: the scale from 1 to 36 "
                                 "by 1 is used (a line such as \"Scale 1 36 1\" sets it)\n";
    return {
        // The data file.
        {"HeaderRow", kHead + "Columns 2 3 4\n",
         "score newA oldB scale\n0 3 2 10\n1 9 5 12\n2 14 9 15\n3 11 12 19\n4 6 10 24\n", 1,
         Err("scores.dat:1", "column 2 holds \"newA\", which is not a number; a header line is not allowed "
                             "(delete line 1)"),
         kFail10},
        {"NaInsideAColumn", kHead, WithLine("NA 4 13\n", 2), 1,
         Err("scores.dat:3", "column 1 holds \"NA\", which is not a number, but line 4 has a number there: a "
                             "placeholder may only follow Form X's last score point (write 0 for a score that "
                             "nobody had)"),
         kFail10},
        {"NegativeFrequencyInsideAColumn", kHead, WithLine("4 -3 13\n", 2), 1,
         Err("scores.dat:3", "column 2 holds \"-3\", which is not a number, but line 4 has a number there: a "
                             "placeholder may only follow Form Y's last score point (write 0 for a score that "
                             "nobody had)"),
         kFail10},
        {"BlankLineInTheMiddle", kHead, WithLine("\n", 3), 1,
         Err("scores.dat:4", "the line is blank, but line 5 holds a record: every line up to the last is one "
                             "raw score, so a blank line would move the later scores; delete it"),
         kFail10},
        {"ScaleColumnTooShort", kHead, kData + "1 3\n", 1,
         Err("scores.dat:7", "2 fields, but column 3 (scale score) is asked for: every line up to the last "
                             "needs a field in each column read (a placeholder such as * where a form has no "
                             "score point)"),
         kFail10},
        // Every faulty line is named.
        {"SpreadsheetCsv", kHead, "3,2,10\n9,5,12\n14,9,15\n11,12,19\n", 1,
         Err("scores.dat:1", kCommaLine) + Err("scores.dat:2", kCommaLine) + Err("scores.dat:3", kCommaLine) +
             Err("scores.dat:4", kCommaLine),
         kFail10},
        {"SemicolonCsv", kHead, "3;2;10\r\n9;5;12\r\n", 1,
         Err("scores.dat:1", kSemicolonLine) + Err("scores.dat:2", kSemicolonLine), kFail10},
        {"ThousandsSeparator", kHead, WithLine("1,234 5 13\n", 2), 1,
         Err("scores.dat:3", "column 1 (Form X frequency) holds \"1,234\", which is not a number: write "
                             "numbers without thousands separators (1234, not 1,234)"),
         kFail10},
        {"NulByte", kHead, WithLine(std::string("4 4\0 13\n", 8), 1), 1,
         Err("scores.dat:2", "the line holds a NUL byte: the file is not plain text (saved as UTF-16 "
                             "\"Unicode\" text?); save it as plain text (ASCII or UTF-8)"),
         kFail10},
        {"LoneCrLineEnds", kHead, "3 2 10\r9 5 12\r14 9 15\r11 12 19\r", 1,
         Err("scores.dat:1", "the line holds a carriage return (CR) before its end: lines must end with LF or "
                             "CR LF, not with CR alone; convert the line ends"),
         kFail10},
        {"OnlyBlankLines", kHead, "\n\n \n", 1, Err("scores.dat", "the data file holds only blank lines"), kFail10},
        {"ThreeScorePoints", kHead, "3 2 10\n9 5 12\n14 9 15\n", 1,
         Err("scores.dat", "Form X has 3 score points (column 1), but a form needs at least 4"),
         "\n \a ERROR-->Too few valid entries in data file.\n (code 2)(simulation)\n"},
        {"DataFileMissing", "Input absent.dat\nOutput r.out\nScale 1 36 1\n", kData, 1,
         Err("absent.dat", "cannot open the data file: No such file or directory (looked for in \"{WORK}\"; a "
                           "name is taken relative to the working directory)"),
         "\n \a ERROR-->Cannot open data file.\n (code 11)(simulation)\n"},
        // Legal data that look wrong: the run goes on.
        {"ByteOrderMarkAndCrLf", kHead, "\xEF\xBB\xBF" + ToCrLf(kData), 0, "", kDone},
        {"TrailingTabsAndNoFinalLineEnd", kHead, "3\t2\t10\t\n9\t5\t12\t\n14\t9\t15\t\n11\t12\t19", 0, "", kDone},
        {"Proportions", kHead, "0.1 2 10\n0.3 5 12\n0.4 9 15\n0.2 12 19\n", 0,
         Warn("scores.dat", "the Form X frequencies (column 1) add up to 1: they look like proportions, but "
                            "the smoothing needs counts of examinees; give the frequencies"),
         kDone},
        {"DecreasingScale", kHead, "3 2 10\n9 5 12\n14 9 11\n11 12 19\n", 0,
         Warn("scores.dat:3", "the scale score 11 (column 3) is below the 12 of line 2: a scale column should "
                              "not decrease as the raw score rises"),
         kDone},
        {"ScaleOutsideTheScaleLine", "Input scores.dat\nOutput r.out\nScale 1 20 1\n", kData, 0,
         Warn("scores.dat:5", "the scale score 24 lies outside the Scale line's 1 to 20: the rounded scale "
                              "scores are held to that range"),
         kDone},
        {"TotalRow", kHead, kData + "* 45 33\n", 0,
         Warn("scores.dat:7", "the last Form Y frequency, 45, equals the sum of the others: if the line is a "
                              "total row, delete it"),
         kDone},
        {"NoScaleLine", "Input scores.dat\nOutput r.out\n", kData, 0, no_scale, kDone},
        {"ScoreColumnReadAsFormX", kHead, "0 3 2 10\n1 9 5 12\n2 14 9 15\n3 11 12 19\n4 6 13 24\n", 0,
         Warn("scores.dat", "column 1 reads 0, 1, 2, ... like raw scores, but it is read as the Form X "
                            "frequencies; if it holds the scores, add the line \"Columns 2 3 4\" to the "
                            "control file"),
         kDone},
        // The control file.
        {"LongCommentLine", "# " + std::string(181, '-') + "\n" + kHead, kData, 0, "", kDone},
        {"OutputAfter151Hashes", kHead + std::string(151, '#') + "Output hijack.out\n", kData, 0, "", kDone,
         {"hijack.out"}},
        {"ByteOrderMarkInTheControlFile", "\xEF\xBB\xBF" + kHead, kData, 0, "", kDone},
        {"CommentAfterTheValues", kHead + "New 3 4 # degrees\nOld 3 # old form\n", kData, 0, "", kDone},
        {"MisspelledOutput", "Input scores.dat\nOtuput r.out\nScale 1 36 1\n", kData, 0,
         Warn("run.ctl:2", "\"Otuput\" is ignored: no keyword begins with \"Ot\"" + kKeywords),
         "\nPlease close this window and see output file () for results.", {"r.out"}},
        {"PresmoothingIsNoKeyword", kHead + "Presmoothing 2\n", kData, 1,
         Err("run.ctl:4", "\"Presmoothing\" is not a keyword: by its first letter it would be read as "
                          "Postsmoothing, but a keyword of three or more letters must begin with the first "
                          "three letters of its entry's name" + kKeywords),
         "\n\a\a ERROR-->Unknown keyword (its first three letters are not those of a keyword).\n (code 18)(control)\n"},
        {"DegreesLine", kHead + "Degrees 2 3\n", kData, 0,
         Warn("run.ctl:4", "the degrees of a Degrees line are not used: the New and Old lines set the "
                           "presmoothing degrees"),
         kDone},
        {"TwoColumns", "Input scores.dat\r\nColumns 1 2\r\n", kData, 1,
         Err("run.ctl:2", "the Columns line has 2 values, but needs exactly 3: the columns of the Form X "
                          "frequency, the Form Y frequency and the scale score, such as \"Columns 1 2 3\""),
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). \n (code 10)(control)\n"},
        {"LimitNotANumber", kHead + "Limit 0,005\n", kData, 1,
         Err("run.ctl:4", "value 1 of the Limit line, \"0,005\", is not a number (write a decimal point, not a "
                          "comma: 0.5, not 0,5): expected the postsmoothing "
                          "limit, a percentile rank as a proportion, such as \"Limit 0.005\""),
         "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.\n (code 3)(control)\n"},
        {"ControlFileMissing", "", kData, 1,
         Err("absent.ctl", "cannot open the control file: No such file or directory (looked for in \"{WORK}\"; "
                           "a name is taken relative to the working directory)"),
         "\n \a\a ERROR-->Openning absent.ctl failed\n (code 1)(control)\n", {}, "absent.ctl"},
    };
}

// Works on its own copy and returns it unchanged when nothing matches, as for rows without
// "{WORK}". The text sought must not be empty: an empty string matches everywhere and the loop
// would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the sought text
    // is not replaced again. In "a{WORK}b" with "/t", the match is at 1 and the next search starts
    // at 3.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// Holds no state: each test makes its own Scratch, so rows cannot affect one another.
class UserMistake : public ::testing::TestWithParam<Mistake> {};

TEST_P(UserMistake, IsNamedOnStandardErrorAndChangesNoInput) {
    const Mistake& m = GetParam();
    Scratch s;
    // Leaves the directory without a run.ctl for the row that asks for absent.ctl.
    if (!m.control.empty()) s.Write("run.ctl", m.control);
    // Written for every row, even DataFileMissing, whose control file names absent.dat instead.
    s.Write("scores.dat", m.data);
    WriteTemplates(s);
    // Must come after the last set-up write and before the run; taken later, it would compare a
    // changed input with itself.
    const std::map<std::string, std::string> inputs = Contents(s.work());

    const RunResult r = RunProgram(s, {m.argument});
    // The path is resolved because the message gives the real working directory, while a temporary
    // directory may be reached through a symbolic link. canonical needs an existing path, which
    // the Scratch provides.
    const std::string err = Replace(m.err, "{WORK}", fs::canonical(s.work()).string());
    // A fatal failure inside a helper returns only from that helper; the wrapper stops the test
    // too, so the checks below do not run on a failed run.
    ASSERT_NO_FATAL_FAILURE(ExpectRun(r, m.status, err, m.out_end));
    // The check above covers only the end of standard output. This one searches all of it, both
    // ways: the words must appear for LimitNotANumber, whose ending has them, and nowhere for the
    // other rows.
    EXPECT_EQ(r.out.find("INTERNAL ERROR") != std::string::npos, m.out_end.find("INTERNAL ERROR") != std::string::npos)
        << r.out;

    // Every input is as it was; a refused run leaves no report.
    ExpectUnchanged(inputs, s.work());
    // Exit status 0 alone does not promise a report: MisspelledOutput exits with 0, but its Output
    // line was ignored, so no r.out may exist.
    EXPECT_EQ(fs::exists(s.work() / "r.out"), m.status == 0 && m.out_end == kDone);
    // Catches a file written under a wrong name by a run that otherwise succeeds, such as
    // hijack.out from the text after 151 hashes.
    for (const std::string& f : m.absent) EXPECT_FALSE(fs::exists(s.work() / f)) << f;
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, UserMistake, ::testing::ValuesIn(Mistakes()),
                         [](const ::testing::TestParamInfo<Mistake>& tested) { return tested.param.name; });

}  // namespace
}  // namespace moldanix::e2e
