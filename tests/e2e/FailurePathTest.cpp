// Every way a run can be refused: the exact console text, a failing exit
// status, and neither a report nor a graph program left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;


// This is the name used when a row sets no argument, and also the name the row's control text is
// written under, so the two agree by default.
const std::string kCtl = "c.ctl";
// These lines name an existing data file and a writable output, so a row that appends one bad line
// fails for that line alone. The output name r.out is also what the test looks for afterwards.
const std::string kValidHead = "Input d.dat\nOutput r.out\n";

// One row of the table: the inputs of a run and the exact text it must print. The argument field
// comes last and has a default, so only the row about a missing control file has to give it.
struct Refusal {
    std::string name;
    std::string control;  // text of c.ctl; the run is given c.ctl unless `argument` is set
    std::string data;     // text of d.dat
    std::string message;  // what the failing stage prints
    std::string code_line;  // the closing line of the stage, empty for the smoothing check
    std::string argument = kCtl;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's short name in place of
// its raw contents.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// The closing line carries the stage as well as the number because the two stages reuse numbers: 2
// and 10 to 13 occur in both. Control(2) gives "\n (code 2)(control)\n", Simulation(2) the same
// with "(simulation)".
std::string Control(int code) { return "\n (code " + std::to_string(code) + ")(control)\n"; }
std::string Simulation(int code) { return "\n (code " + std::to_string(code) + ")(simulation)\n"; }

// The space goes before each copy, so the result can follow a key directly: "N" + Repeat("1", 3)
// is "N 1 1 1". A count of zero gives an empty string.
std::string Repeat(const std::string& value, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " " + value;
    return s;
}

// The space is reserved up front because the one large use is 32768 copies of a six-byte line,
// 196608 bytes in all.
std::string Lines(const std::string& line, int n) {
    std::string s;
    s.reserve(line.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// Seven control file rows expect this same text, for codes 3, 5, 7, 9, 11, 15 and 17, so only the
// code line tells which key was being read.
const std::string kConversion = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";

// Limits are tested one step past the edge: 16 values where 15 are allowed, degree 16, column 25,
// and 32768 score points against 32767. Rows that break a rule about degrees other than code 24
// give both forms a degree, so that the rule of being given together is not broken too. In "P0.3"
// the value is joined to the key, leaving no separate word after it, and the run must report the
// parameter as missing. The row with all frequencies zero has five lines, yet must be refused like
// the one with three.
std::vector<Refusal> Refusals() {
    return {
        // The control file reader, codes 1 to 17.
        {"Code1ControlFileMissing", "", kData, "\n \a\a ERROR-->Openning absent.ctl failed", Control(1),
         "absent.ctl"},
        {"Code2LimitWithoutValue", kValidHead + "Limit\n", kData,
         "\n \a\a ERROR-->Postsmoothing Limit parameter missing!", Control(2)},
        {"Code3LimitNotANumber", kValidHead + "L abc\n", kData, kConversion, Control(3)},
        {"Code4PostsmoothingWithoutValue", kValidHead + "P0.3\n", kData,
         "\n\a\a ERROR-->Postsmoothing parameters missing or too many", Control(4)},
        {"Code5PostsmoothingNotANumber", kValidHead + "P 0.1 x\n", kData, kConversion, Control(5)},
        {"Code6DegreesWithoutValue", kValidHead + "Degrees\n", kData,
         "\n\a\a ERROR-->Presmoothing parameters missing or too many", Control(6)},
        {"Code7DegreesNotANumber", kValidHead + "D two\n", kData, kConversion, Control(7)},
        {"Code8NewWithoutValue", kValidHead + "New\t \n", kData,
         "\n\a\a ERROR-->Presmoothing New Form parameters missing or too many", Control(8)},
        {"Code9NewNotANumber", kValidHead + "N 2 x\n", kData, kConversion, Control(9)},
        {"Code10TwoColumns", kValidHead + "Columns 1 2\n", kData,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). ", Control(10)},
        {"Code11ColumnNotANumber", kValidHead + "C 1 2 three\n", kData, kConversion, Control(11)},
        {"Code12InputWithoutValue", "Input\n", kData, "\n \a\a ERROR-->Input file missing!", Control(12)},
        {"Code13OutputWithoutValue", "Input d.dat\nOut\n", kData, "\n \a\a ERROR-->Output file missing!",
         Control(13)},
        {"Code14OldWithoutValue", kValidHead + "Old\n", kData,
         "\n\a\a ERROR-->Presmoothing Old Form parameters missing or too many", Control(14)},
        {"Code15OldNotANumber", kValidHead + "Old x\n", kData, kConversion, Control(15)},
        {"Code16TwoScaleValues", kValidHead + "Scale 0 40\n", kData,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (min, max, step). ", Control(16)},
        {"Code17ScaleNotANumber", kValidHead + "S 1 x 1\n", kData, kConversion, Control(17)},
        // The check of the first smoothing parameter.
        {"FirstSmoothingParameterAboveOne", kValidHead + "P 1.01 0.5\n", kData,
         "Invalid parameter for smoothing.\n", ""},
        // The analysis run: option limits first, then the data.
        {"Code20SixteenSValues", kValidHead + "P" + Repeat("0.1", 16) + "\n", kData,
         "\n\a ERROR-->too many postsmooth parameters, 16 (Maximum is 15)\n", Simulation(20)},
        {"Code21SixteenNewDegrees", kValidHead + "N" + Repeat("1", 16) + "\nOld 1\n", kData,
         "\n\a ERROR-->too many New Form parameters, 16 (Maximum is 15)\n", Simulation(21)},
        {"Code22SixteenOldDegrees", kValidHead + "N 1\nOld" + Repeat("1", 16) + "\n", kData,
         "\n\a ERROR-->too many Old Form parameters, 16 (Maximum is 15)\n", Simulation(22)},
        {"Code23DegreeSixteen", kValidHead + "N 2 16\nOld 2\n", kData,
         "\n\a ERROR-->presmoothing parameter is too large, 16 (Maximum is 15)\n", Simulation(23)},
        {"Code24NewWithoutOld", kValidHead + "N 2\n", kData,
         "\n\a ERROR-->New Form and Old Form parameters must be given together\n", Simulation(24)},
        {"Code25DegreeZero", kValidHead + "N 2\nOld 0\n", kData,
         "\n\a ERROR-->presmoothing parameter is too small, 0 (Minimum is 1)\n", Simulation(25)},
        {"Code26ScaleIncrementZero", kValidHead + "S 1 36 0\n", kData,
         "\n\a ERROR-->scale increment must be positive, 0.00\n", Simulation(26)},
        {"Code27TooManyScorePoints", kValidHead, Lines("1 1 1\n", 32768),
         "\n \a ERROR-->Too many score points in data file (Maximum is 32767).", Simulation(27)},
        {"Code10EmptyDataFile", kValidHead, "", "\n \a ERROR-->Invalid data file or invalid columns parameter.",
         Simulation(10)},
        {"Code10LonePointFrequency", kValidHead, kData + ". 3 31\n",
         "\n \a ERROR-->Invalid data file or invalid columns parameter.", Simulation(10)},
        {"Code10ColumnZero", kValidHead + "C 0 2 3\n", kData,
         "\n \a ERROR-->Invalid data file or invalid columns parameter.", Simulation(10)},
        {"Code11DataFileMissing", "Input absent.dat\nOutput r.out\n", kData, "\n \a ERROR-->Cannot open data file.",
         Simulation(11)},
        {"Code11NoInputLine", "# nothing but a comment\n", kData, "\n \a ERROR-->Cannot open data file.",
         Simulation(11)},
        {"Code12Column25", kValidHead + "C 1 2 25\n", kData,
         "\n \a ERROR-->Too many columns (should be less than 25).", Simulation(12)},
        {"Code2ThreeScorePoints", kValidHead, "1 1 1\n2 2 2\n3 3 3\n",
         "\n \a ERROR-->Too few valid entries in data file.", Simulation(2)},
        {"Code2AllFrequenciesZero", kValidHead, "0 1 1\n0 2 2\n0 3 3\n0 4 4\n0 5 5\n",
         "\n \a ERROR-->Too few valid entries in data file.", Simulation(2)},
        {"Code13OutputInMissingFolder", "Input d.dat\nOutput no-such-folder/r.out\n", kData,
         "\n \a ERROR-->Cannot create output file no-such-folder/r.out.", Simulation(13)},
    };
}

// The fixture holds no state, since each test makes its own Scratch and no row can see files from
// another.
class RefusedRun : public ::testing::TestWithParam<Refusal> {};

// Each row gets a fresh directory holding at most c.ctl and d.dat, so a report or graph program
// found there afterwards can only come from the run.
TEST_P(RefusedRun, PrintsItsMessageFailsAndWritesNothing) {
    const Refusal& c = GetParam();
    Scratch s;
    // An empty control text means that no control file is made at all, which is what the row for
    // code 1 needs. A row wanting an empty control file could not be written this way.
    if (!c.control.empty()) s.Write(kCtl, c.control);
    // The data file is written even when its text is empty, so the empty data row meets a file of
    // zero length and not a missing one. Rows about a missing data file name absent.dat or give no
    // Input line.
    s.Write("d.dat", c.data);
    const RunResult r = RunProgram(s, {c.argument});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    // Standard output is compared whole, so extra text before, between or after the parts fails
    // the row. For code 2 of the reader that is the echo of c.ctl, the message about the Limit
    // parameter, then "\n (code 2)(control)\n". The smoothing row has an empty code line and must
    // end with its message.
    EXPECT_EQ(r.out, "\n\nThe control file you entered is: " + c.argument + "\n" + c.message + c.code_line);
    EXPECT_FALSE(fs::exists(s.work() / "r.out"));
    for (const std::string& g : GraphFileNames()) EXPECT_FALSE(fs::exists(s.work() / g)) << g;
}

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores, or GoogleTest refuses it at startup.
INSTANTIATE_TEST_SUITE_P(EveryRefusal, RefusedRun, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& tested) { return tested.param.name; });

// The prompt's answer is the name even when it is empty: the run then fails
// to open it.
TEST(RefusedRunAtThePrompt, EmptyAnswerNamesNoFile) {
    // Nothing is written here: a temp.ctl in the directory would be read without a prompt.
    Scratch s;
    // With no argument and empty standard input, the program meets end of file at its prompt.
    const RunResult r = RunProgram(s, {}, "");
    EXPECT_EQ(r.exit_status, 1);
    // The empty name shows in two places: the echo ends right after its colon and space, and two
    // spaces stand between "Openning" and "failed".
    EXPECT_EQ(r.out, "\nPlease enter control file name here: \n\nThe control file you entered is: \n"
                     "\n \a\a ERROR-->Openning  failed" +
                         Control(1));
}

}  // namespace
}  // namespace moldanix::e2e
