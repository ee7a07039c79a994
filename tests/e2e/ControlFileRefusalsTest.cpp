// Control-file values the program cannot read as the user meant, or that mean
// nothing to the run: each is refused with its file and line on standard
// error and its code on the console, before anything is written, and the
// inputs keep their bytes. Beside them, the legal forms that look alike
// (a quoted name, a fraction in a whole-number entry) run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Harness.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;

// Shadow memory makes an address-space limit meaningless under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature, while GCC defines __SANITIZE_ADDRESS__. The call sits in an
// #if of its own because a preprocessor without __has_feature could not parse it on the #elif
// line.
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

const std::string kHead = "Input scores.dat\nOutput r.out\nScale 1 36 1\n";
// Ends each of the three messages about an unknown keyword. Standard error is compared exactly, so
// a keyword added to the program, or a changed order, has to be repeated here.
const std::string kKeywords =
    " (keywords: Anchor, Bivariate, Columns, Degrees, Input, Limit, Methods, New, Old, Output, Postsmoothing, "
    "Rawscale, Scale, Weight, Xgroup, Ygroup)";
// Console text shared by the rows whose value does not convert to a finite decimal number. It does
// not say which entry failed; the code after it does: 3 for Limit, 5 for Postsmoothing, 9 for New
// and 17 for Scale.
const std::string kConvert = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";
const std::string kWhatS = "S is the mean squared difference, in standard errors, allowed between the smoothed "
                           "and the unsmoothed equivalents (with 0 each direction's spline passes through its unsmoothed equivalents)";
// Stands in the middle of two messages and in parentheses at the end of a third, so it has neither
// a leading blank nor a final full stop.
const std::string kWhatLimit = "Limit is a proportion: 0.005 is half a percent, and the Form X scores whose "
                               "percentile rank is at or below it, or at or above 1 minus it, lie outside the "
                               "spline";
// Spacing and bell characters count, since standard output is compared byte for byte: this text
// has no blank after its first newline, while the next one has.
const std::string kLineConsole = "\n\a\a ERROR-->A line of the control file is too long (Maximum is 1 MiB).";
const std::string kNameConsole = "\n \a\a ERROR-->Invalid file name (write a name with blanks in double quotes).";

// One row of the table, filled by position. The members from argument on have defaults, so a row
// may stop after console; one that needs a later member spells out those before it, as in
// "run.ctl", {}, 0, kMiB + 1 to set long_comment. A member inserted in the middle would shift the
// values of such rows.
struct Refusal {
    std::string name;
    std::string control;  // run.ctl
    std::string data;     // scores.dat
    std::string err;      // standard error, exactly
    std::string console;  // how standard output ends: the message and the code line
    std::string argument = "run.ctl";
    std::map<std::string, std::string> extra = {};  // more input files
    // Built in the test, so that the test process stays small: a template of
    // this many bytes (0: none) and a comment line this long after the control file.
    std::size_t long_template = 0;
    // Counts the leading # but not the line end: kMiB + 1 makes a line of 1048577 characters, one
    // more than is allowed.
    std::size_t long_comment = 0;
    std::string zero_link = "";  // an input made a link to /dev/zero
    // In units of 1024 bytes, as ulimit -v takes them: 24 * 1024 is 24 MiB. The limit is ignored
    // under AddressSanitizer, where the row runs like the others.
    long address_limit_kb = 0;   // the run's address space is held to this, 0: not held
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure.
// Without it the raw bytes of the struct would be dumped.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Puts a newline before the code line itself. A message that already ends in one therefore gives a
// blank line between the two, as several Simulation rows expect.
std::string Control(const std::string& message, int code) {
    return message + "\n (code " + std::to_string(code) + ")(control)\n";
}
std::string Simulation(const std::string& message, int code) {
    return message + "\n (code " + std::to_string(code) + ")(simulation)\n";
}

// Inside single quotes the shell treats only the single quote specially, so each one closes the
// string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program run with its address space held to `limit_kb` (ulimit -v), so
// that reading more than a bounded amount ends it out of memory (code 5):
// the peak figures of a child include its parent's memory, and this test
// binary is large.
RunResult RunUnderAddressLimit(const Scratch& s, const std::string& argument, long limit_kb) {
    // The captured output is kept out of the work directory, because the caller compares that
    // directory's files before and after the run and would count these as written by the program.
    const fs::path out = s.io() / "limited_out.txt";
    const fs::path err = s.io() / "limited_err.txt";
    // The && chain keeps the program from starting without its directory or its limit. The limit
    // holds for this shell and what it becomes, not for the test process. With exec the program
    // replaces the shell, so the status tells of the program's own exit or signal; a shell left
    // waiting would turn a signal into an ordinary exit status.
    const std::string command = "cd " + ShellQuoted(s.work().string()) + " && ulimit -v " +
                                std::to_string(limit_kb) + " && exec " + ShellQuoted(ProgramPath()) + " " +
                                ShellQuoted(argument) + " </dev/null >" + ShellQuoted(out.string()) + " 2>" +
                                ShellQuoted(err.string());
    // On POSIX this is a wait status, not an exit code, hence the macros below. An exit and a
    // death by signal exclude each other, so at most one of the two fields is set.
    const int status = std::system(command.c_str());
    RunResult r;
    if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
}

// The line number in a row's expected message is counted in that row's own control text, so the
// two must be edited together. The ranks quoted for NoFormXScoreInsideTheLimits come from Form X
// frequencies 5, 5, 0, 0, 0, with half of a score's own frequency counted: 2.5 / 10 = 0.25, then
// (5 + 2.5) / 10 = 0.75, then 1.
std::vector<Refusal> Refusals() {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::string keyword = "\n\a\a ERROR-->Unknown keyword (its first three letters are not those of a keyword).";
    return {
        // Numbers are decimal.
        {"HexadecimalLimit", kHead + "Limit 0x10\n", kData,
         Err("run.ctl:4", "value 1 of the Limit line, \"0x10\", is not a decimal number (numbers are decimal; "
                          "hexadecimal, such as 0x10, is not read): expected the postsmoothing limit, a "
                          "percentile rank as a proportion, such as \"Limit 0.005\""),
         Control(kConvert, 3)},
        {"HexadecimalFloatS", kHead + "Postsmoothing 0x1p-2\n", kData,
         Err("run.ctl:4", "value 1 of the Postsmoothing line, \"0x1p-2\", is not a decimal number (numbers are "
                          "decimal; hexadecimal, such as 0x10, is not read): expected the postsmoothing "
                          "parameters S, such as \"Postsmoothing 0.1 0.25 0.5\""),
         Control(kConvert, 5)},
        {"HexadecimalDegree", kHead + "New 0x3\nOld 3\n", kData,
         Err("run.ctl:4", "value 1 of the New line, \"0x3\", is not a decimal whole number (numbers are decimal; "
                          "hexadecimal, such as 0x10, is not read): expected the log-linear degrees of Form X "
                          "(the new form), such as \"New 2 3 4\""),
         Control(kConvert, 9)},
        {"InfiniteS", kHead + "Postsmoothing inf\n", kData,
         Err("run.ctl:4", "value 1 of the Postsmoothing line, \"inf\", is not a finite number: expected the "
                          "postsmoothing parameters S, such as \"Postsmoothing 0.1 0.25 0.5\""),
         Control(kConvert, 5)},
        {"NanScaleMaximum", "Input scores.dat\nScale 1 nan 1\n", kData,
         Err("run.ctl:2", "value 2 of the Scale line, \"nan\", is not a finite number: expected the minimum, "
                          "maximum and increment of the scale, such as \"Scale 1 36 1\""),
         Control(kConvert, 17)},
        // Values that mean nothing to the run.
        {"ScaleMinimumAboveMaximum", "Input scores.dat\nOutput r.out\nScale 36 1 1\n", kData,
         Err("run.ctl:3", "the minimum of the Scale line, 36, is not below its maximum, 1: the values are the "
                          "lowest scale score, the highest and the increment, such as \"Scale 1 36 1\""),
         Simulation("\n\a ERROR-->scale minimum must be below the maximum, 36.00 1.00\n", 33)},
        {"ScaleIncrementZero", "Input scores.dat\nOutput r.out\nScale 1 36 0\n", kData,
         Err("run.ctl:3", "the increment of the Scale line, 0, is not positive: it is the step between rounded "
                          "scale scores (1 for whole scores, 0.5 for halves), such as \"Scale 1 36 1\""),
         Simulation("\n\a ERROR-->scale increment must be positive, 0.00\n", 26)},
        {"NegativeS", kHead + "Postsmoothing 0.1 -0.5\n", kData,
         Err("run.ctl:4", "value 2 of the Postsmoothing line, -0.5, is negative: " + kWhatS +
                              ", so it is 0 or more, such as \"Postsmoothing 0.1 0.25 0.5\""),
         Simulation("\n\a ERROR-->postsmoothing parameter is negative, -0.5 (Minimum is 0)\n", 34)},
        {"FirstSAboveOne", kHead + "\nPostsmoothing 2 0.5\n", kData,
         Err("run.ctl:5", "the first S of the Postsmoothing line, 2, is above 1.0, but the first S must not "
                          "exceed 1.0: " + kWhatS + ", such as \"Postsmoothing 0.1 0.25 0.5\""),
         "Invalid parameter for smoothing.\n"},
        {"NegativeLimit", kHead + "Limit -0.01\n", kData,
         Err("run.ctl:4", "the Limit line's -0.01 is not from 0 to below 0.5: " + kWhatLimit +
                              ", such as \"Limit 0.005\""),
         Simulation("\n\a ERROR-->postsmoothing limit is out of range, -0.01 (at least 0, below 0.5)\n", 35)},
        {"LimitInPercent", kHead + "Limit 5\n", kData,
         Err("run.ctl:4", "the Limit line's 5 is not from 0 to below 0.5: " + kWhatLimit +
                              ", such as \"Limit 0.005\"; for 5 percent write 0.05"),
         Simulation("\n\a ERROR-->postsmoothing limit is out of range, 5 (at least 0, below 0.5)\n", 35)},
        // Form X ranks 0.25, 0.75 and 1: none lies inside 0.3 to 0.7.
        {"NoFormXScoreInsideTheLimits", kHead + "Limit 0.3\n", "5 2 10\n5 5 12\n0 9 15\n0 12 19\n0 10 24\n",
         Err("run.ctl:4", "with the Limit line's 0.3, no Form X score has a percentile rank above 0.3 and below "
                          "0.7, so the spline has no score to smooth: make the limit smaller (" + kWhatLimit +
                              ")"),
         "\n \a ERROR-->No Form X score lies inside the postsmoothing limits.\n (code 36)(simulation)\n"},
        // Keywords that are not their entry's.
        {"SmoothingReadAsScale", kHead + "Smoothing 0.3\n", kData,
         Err("run.ctl:4", "\"Smoothing\" is not a keyword: by its first letter it would be read as Scale, but a "
                          "keyword of three or more letters must begin with the first three letters of its "
                          "entry's name" + kKeywords),
         Control(keyword, 18)},
        {"SampleReadAsScale", "Input scores.dat\nSample 1200\n", kData,
         Err("run.ctl:2", "\"Sample\" is not a keyword: by its first letter it would be read as Scale, but a "
                          "keyword of three or more letters must begin with the first three letters of its "
                          "entry's name" + kKeywords),
         Control(keyword, 18)},
        {"PresmoothingReadAsPostsmoothing", kHead + "Presmoothing 2\n", kData,
         Err("run.ctl:4", "\"Presmoothing\" is not a keyword: by its first letter it would be read as "
                          "Postsmoothing, but a keyword of three or more letters must begin with the first three "
                          "letters of its entry's name" + kKeywords),
         Control(keyword, 18)},
        // Names with blanks.
        {"InputNameWithBlanks", "Input spring scores.txt\nOutput r.out\n", kData,
         Err("run.ctl:1", "the Input line holds more than one word, \"spring scores.txt\": a file name with "
                          "blanks must be written in double quotes, such as Input \"spring scores.txt\""),
         Control(kNameConsole, 32), "run.ctl", {{"spring", kData}}},
        {"OutputNameWithBlanks", "Input scores.dat\nOutput my report.out\n", kData,
         Err("run.ctl:2", "the Output line holds more than one word, \"my report.out\": a file name with blanks "
                          "must be written in double quotes, such as Output \"my report.out\""),
         Control(kNameConsole, 32)},
        {"UnclosedQuote", "Input \"spring scores.txt\nOutput r.out\n", kData,
         Err("run.ctl:1", "the Input line's name begins with a double quote that is not closed: write the "
                          "whole name between two double quotes, such as Input \"spring scores.txt\""),
         Control(kNameConsole, 32)},
        // A column named twice.
        {"ColumnNamedTwice", kHead + "Columns 1 2 2\n", kData,
         Err("run.ctl:4", "the Columns line names column 2 twice, for the Form Y frequency and for the scale "
                          "score: each needs a column of its own, such as \"Columns 1 2 3\""),
         Control("\n\a\a ERROR-->A column is named twice in the Columns line (new, old, scale). ", 19)},
        // Lines longer than 1 MiB, and a stream without line ends.
        {"LineOverAMebibyte", kHead, kData,
         Err("run.ctl:4", "the line is longer than 1 MiB (1048576 characters) and is not read: a control line "
                          "holds a keyword and a few values (is this the control file?)"),
         Control(kLineConsole, 37), "run.ctl", {}, 0, kMiB + 1},
        {"LineOfAMebibyteThenALongerOne", kHead + "# " + std::string(kMiB - 2, '-') + "\r\n", kData,
         Err("run.ctl:5", "the line is longer than 1 MiB (1048576 characters) and is not read: a control line "
                          "holds a keyword and a few values (is this the control file?)"),
         Control(kLineConsole, 37), "run.ctl", {}, 0, kMiB + 1},
        {"DevZeroAsControlFile", "", kData,
         Err("/dev/zero:1", "the line is longer than 1 MiB (1048576 characters) and is not read: a control line "
                            "holds a keyword and a few values (is this the control file?)"),
         Control(kLineConsole, 37), "/dev/zero", {}, 0, 0, "", 24 * 1024},
        // A template longer than 16 MiB is an input refused before any output.
        {"TemplateOver16MiB", kHead, kData,
         Err("template_pre_eq.sas", "the graph template is longer than 16 MiB (16777216 bytes) and is not read: a "
                                    "template is a SAS program of a few kilobytes; nothing was written"),
         Simulation("\n \a ERROR-->Graph template template_pre_eq.sas is too long (Maximum is 16 MiB).", 38),
         "run.ctl", {}, (std::size_t{16} << 20) + 1},
        {"DevZeroAsTemplate", kHead, kData,
         Err("template_post.sas", "the graph template is longer than 16 MiB (16777216 bytes) and is not read: a "
                                  "template is a SAS program of a few kilobytes; nothing was written"),
         Simulation("\n \a ERROR-->Graph template template_post.sas is too long (Maximum is 16 MiB).", 38),
         "run.ctl", {}, 0, 0, "template_post.sas", 80 * 1024},
    };
}

// The control file, the data, the three templates and any extra inputs.
void WriteInputs(const Scratch& s, const std::string& control, const std::string& data,
                 const std::map<std::string, std::string>& extra) {
    // An empty control text leaves run.ctl out altogether, for a run whose argument names
    // something else.
    if (!control.empty()) s.Write("run.ctl", control);
    s.Write("scores.dat", data);
    // The templates come first as ordinary files, so that a row can afterwards replace one with an
    // overlong file or a link.
    WriteTemplates(s);
    // An extra input may bear the name scores.dat, as in the accepted cases that keep the default
    // data name; it is then written a second time with the same bytes.
    for (const auto& [name, bytes] : extra) s.Write(name, bytes);
}

// Holds no state: each row gets its own Scratch inside the test body, so rows cannot affect one
// another.
class ControlFileRefusal : public ::testing::TestWithParam<Refusal> {};

// Sets up the row's files, takes a snapshot of the work directory, runs the program, and compares
// exit status, both output streams and finally the directory with what the row and the snapshot
// say.
TEST_P(ControlFileRefusal, NamesTheLineWritesNothingAndKeepsTheInputs) {
    const Refusal& c = GetParam();
    Scratch s;
    WriteInputs(s, c.control, c.data, c.extra);
    // One byte over the limit in the row that uses it, 16777217, so a limit that is off by one
    // shows.
    if (c.long_template != 0) s.Write("template_pre_eq.sas", std::string(c.long_template, '*'));
    // Writes run.ctl again with the long line added. The control text must end in a newline, or
    // the comment would join its last entry. As the line is a comment, its length is the only
    // ground for refusing it. The # is one of the counted characters, hence the minus 1.
    if (c.long_comment != 0) s.Write("run.ctl", c.control + "#" + std::string(c.long_comment - 1, '-') + "\n");
    if (!c.zero_link.empty()) {
        // create_symlink throws if the name is already taken, and the template of that name has
        // just been written.
        fs::remove(s.work() / c.zero_link);
        fs::create_symlink("/dev/zero", s.work() / c.zero_link);
    }
    // Taken after the last change to the inputs and before the run; earlier, the replaced files
    // would look like changes made by the program.
    const std::map<std::string, std::string> inputs = Contents(s.work());

    // Refused at once: a stream is read no further than the limit, so the
    // run fits in a small address space.
    const RunResult r = c.address_limit_kb != 0 && !kUnderAsan
                            ? RunUnderAddressLimit(s, c.argument, c.address_limit_kb)
                            : RunProgram(s, {c.argument});
    ASSERT_FALSE(r.timed_out);
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    // The exit status is 1 for each refusal, whatever its code; the codes are told apart only by
    // the text on the console.
    EXPECT_EQ(r.exit_status, 1) << r.out;
    // Equality, not a search: a second message or a stray warning beside the expected one fails
    // the row too.
    EXPECT_EQ(r.err, c.err);
    // The argument is echoed as it was given, before the file is judged, so even /dev/zero appears
    // here.
    const std::string echo = "\n\nThe control file you entered is: " + c.argument + "\n";
    // The whole of standard output is compared, so nothing may be printed between the echo and the
    // refusal, such as a progress message.
    EXPECT_EQ(r.out, echo + c.console);

    // Nothing written, and every input has its bytes.
    const std::map<std::string, std::string> after = Contents(s.work());
    // Together with the lookup of each name below, equal counts mean the same set of files: none
    // added and none removed.
    EXPECT_EQ(after.size(), inputs.size());
    for (const auto& [name, bytes] : after) {
        // ASSERT rather than EXPECT, because inputs.at() on the next line throws for a name that
        // is not in the map.
        ASSERT_EQ(inputs.count(name), 1u) << name << " was written";
        // Compared inside EXPECT_TRUE so that a failure prints the file's name and not its
        // contents, which can exceed 16 MiB.
        EXPECT_TRUE(inputs.at(name) == bytes) << name << " changed";
    }
}

// The row's name becomes the last part of the test's name, so GoogleTest requires it to be unique
// in the table and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, ControlFileRefusal, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& tested) { return tested.param.name; });

// The legal forms beside them: the run goes on, with a warning where a value
// was not read as written.
struct Accepted {
    std::string name;
    std::string control;
    // Left empty where the form is fully legal, which demands that the run prints no warning at
    // all.
    std::string err;     // standard error, exactly
    // Given without the quotes of the Output line: it is looked for in the closing message and
    // opened as a file.
    std::string report;  // the report's name
    // The name the Input line should resolve to, again without quotes. The data is stored under it
    // as well as under scores.dat.
    std::string data_name = "scores.dat";
};

void PrintTo(const Accepted& a, std::ostream* os) { *os << a.name; }

// The plain TEST further down shares this name without using the fixture. They do not collide,
// because the parameterized tests are registered under the prefix Table/.
class ControlFileAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(ControlFileAccepted, RunsAndKeepsTheInputs) {
    const Accepted& c = GetParam();
    Scratch s;
    WriteInputs(s, c.control, kData, {{c.data_name, kData}});
    const std::map<std::string, std::string> inputs = Contents(s.work());

    const RunResult r = RunProgram(s, {"run.ctl"});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.err, c.err);
    const std::string done = "\nPlease close this window and see output file (" + c.report + ") for results.";
    // Guards the subtraction below: with output shorter than the expected ending it would wrap
    // around, and substr would throw instead of reporting a failure.
    ASSERT_GE(r.out.size(), done.size());
    // Only the ending is compared here, unlike in the refusals, as a completed run may print more
    // before it.
    EXPECT_EQ(r.out.substr(r.out.size() - done.size()), done);
    const std::string report = ReadFile(s.work() / c.report);
    // Shows that the name was taken whole: quotes removed, blanks kept, and a # inside the quotes
    // not read as the start of a comment.
    EXPECT_NE(report.find("Input file:\t" + c.data_name + "\n"), std::string::npos);

    // Checks the inputs only. The number of files is not compared, since a completed run adds its
    // report.
    ExpectUnchanged(inputs, s.work());
}

std::vector<Accepted> AcceptedCases() {
    return {
        {"QuotedNamesWithBlanks",
         "Input \"spring scores.txt\"   # the data\nOutput\t\"spring report.out\"\nScale 1 36 1\n", "",
         "spring report.out", "spring scores.txt"},
        {"QuotedNameWithAHash", "Input \"scores #2.dat\"\nOutput r.out\nScale 1 36 1\n", "", "r.out",
         "scores #2.dat"},
        {"FractionInADegree", kHead + "New 4.5\nOld 3\n",
         "moldanix: run.ctl:4: warning: value 1 of the New line, \"4.5\", is not a whole number: read as 4\n",
         "r.out"},
        {"FractionInAColumn", kHead + "Columns 1.9 2 3\n",
         "moldanix: run.ctl:4: warning: value 1 of the Columns line, \"1.9\", is not a whole number: read as 1\n",
         "r.out"},
        {"KeywordBeginningWithItsNamesThreeLetters", kHead + "Postsmoothing 0.5\nLimits 0.01\n",
         "moldanix: run.ctl:5: warning: \"Limits\" is read as Limit (only the first three letters count)\n",
         "r.out"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, ControlFileAccepted, ::testing::ValuesIn(AcceptedCases()),
                         [](const ::testing::TestParamInfo<Accepted>& tested) { return tested.param.name; });

// The fraction is read as its whole part: the report of "New 4.5" is the
// report of "New 4".
TEST(ControlFileAccepted, AFractionalDegreeGivesTheReportOfItsWholePart) {
    std::string reports[2];
    const char* lines[2] = {"New 4.5\nOld 3\n", "New 4\nOld 3\n"};
    for (int i = 0; i < 2; ++i) {
        // A fresh directory for each turn, so the second report cannot be a leftover of the first
        // run.
        Scratch s;
        WriteInputs(s, kHead + lines[i], kData, {});
        const RunResult r = RunProgram(s, {"run.ctl"});
        // Standard error is not checked, because the two runs differ there by design: only the one
        // with 4.5 warns.
        ASSERT_EQ(r.exit_status, 0) << r.out;
        reports[i] = ReadFile(s.work() / "r.out");
    }
    // Two empty strings would also be equal, so the comparison below proves something only once
    // this holds.
    EXPECT_FALSE(reports[0].empty());
    // Byte equality also means that the report shows the degree as used, 4, and not the 4.5 that
    // was written, and that it holds nothing that varies from run to run.
    EXPECT_TRUE(reports[0] == reports[1]);
}

}  // namespace
}  // namespace moldanix::e2e
