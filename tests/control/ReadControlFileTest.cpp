// The control-file reader: entries, error codes and messages, line handling.
#include "control/MethodNames.h"
#include "control/ReadControlFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::CaptureFile;
using testing::TempDir;

// Everything one read leaves behind. ReadFile hands pointers to the members to the reader, so
// after an error they hold whatever was set before the reading stopped, and the tests can tell set
// entries from untouched ones. An untouched name is the empty string, and untouched options keep
// the defaults of SimOptions.
struct ReadResult {
    // No test expects -1, so a result that was never filled in cannot pass for success, which is
    // 0.
    int16_t code = -1;
    std::string console;
    SimOptions options;
    std::string ifile;
    std::string ofile;
    // The name the file was read under. Lines compares each diagnostic's file with it, and a test
    // compares it with the file recorded in the options.
    std::string path;
    Diagnostics diag;
};

// The default source is the real file system, for the tests that need a missing file, a folder or
// a device; ReadText passes a MemorySource instead. The outcome is taken apart into its code and
// its console text, because the tests check the two separately from the diagnostics.
ReadResult ReadFile(const std::string& path, InputSource& source = FileSystem()) {
    ReadResult r;
    r.path = path;
    const Outcome outcome = ReadControlFile(path, &r.options, &r.ifile, &r.ofile, &r.diag, source);
    r.code = outcome.code();
    r.console = outcome.text;
    return r;
}

// The diagnostics of a read, one formatted line each, with the file's path
// shown as "run.ctl".
std::vector<std::string> Lines(const ReadResult& r) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : r.diag.items()) {
        // A copy, since the items are only read here. The name is replaced only when it equals the
        // path that was read, so a diagnostic naming some other file still shows that name and
        // fails the comparison.
        Diagnostic copy = d;
        if (copy.file == r.path) copy.file = "run.ctl";
        lines.push_back(copy.Format());
    }
    return lines;
}

// Reads `text` as the control file run.ctl, held in memory.
ReadResult ReadText(const std::string& text) {
    // The source lives only for this call. The text is passed on byte for byte, so a test can hold
    // CR, NUL bytes or a byte-order mark. The file name is the "run.ctl" that the expected
    // diagnostics begin with.
    MemorySource source;
    source.files["run.ctl"] = text;
    return ReadFile("run.ctl", source);
}

// EXPECT rather than ASSERT, so one run shows every entry that differs, each labelled with `what`.
// Doubles are compared exactly: a value read from text must be the same double as the literal in
// the test. The fields scalegiven, lines and methods are not compared here and have tests of their
// own; a new option must be added here to be covered by the whole-options tests.
void ExpectSameOptions(const SimOptions& a, const SimOptions& b, const std::string& what) {
    EXPECT_EQ(a.nrep, b.nrep) << what;
    EXPECT_EQ(a.seed, b.seed) << what;
    EXPECT_EQ(a.smoothlimit, b.smoothlimit) << what;
    EXPECT_EQ(a.smoothpara, b.smoothpara) << what;
    EXPECT_EQ(a.degreepara, b.degreepara) << what;
    EXPECT_EQ(a.newpara, b.newpara) << what;
    EXPECT_EQ(a.oldpara, b.oldpara) << what;
    EXPECT_EQ(a.smoothtype, b.smoothtype) << what;
    EXPECT_EQ(a.datacols, b.datacols) << what;
    EXPECT_EQ(a.scaleprop, b.scaleprop) << what;
}

// The one console text shared by all the conversion errors in the tables (codes 3, 5, 7, 9, 11, 15
// and 17). It does not say which value failed, so the rows that use it rely on the code and the
// diagnostic to tell them apart.
const char* const kConvert = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";

// One refused line and what it must produce. The console message is compared whole. The diagnostic
// is compared as a beginning in the first table, so its rows may stop early, but whole in the
// table of values with text after their number.
struct ErrorCase {
    // Carries its own line end, because the tests join it directly to the lines around it.
    std::string text;
    int16_t code;
    std::string message;
    std::string diagnostic;  // the error on standard error, the line after a comment line
};

// Each row is one faulty line, abbreviated or in full. Several values sit just outside a limit:
// 65537 would become 1 if cut to 16 bits, so "C 1 2 65537" must give 11 and not 19 for a column
// named twice, and -32769 is one below the smallest 16-bit number. An empty quoted name counts as
// a missing one, so Input "" gives 12 and not the invalid-name code 32.
TEST(ReadControlFile, EveryErrorCodeHasItsExactMessage) {
    const std::vector<ErrorCase> cases = {
        {"L\n", 2, "\n \a\a ERROR-->Postsmoothing Limit parameter missing!",
         "moldanix: run.ctl:2: the Limit line has no value: expected the postsmoothing limit, a percentile rank as a proportion, such as \"Limit 0.005\""},
        {"L abc\n", 3, kConvert,
         "moldanix: run.ctl:2: value 1 of the Limit line, \"abc\", is not a number: expected the postsmoothing limit, a percentile rank as a proportion, such as \"Limit 0.005\""},
        {"P\n", 4, "\n\a\a ERROR-->Postsmoothing parameters missing or too many",
         "moldanix: run.ctl:2: the Postsmoothing line has no value: expected the postsmoothing parameters S, such as \"Postsmoothing 0.1 0.25 0.5\""},
        {"P0.3\n", 4, "\n\a\a ERROR-->Postsmoothing parameters missing or too many",
         "moldanix: run.ctl:2: the Postsmoothing line has no value: expected the postsmoothing parameters S, such as \"Postsmoothing 0.1 0.25 0.5\"; put a blank between the keyword and its values"},
        {"P 0.1 x\n", 5, kConvert,
         "moldanix: run.ctl:2: value 2 of the Postsmoothing line, \"x\", is not a number: expected the postsmoothing parameters S, such as \"Postsmoothing 0.1 0.25 0.5\""},
        {"P 0.1 nan\n", 5, kConvert,
         "moldanix: run.ctl:2: value 2 of the Postsmoothing line, \"nan\", is not a finite number: expected the postsmoothing parameters S, such as \"Postsmoothing 0.1 0.25 0.5\""},
        {"P 0,25\n", 5, kConvert,
         "moldanix: run.ctl:2: value 1 of the Postsmoothing line, \"0,25\", is not a number (write a "
         "decimal point, not a comma: 0.5, not 0,5)"},
        {"C 1 2,5 3\n", 11, kConvert,
         "moldanix: run.ctl:2: value 2 of the Columns line, \"2,5\", is not a number (write a decimal "
         "point"},
        {"D\n", 6, "\n\a\a ERROR-->Presmoothing parameters missing or too many",
         "moldanix: run.ctl:2: the Degrees line has no value: expected presmoothing degrees, such as \"Degrees 2 3\""},
        {"D 1 q\n", 7, kConvert,
         "moldanix: run.ctl:2: value 2 of the Degrees line, \"q\", is not a whole number from -32768 to 32767: expected presmoothing degrees, such as \"Degrees 2 3\""},
        {"N\n", 8, "\n\a\a ERROR-->Presmoothing New Form parameters missing or too many",
         "moldanix: run.ctl:2: the New line has no value: expected the log-linear degrees of Form X (the new form), such as \"New 2 3 4\""},
        {"N 2 65537\n", 9, kConvert,
         "moldanix: run.ctl:2: value 2 of the New line, \"65537\", is not a whole number from -32768 to 32767: expected the log-linear degrees of Form X (the new form), such as \"New 2 3 4\""},
        {"Columns 1 2\n", 10,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). ",
         "moldanix: run.ctl:2: the Columns line has 2 values, but needs exactly 3: the columns of the Form X frequency, the Form Y frequency and the scale score, such as \"Columns 1 2 3\""},
        {"Columns 1 2 3 4\n", 10,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). ",
         "moldanix: run.ctl:2: the Columns line has 4 values, but needs exactly 3: the columns of the Form X frequency, the Form Y frequency and the scale score, such as \"Columns 1 2 3\""},
        {"C 1 2 x\n", 11, kConvert,
         "moldanix: run.ctl:2: value 3 of the Columns line, \"x\", is not a whole number from -32768 to 32767: expected the columns of the Form X frequency, the Form Y frequency and the scale score, such as \"Columns 1 2 3\""},
        {"C 1 2 65537\n", 11, kConvert,
         "moldanix: run.ctl:2: value 3 of the Columns line, \"65537\", is not a whole number from -32768 to 32767"},
        {"I\n", 12, "\n \a\a ERROR-->Input file missing!",
         "moldanix: run.ctl:2: the Input line has no value: expected the name of the score data file, such as \"Input scores.dat\""},
        {"Out\n", 13, "\n \a\a ERROR-->Output file missing!",
         "moldanix: run.ctl:2: the Output line has no value: expected the name of the report file, such as \"Output report.out\""},
        {"Old\n", 14, "\n\a\a ERROR-->Presmoothing Old Form parameters missing or too many",
         "moldanix: run.ctl:2: the Old line has no value: expected the log-linear degrees of Form Y (the old form), such as \"Old 2 3 4\""},
        {"OL -32769\n", 15, kConvert,
         "moldanix: run.ctl:2: value 1 of the Old line, \"-32769\", is not a whole number from -32768 to 32767"},
        {"Scale 0 40\n", 16,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (min, max, step). ",
         "moldanix: run.ctl:2: the Scale line has 2 values, but needs exactly 3: the minimum, maximum and increment of the scale, such as \"Scale 1 36 1\""},
        {"S 0 40 1e999\n", 17, kConvert,
         "moldanix: run.ctl:2: value 3 of the Scale line, \"1e999\", is not a finite number"},
        {"S 0 inf 1\n", 17, kConvert,
         "moldanix: run.ctl:2: value 2 of the Scale line, \"inf\", is not a finite number"},
        // Numbers are decimal: hexadecimal is refused with the code of its value.
        {"L 0x10\n", 3, kConvert,
         "moldanix: run.ctl:2: value 1 of the Limit line, \"0x10\", is not a decimal number (numbers are "
         "decimal; hexadecimal, such as 0x10, is not read): expected the postsmoothing limit"},
        {"P 0.1 0x1p-2\n", 5, kConvert,
         "moldanix: run.ctl:2: value 2 of the Postsmoothing line, \"0x1p-2\", is not a decimal number"},
        {"N 0X3\n", 9, kConvert,
         "moldanix: run.ctl:2: value 1 of the New line, \"0X3\", is not a decimal whole number (numbers are "
         "decimal; hexadecimal, such as 0x10, is not read): expected the log-linear degrees"},
        {"C 0x1 2 3\n", 11, kConvert, "moldanix: run.ctl:2: value 1 of the Columns line, \"0x1\", is not a decimal whole"},
        {"Old -0x2\n", 15, kConvert, "moldanix: run.ctl:2: value 1 of the Old line, \"-0x2\", is not a decimal whole"},
        {"S 1 0x24 1\n", 17, kConvert, "moldanix: run.ctl:2: value 2 of the Scale line, \"0x24\", is not a decimal number"},
        {"D 0x2\n", 7, kConvert, "moldanix: run.ctl:2: value 1 of the Degrees line, \"0x2\", is not a decimal whole"},
        {"P infinity\n", 5, kConvert,
         "moldanix: run.ctl:2: value 1 of the Postsmoothing line, \"infinity\", is not a finite number"},
        // A keyword of three letters or more that is not its entry's.
        {"Smoothing 0.3\n", 18,
         "\n\a\a ERROR-->Unknown keyword (its first three letters are not those of a keyword).",
         "moldanix: run.ctl:2: \"Smoothing\" is not a keyword: by its first letter it would be read as "
         "Scale, but a keyword of three or more letters must begin with the first three letters of its "
         "entry's name (keywords: Anchor, Bivariate, Columns, Degrees, Input, Limit, Methods, New, Old, Output, Postsmoothing, "
    "Rawscale, Scale, Weight, Xgroup, Ygroup)"},
        {"Olx 3\n", 18,
         "\n\a\a ERROR-->Unknown keyword (its first three letters are not those of a keyword).",
         "moldanix: run.ctl:2: \"Olx\" is not a keyword: by its first two letters it would be read as Old, "
         "but"},
        // A column named twice.
        {"Columns 2 2 3\n", 19,
         "\n\a\a ERROR-->A column is named twice in the Columns line (new, old, scale). ",
         "moldanix: run.ctl:2: the Columns line names column 2 twice, for the Form X frequency and for the "
         "Form Y frequency: each needs a column of its own, such as \"Columns 1 2 3\""},
        {"Columns 4 1 4\n", 19,
         "\n\a\a ERROR-->A column is named twice in the Columns line (new, old, scale). ",
         "moldanix: run.ctl:2: the Columns line names column 4 twice, for the Form X frequency and for the "
         "scale score"},
        // A name line that is not one name.
        {"Input spring scores.txt # the data\n", 32,
         "\n \a\a ERROR-->Invalid file name (write a name with blanks in double quotes).",
         "moldanix: run.ctl:2: the Input line holds more than one word, \"spring scores.txt\": a file name "
         "with blanks must be written in double quotes, such as Input \"spring scores.txt\""},
        {"Output \"my report.out\n", 32,
         "\n \a\a ERROR-->Invalid file name (write a name with blanks in double quotes).",
         "moldanix: run.ctl:2: the Output line's name begins with a double quote that is not closed: write "
         "the whole name between two double quotes, such as Output \"spring scores.txt\""},
        {"Input \"a b\" c\n", 32,
         "\n \a\a ERROR-->Invalid file name (write a name with blanks in double quotes).",
         "moldanix: run.ctl:2: the Input line holds \"c\" after its name in quotes: a name line holds one "
         "name"},
        {"Input \"\"\n", 12, "\n \a\a ERROR-->Input file missing!",
         "moldanix: run.ctl:2: the Input line has an empty name (\"\"): expected the name of the score data "
         "file"},
        {"Output \"\" # none\n", 13, "\n \a\a ERROR-->Output file missing!",
         "moldanix: run.ctl:2: the Output line has an empty name"},
    };
    for (const auto& c : cases) {
        const ReadResult r = ReadText("# the error is on line 2\n" + c.text);
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.console, c.message) << c.text;
        // One error (after any keyword warning), naming the file and the line.
        const std::vector<std::string> lines = Lines(r);
        // ASSERT, because back() on an empty vector below would be undefined.
        ASSERT_FALSE(lines.empty()) << c.text;
        // The error must be the last item: the reading ends with it, while warnings about the same
        // line may stand before it.
        EXPECT_EQ(r.diag.items().back().kind, Diagnostic::Kind::kError) << c.text;
        // Only as many characters as the row gives are compared. If the diagnostic is shorter than
        // the row, substr returns all of it and the comparison fails instead of throwing.
        EXPECT_EQ(lines.back().substr(0, c.diagnostic.size()), c.diagnostic) << c.text;
    }
}

// Three names that cannot be read on the real file system: a missing file, an empty name and a
// folder. All give code 1. The missing name lies in a fresh temporary directory, so nothing can
// exist under it, and it holds a blank to show that the message repeats the name unchanged. The
// expected reasons are the system's own texts, such as "Is a directory".
TEST(ReadControlFile, UnopenableFileGivesCode1NamingIt) {
    TempDir dir;
    const std::string missing = (dir.path() / "no such.ctl").string();
    const ReadResult r = ReadFile(missing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, "\n \a\a ERROR-->Openning " + missing + " failed");

    // The file and text are checked directly and not through Lines, because the text itself
    // contains the path of the temporary directory, which differs from run to run.
    ASSERT_EQ(r.diag.items().size(), 1u);
    EXPECT_EQ(r.diag.items()[0].file, missing);
    EXPECT_EQ(r.diag.items()[0].text,
              "cannot open the control file: No such file or directory (looked for in \"" +
                  dir.path().string() + "\"; a name is taken relative to the working directory)");

    // With an empty name the console text has two blanks in a row where the name would stand, and
    // the diagnostic leaves out the folder it looked in.
    const ReadResult empty = ReadFile("");
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.console, "\n \a\a ERROR-->Openning  failed");
    // The diagnostic must name the file as a pair of quotes. Were its file field simply empty, it
    // would equal the path of this read and Lines would show it as run.ctl.
    EXPECT_EQ(Lines(empty),
              std::vector<std::string>{"moldanix: \"\": cannot open the control file: No such file or directory"});

    // A folder opens but cannot be read.
    const ReadResult folder = ReadFile(dir.path().string());
    EXPECT_EQ(folder.code, 1);
    ASSERT_EQ(folder.diag.items().size(), 1u);
    EXPECT_EQ(folder.diag.items()[0].text.substr(0, 44), "cannot read the control file: Is a directory");
}

// A name the source does not hold is refused as a missing file is.
TEST(ReadControlFile, ANameNotInTheSourceIsCode1) {
    MemorySource source;
    source.files["other.ctl"] = "Input d.dat\n";
    const ReadResult r = ReadFile("run.ctl", source);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, "\n \a\a ERROR-->Openning run.ctl failed");
    ASSERT_EQ(r.diag.items().size(), 1u);
    // The first 52 characters end inside "directory", so whatever the message adds after the
    // reason is left open here.
    EXPECT_EQ(r.diag.items()[0].text.substr(0, 52), "cannot open the control file: No such file or direct");
}

// The Columns values are stored one at a time as they convert. With "C 4 5 x" the first two are
// already 4 and 5 when x fails, and the third keeps its default of 3. Nothing is rolled back, so
// after an error the options may hold a half-read entry.
TEST(ReadControlFile, ErrorStopsReadingAndKeepsWhatWasSet) {
    const ReadResult r = ReadText("I data.txt\nC 4 5 x\nOut report.txt\n");
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.ifile, "data.txt");
    EXPECT_EQ(r.ofile, "");  // the line after the error is not read
    EXPECT_EQ(r.options.datacols, (std::array<int16_t, 3>{4, 5, 3}));
}

// "Hello", "Oxx" and "O" select no entry, so they are passed over and the code stays 0. "Oxx" is
// not refused with 18 despite its three letters, since no entry begins with "Ox". "#P 5" is a
// comment although P alone is a keyword.
TEST(ReadControlFile, CommentsBlanksAndUnknownKeywordsChangeNothing) {
    const ReadResult r = ReadText(
        "# a comment\n"
        "\n"
        "   # note\n"
        " \t \n"
        "Hello 1 2\n"
        "Oxx 1\n"
        "O\n"
        "#P 5\n");
    // Only the code, console and options are checked; the warnings such keywords give are pinned
    // by the test of undocumented keywords.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, "");
    ExpectSameOptions(r.options, SimOptions{}, "comments only");
    EXPECT_EQ(r.ifile, "");
    EXPECT_EQ(r.ofile, "");
}

// A control file setting every entry, with the values it should produce.
const char* const kFullFile =
    "postsmoothing 0.1 0.25 0.5\n"
    " \t\n"
    "i Data.TXT\t# the data\n"
    "oUT report.txt\n"
    "L .005\n"
    "new 2 3 4\n"
    "Old 3\n"
    "Degrees 1 2.5\n"
    "Columns 3 1 2\n"
    "scale -1.5 40 0.5\n";

// What kFullFile must produce. It starts from the defaults, so an entry the file does not mention
// must come out unchanged. ".005" is 0.005 without its leading zero, and the degrees "1 2.5"
// become 1 and 2 because a whole-number entry keeps the whole part.
SimOptions FullFileOptions() {
    SimOptions o;
    o.smoothpara = {0.1, 0.25, 0.5};
    o.smoothlimit = 0.005;
    o.newpara = {2, 3, 4};
    o.oldpara = {3};
    o.degreepara = {1, 2};
    o.datacols = {3, 1, 2};
    o.scaleprop = {-1.5, 40.0, 0.5};
    return o;
}

// The file mixes full words, single letters and odd letter case, and has a line of blanks and a
// comment after a tab. Its Degrees line causes warnings, yet the console text must stay empty:
// warnings go only to the diagnostics.
TEST(ReadControlFile, EveryEntrySetsItsFields) {
    const ReadResult r = ReadText(kFullFile);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, "");
    ExpectSameOptions(r.options, FullFileOptions(), "full file");
    EXPECT_EQ(r.ifile, "Data.TXT");  // values keep their letter case
    EXPECT_EQ(r.ofile, "report.txt");
}

// The search goes on after the inserted text, not at it. Turning "\n" into "\r\n" puts a new "\n"
// in the string, and looking from the same place again would find it forever. `from` must not be
// empty, since an empty string is found at every position. The argument is taken by value, so the
// caller's text is unchanged.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

TEST(ReadControlFile, LineEndConventionsGiveTheSameOptions) {
    std::string no_final_end = kFullFile;
    // Drops the last "\n", so the Scale line ends with the file. Its three values must still be
    // read, which the comparison of scaleprop shows.
    no_final_end.pop_back();
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"CR LF", ReplaceAll(kFullFile, "\n", "\r\n")},
        {"lone CR", ReplaceAll(kFullFile, "\n", "\r")},
        {"no final line end", no_final_end},
    };
    // A CR left on a line would show up in the names: "report.txt" is the last thing on its line,
    // so a stray one would end up in ofile.
    for (const auto& [name, text] : variants) {
        const ReadResult r = ReadText(text);
        EXPECT_EQ(r.code, 0) << name;
        ExpectSameOptions(r.options, FullFileOptions(), name);
        EXPECT_EQ(r.ifile, "Data.TXT") << name;
        EXPECT_EQ(r.ofile, "report.txt") << name;
    }
}

// A later, shorter list must not be laid over the earlier one. Overwriting in place would give
// {0.3, 0.25, 0.5} for the S values and {7, 6} for the degrees of Form X.
TEST(ReadControlFile, LaterListLineReplacesTheWholeList) {
    const ReadResult r = ReadText("postsmoothing 0.1 0.25 0.5\nP 0.3\nN 5 6\nN 7\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.options.smoothpara, (std::vector<double>{0.3}));
    EXPECT_EQ(r.options.newpara, (std::vector<int16_t>{7}));
}

TEST(ReadControlFile, ListConverts19ValuesAndCountsEveryValue) {
    // A keyword and 24 values: 25 fields, of which the splitter keeps 20;
    // the list's length is the number of values before a comment, for the
    // run's check.
    std::string values;
    for (int i = 1; i <= 24; ++i) values += " " + std::to_string(i);
    // The comment follows only the first list. Its "#" and "more" are not values, so that list
    // must count 24 like the others, not 26.
    const ReadResult r = ReadText("Post" + values + " # more\nN" + values + "\nOld" + values + "\nDegrees" + values + "\n");
    EXPECT_EQ(r.code, 0);
    // Every list holds an entry per value; the first 19 are converted.
    ASSERT_EQ(r.options.smoothpara.size(), 24u);
    // ASSERT for the lists that the loop below indexes, so a short one ends the test before it is
    // read past its end.
    ASSERT_EQ(r.options.newpara.size(), 24u);
    EXPECT_EQ(r.options.oldpara.size(), 24u);
    EXPECT_EQ(r.options.degreepara.size(), 24u);  // not used by the run, so not checked
    // Covers entries 0 to 18, which hold 1 to 19. The entries after them are counted but not
    // converted, so their contents are not checked.
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(r.options.smoothpara[static_cast<std::size_t>(i)], i + 1.0);
        EXPECT_EQ(r.options.newpara[static_cast<std::size_t>(i)], i + 1);
    }
}

// Guards against reading lines in pieces of a fixed size, where text far along a line would be
// taken for a line of its own.
TEST(ReadControlFile, LinesAreReadWholeWhateverTheirLength) {
    // A 200-character line is one line: the "I" is a value of the P line.
    const std::string first = "P 0.5" + std::string(146, ' ');
    const std::string second = "I data.txt" + std::string(39, ' ');
    const ReadResult r = ReadText(first + second + "\n");
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.ifile, "");
    EXPECT_EQ(Lines(r).back().substr(0, 59), "moldanix: run.ctl:1: value 2 of the Postsmoothing line, \"I\"");

    // Long comments, and a keyword after 151 '#', are comments.
    const ReadResult comments = ReadText("# " + std::string(181, 'c') + "\n" + std::string(151, '#') +
                                         "Output hijack.out\nInput d.dat\n");
    // Code 0 with no diagnostics: the keyword after the run of '#' must neither set the output
    // name nor even draw a warning.
    EXPECT_EQ(comments.code, 0);
    EXPECT_EQ(comments.console, "");
    EXPECT_TRUE(comments.diag.empty());
    EXPECT_EQ(comments.ofile, "");
    EXPECT_EQ(comments.ifile, "d.dat");

    // A name of any length, from a line of any length.
    const std::string name(5000, 'n');
    // 3000 blanks, the keyword and a name of 5000 characters. Leading blanks are skipped, and
    // neither the line nor the name is cut.
    const ReadResult named = ReadText(std::string(3000, ' ') + "Input " + name + "\nOut " + name + ".out\n");
    EXPECT_EQ(named.code, 0);
    EXPECT_EQ(named.ifile, name);
    EXPECT_EQ(named.ofile, name + ".out");
}

// A '#' that begins a field ends the values whether or not a blank follows it: "Old 2 #3 4" has
// one value, and "Columns 3 1 2 #new old scale" has exactly three and so passes the count check.
// The first line also opens with the UTF-8 byte-order mark.
TEST(ReadControlFile, HashFieldEndsTheValuesAndByteOrderMarkIsSkipped) {
    const ReadResult r = ReadText(
        "\xEF\xBB\xBFInput d.dat # the data\r\n"
        "New 3 4 5 6 # degrees\r\n"
        "Old 2 #3 4\r\n"
        "Columns 3 1 2 #new old scale\r\n"
        "Scale 1 36 1 #\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.diag.empty());
    EXPECT_EQ(r.options.scaleprop, (std::array<double, 3>{1, 36, 1}));
    EXPECT_EQ(r.ifile, "d.dat");
    EXPECT_EQ(r.options.newpara, (std::vector<int16_t>{3, 4, 5, 6}));
    EXPECT_EQ(r.options.oldpara.size(), 1u);
    EXPECT_EQ(r.options.datacols, (std::array<int16_t, 3>{3, 1, 2}));

    // With everything after the keyword a comment, the line has no value and is refused like a
    // bare "Input".
    EXPECT_EQ(ReadText("Input # a name comes here\n").code, 12);
    // Without the mark skipped, the first keyword would be unknown.
    const ReadResult bom = ReadText("\xEF\xBB\xBFOutput r.out\n");
    EXPECT_EQ(bom.ofile, "r.out");
    EXPECT_TRUE(bom.diag.empty());
}

// scalegiven tells a Scale line that was read from the default scale. The third line has two
// values and is refused with code 16, so it does not count as given.
TEST(ReadControlFile, ScaleLineIsRecorded) {
    EXPECT_FALSE(ReadText("Input d.dat\n").options.scalegiven);
    EXPECT_TRUE(ReadText("scale 0 40 2\n").options.scalegiven);
    EXPECT_FALSE(ReadText("Scale 0 40\n").options.scalegiven);
}

// Keywords outside the documented words and their beginnings are warned
// about with what they were taken as; the line numbers count CR LF as one
// line end.
TEST(ReadControlFile, UndocumentedKeywordsAreWarnedAbout) {
    // The "é" is written as two joined literals on purpose. A hexadecimal escape takes in all the
    // hex digits that follow it, and the "c" of "chelle" is one, so in a single literal it would
    // become a digit of the escape.
    const ReadResult r = ReadText(
        "# keywords as written\r\n"
        "post 0.1\r\n"
        "OUT r.out\r\n"
        "Pr 0.3\r\n"
        "Otuput x.out\r\n"
        "\r\n"
        "Oldform 2\r\n"
        "O 3\r\n"
        "Hello 1 2\r\n"
        "Degrees 2 3\r\n"
        "inp d.dat\r\n"
        "COLUMNS 1 2 3\r\n"
        "Newer 2\r\n"
        "\xC3\xA9" "chelle 1 36 1\r\n"
        "s 1 36 1\r\n"
        "L 0.01\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, "");
    // The list that ends each warning about an ignored keyword. Warnings about a keyword that was
    // read under another name do not carry it.
    const std::string known =
        " (keywords: Anchor, Bivariate, Columns, Degrees, Input, Limit, Methods, New, Old, Output, Postsmoothing, "
    "Rawscale, Scale, Weight, Xgroup, Ygroup)";
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "moldanix: run.ctl:4: warning: \"Pr\" is read as Postsmoothing "
                            "(only the first letter counts)",
                            "moldanix: run.ctl:4: warning: this Postsmoothing line replaces the Postsmoothing "
                            "line of line 2 (an entry set twice takes its later line)",
                            "moldanix: run.ctl:5: warning: \"Otuput\" is ignored: no keyword begins "
                            "with \"Ot\"" + known,
                            "moldanix: run.ctl:7: warning: \"Oldform\" is read as Old (only the first "
                            "three letters count)",
                            "moldanix: run.ctl:8: warning: \"O\" is ignored: it could be Old or Output" + known,
                            "moldanix: run.ctl:9: warning: \"Hello\" is ignored: no keyword begins with "
                            "\"H\"" + known,
                            "moldanix: run.ctl:10: warning: the degrees of a Degrees line are not "
                            "used: the New and Old lines set the presmoothing degrees",
                            "moldanix: run.ctl:13: warning: \"Newer\" is read as New (only the first "
                            "three letters count)",
                            "moldanix: run.ctl:14: warning: \"\xC3\xA9" "chelle\" is ignored: no keyword "
                            "begins with \"\xC3\xA9\"" + known,
                        }));
    EXPECT_EQ(r.ofile, "r.out");
    EXPECT_EQ(r.ifile, "d.dat");
    // The value from the "Pr" line, which replaced the 0.1 of the "post" line.
    EXPECT_EQ(r.options.smoothpara[0], 0.3);
    EXPECT_EQ(r.options.oldpara[0], 2);
    EXPECT_EQ(r.options.newpara[0], 2);
    EXPECT_EQ(r.options.degreepara.size(), 2u);
}

// A keyword of three letters or more must begin with the first three letters
// of the entry its first letter (two for O) selects; shorter keywords and
// beginnings of names are read as before.
TEST(ReadControlFile, KeywordsOfThreeLettersOrMoreMustBeginTheirEntrysName) {
    // One keyword and how it must be treated: refused with a code, read with a warning, or read in
    // silence.
    struct KeywordCase {
        std::string keyword;
        int16_t code;         // 18: refused
        std::string warning;  // the warning when it is read, "" for none
        // Three numbers that suit Scale as well as the list entries, so most rows need only a
        // keyword. The "Limits" row gives a single value instead, because Limit takes one and
        // would add a second warning about the extra values.
        std::string values = " 1 36 1";
    };
    const std::string three = "(only the first three letters count)";
    // The letters are compared without regard to case, so "PRE" is refused like "Presmoothing".
    // "Ouput" starts with "Ou", which selects Output, but "Oup" is not "Out", hence 18. "Scal3"
    // passes because its first three letters are right. "Sm" and "S1" are shorter than three and
    // go by the first letter alone. "Oxford" is ignored and not refused, since "Ox" selects no
    // entry to compare it with.
    const std::vector<KeywordCase> cases = {
        {"Smoothing", 18, ""}, {"Sample", 18, ""},    {"Presmoothing", 18, ""}, {"PRE", 18, ""},
        {"Inx", 18, ""},       {"Lix", 18, ""},       {"Clumns", 18, ""},       {"Ouput", 18, ""},
        {"Oldx", 0, "\"Oldx\" is read as Old " + three},
        {"Limits", 0, "\"Limits\" is read as Limit " + three, " 0.01"},
        {"Scal3", 0, "\"Scal3\" is read as Scale " + three},
        {"SCA", 0, ""}, {"sc", 0, ""}, {"Scale", 0, ""}, {"s", 0, ""},
        {"Sm", 0, "\"Sm\" is read as Scale (only the first letter counts)"},
        {"S1", 0, "\"S1\" is read as Scale (only the first letter counts)"},
        {"Ol", 0, ""},
        {"Oxford", 0, "\"Oxford\" is ignored: no keyword begins with \"Ox\" (keywords: Anchor, Bivariate, "
                      "Columns, Degrees, Input, Limit, Methods, New, Old, Output, Postsmoothing, Rawscale, Scale, "
                      "Weight, Xgroup, Ygroup)"},
    };
    for (const KeywordCase& c : cases) {
        const ReadResult r = ReadText("# a keyword on line 2\n" + c.keyword + c.values + "\n");
        EXPECT_EQ(r.code, c.code) << c.keyword;
        const std::vector<std::string> lines = Lines(r);
        // A refused keyword must give its error alone, with no warning before it. Only the
        // beginning is compared here; the full wording is checked in the table of error codes.
        if (c.code != 0) {
            ASSERT_EQ(lines.size(), 1u) << c.keyword;
            const std::string begins = "moldanix: run.ctl:2: \"" + c.keyword + "\" is not a keyword";
            EXPECT_EQ(lines[0].substr(0, begins.size()), begins) << c.keyword;
        } else if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty()) << c.keyword << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{"moldanix: run.ctl:2: warning: " + c.warning}) << c.keyword;
        }
    }
    // A refused keyword stops the reading there.
    const ReadResult r = ReadText("Input d.dat\nSample 1 10 1\nOutput r.out\n");
    // The Input line before the refused one keeps its effect, the Output line after it has none,
    // and "Sample 1 10 1" must not have set the scale although it begins with S.
    EXPECT_EQ(r.code, 18);
    EXPECT_EQ(r.ifile, "d.dat");
    EXPECT_EQ(r.ofile, "");
    EXPECT_FALSE(r.options.scalegiven);
}

// A double quote matters only as the first character of the name: my"file keeps its quote. Inside
// quotes a '#' belongs to the name, and right after the closing quote it starts a comment. Without
// quotes it starts a comment only at the beginning of a field, so "d.dat#x" is a whole name.
TEST(ReadControlFile, FileNamesMayBeQuotedToHoldBlanks) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Input \"spring scores.txt\"", "spring scores.txt"},
        {"Input\t\"spring\tscores.txt\"\t# tabs", "spring\tscores.txt"},
        {"Input \"a # b.dat\" # a comment", "a # b.dat"},
        {"Input \"x y\"# no blank before the comment", "x y"},
        {"Input \"#hash.dat\"", "#hash.dat"},
        {"Input my\"file", "my\"file"},
        {"Input d.dat#x", "d.dat#x"},
        {"Input d.dat # e.dat f.dat", "d.dat"},
    };
    for (const auto& [line, name] : names) {
        // Each row is followed by a quoted Output name that ends in CR LF. The CR after the
        // closing quote must count as the line end and not as text after the name, which would
        // give 32.
        const ReadResult r = ReadText(line + "\nOutput \"the report.out\"\r\n");
        EXPECT_EQ(r.code, 0) << line;
        EXPECT_EQ(r.ifile, name) << line;
        EXPECT_EQ(r.ofile, "the report.out") << line;
    }
    // A quoted name of any length.
    const std::string big(5000, 'b');
    EXPECT_EQ(ReadText("Input \"" + big + " " + big + "\"\n").ifile, big + " " + big);
    // More than one name, or what follows a quoted one, is refused.
    for (const char* line : {"Input a b", "Input \"a\" \"b\"", "Input \"a\"b", "Output r.out x", "Input \"a",
                             "Input \"a\"\""}) {
        const ReadResult r = ReadText(std::string(line) + "\n");
        // A refused line leaves its name unset: the first word of "Input a b" is not kept as a
        // guess.
        EXPECT_EQ(r.code, 32) << line;
        EXPECT_EQ(r.ifile, "") << line;
        EXPECT_EQ(r.ofile, "") << line;
    }
    // A long name line is suggested in the generic form.
    const ReadResult long_words = ReadText("Input " + std::string(30, 'a') + " " + std::string(30, 'b') + "\n");
    ASSERT_EQ(long_words.diag.items().size(), 1u);
    const std::string& text = long_words.diag.items()[0].text;
    // The last 33 characters are exactly the generic suggestion. The two words of 30 letters make
    // a name of 61 characters, which the message does not put into its example.
    EXPECT_EQ(text.substr(text.size() - 33), "such as Input \"spring scores.txt\"");
}

// The fraction is dropped toward zero, not rounded: 1.9 becomes 1 and -2.5 becomes -2. A warning
// is given only when something is lost, so "3.0" and "2e1" are read as 3 and 20 in silence, while
// "25e-1" is 2.5 and is warned about.
TEST(ReadControlFile, FractionsInWholeNumberEntriesAreReadAsTheirWholePart) {
    // An exponent gives the number's value: "2e1" is 20 and "25e-1" is 2.5.
    const ReadResult r = ReadText("New 4.5 3.0 2e1 25e-1\nOld -2.5\nColumns 1.9 2 3\nDegrees 2.25\nL 0.5\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "moldanix: run.ctl:1: warning: value 1 of the New line, \"4.5\", is not a whole "
                            "number: read as 4",
                            "moldanix: run.ctl:1: warning: value 4 of the New line, \"25e-1\", is not a whole "
                            "number: read as 2",
                            "moldanix: run.ctl:2: warning: value 1 of the Old line, \"-2.5\", is not a whole "
                            "number: read as -2",
                            "moldanix: run.ctl:3: warning: value 1 of the Columns line, \"1.9\", is not a whole "
                            "number: read as 1",
                            "moldanix: run.ctl:4: warning: value 1 of the Degrees line, \"2.25\", is not a whole "
                            "number: read as 2",
                            "moldanix: run.ctl:4: warning: the degrees of a Degrees line are not used: the New "
                            "and Old lines set the presmoothing degrees",
                        }));
    EXPECT_EQ(r.options.newpara.size(), 4u);
    EXPECT_EQ(r.options.newpara[0], 4);
    EXPECT_EQ(r.options.newpara[1], 3);
    EXPECT_EQ(r.options.newpara[2], 20);
    EXPECT_EQ(r.options.newpara[3], 2);
    EXPECT_EQ(r.options.oldpara[0], -2);
    EXPECT_EQ(r.options.datacols, (std::array<int16_t, 3>{1, 2, 3}));
    // A fraction that makes a column named twice is refused.
    const ReadResult twice = ReadText("Columns 1 1.5 3\n");
    // 1.5 is read as 1, so the columns are 1, 1 and 3. The check for a column named twice works on
    // the converted numbers, not on the text.
    EXPECT_EQ(twice.code, 19);
    // The warning comes first and the error after it, so the user sees where the second 1 came
    // from.
    EXPECT_EQ(twice.diag.items().front().kind, Diagnostic::Kind::kWarning);
}

// The limit is on the characters of a line without its line end. The '#' and 1048575 letters make
// exactly 1 MiB and are accepted, although CR LF follows them.
TEST(ReadControlFile, LinesLongerThanAMebibyteAreRefusedUnread) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // Exactly 1 MiB is read, also as the last line without a line end.
    const ReadResult at_limit = ReadText("Input d.dat\n#" + std::string(kMiB - 1, 'c') + "\r\nOutput r.out\n#" +
                                         std::string(kMiB - 1, 'c'));
    EXPECT_EQ(at_limit.code, 0);
    EXPECT_EQ(at_limit.ofile, "r.out");
    // The long line holds only blanks and would otherwise be ignored, so it is refused for its
    // length alone. The limit of the line is passed by one character.
    const ReadResult over = ReadText("Input d.dat\n\n" + std::string(kMiB + 1, ' ') + "\nOutput r.out\n");
    EXPECT_EQ(over.code, 37);
    EXPECT_EQ(over.console, "\n\a\a ERROR-->A line of the control file is too long (Maximum is 1 MiB).");
    EXPECT_EQ(Lines(over), std::vector<std::string>{
                               "moldanix: run.ctl:3: the line is longer than 1 MiB (1048576 characters) and is "
                               "not read: a control line holds a keyword and a few values (is this the "
                               "control file?)"});
    EXPECT_EQ(over.ifile, "d.dat");
    EXPECT_EQ(over.ofile, "");
    // A stream without line ends.
    const ReadResult zero = ReadFile("/dev/zero");
    // /dev/zero never ends and never has a line end, so the reader has to give up at the limit
    // instead of looking for the end of the line. Code 37, and not the 1 given for NUL bytes,
    // shows that the length is judged first.
    EXPECT_EQ(zero.code, 37);
    ASSERT_EQ(zero.diag.items().size(), 1u);
    EXPECT_EQ(zero.diag.items()[0].line, 1);
}

// The recorded file and line numbers let checks made after the reading point back to the control
// file, as the check of the methods against the design does.
TEST(ReadControlFile, RecordsTheLinesOfTheCheckedEntries) {
    const ReadResult r = ReadText("# lines\nLimit 0.01\nP 0.1\nScale 1 20 1\nP 0.3\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.options.lines.file, r.path);
    EXPECT_EQ(r.options.lines.limit, 2);
    EXPECT_EQ(r.options.lines.postsmoothing, 5);  // the line that set the values in use
    EXPECT_EQ(r.options.lines.scale, 4);
    // 0 means that no such line was read; it cannot be mistaken for a real line because lines
    // count from 1.
    const ReadResult none = ReadText("Input d.dat\n");
    EXPECT_EQ(none.options.lines.limit, 0);
    EXPECT_EQ(none.options.lines.postsmoothing, 0);
    EXPECT_EQ(none.options.lines.scale, 0);
}

// A value is a number as a whole: what follows a number is refused with the
// entry's conversion code and says what to write.
TEST(ReadControlFile, ValuesWithTextAfterTheirNumberAreRefusedWithAHint) {
    // These tails are shared by the rows below, where the whole diagnostic is compared, so a
    // change in an entry's expected text must be made here too.
    const std::string limit = ": expected the postsmoothing limit, a percentile rank as a proportion, such as "
                              "\"Limit 0.005\"";
    const std::string post = ": expected the postsmoothing parameters S, such as \"Postsmoothing 0.1 0.25 0.5\"";
    const std::string scale = ": expected the minimum, maximum and increment of the scale, such as \"Scale 1 36 1\"";
    const std::string news = ": expected the log-linear degrees of Form X (the new form), such as \"New 2 3 4\"";
    // The number of fields is checked before the values are converted. "Scale 1, 36, 1" has three
    // fields and fails on "1," with 17, but "Scale 1;36;1" is one field and fails the count with
    // 16. "Limit 0.3 %" has two fields and is still refused as a percentage, where another second
    // value would only be warned about. "New 1e5" is a whole number, 100000, but beyond 32767.
    const std::vector<ErrorCase> cases = {
        {"Limit 0.3%\n", 3, kConvert,
         "moldanix: run.ctl:2: value 1 of the Limit line, \"0.3%\", is not a number (Limit is a proportion, not a "
         "percentage: 0.3% is 0.003)" + limit},
        {"Limit 0.3 %\n", 3, kConvert,
         "moldanix: run.ctl:2: the Limit line holds \"0.3 %\", a percentage, but Limit is a proportion: 0.3 % is "
         "0.003" + limit},
        {"Limit .005x\n", 3, kConvert,
         "moldanix: run.ctl:2: value 1 of the Limit line, \".005x\", is not a number (\"x\" follows the number "
         ".005; a value is a number alone)" + limit},
        {"Postsmoothing 0.1;0.5\n", 5, kConvert,
         "moldanix: run.ctl:2: value 1 of the Postsmoothing line, \"0.1;0.5\", is not a number (values are "
         "separated by blanks, not semicolons: Postsmoothing 0.1 0.5)" + post},
        {"Postsmoothing 0.1,0.5\n", 5, kConvert,
         "moldanix: run.ctl:2: value 1 of the Postsmoothing line, \"0.1,0.5\", is not a number (values are "
         "separated by blanks, not commas: Postsmoothing 0.1 0.5)" + post},
        {"Postsmoothing 0.1 5%\n", 5, kConvert,
         "moldanix: run.ctl:2: value 2 of the Postsmoothing line, \"5%\", is not a number (write the number "
         "without a percent sign)" + post},
        {"New 2;3\n", 9, kConvert,
         "moldanix: run.ctl:2: value 1 of the New line, \"2;3\", is not a whole number (values are separated by "
         "blanks, not semicolons: New 2 3)" + news},
        {"New 12abc\n", 9, kConvert,
         "moldanix: run.ctl:2: value 1 of the New line, \"12abc\", is not a whole number (\"abc\" follows the "
         "number 12; a value is a number alone)" + news},
        {"Scale 1, 36, 1\n", 17, kConvert,
         "moldanix: run.ctl:2: value 1 of the Scale line, \"1,\", is not a number (values are separated by "
         "blanks, not commas: Scale 1 36 1)" + scale},
        {"Scale 1;36;1\n", 16, "\n\a\a ERROR-->The number of columns to read is not exactly 3 (min, max, step). ",
         "moldanix: run.ctl:2: the Scale line has 1 value, but needs exactly 3: values are separated by blanks, "
         "not semicolons: Scale 1 36 1 (the minimum, maximum and increment of the scale, such as \"Scale 1 36 "
         "1\")"},
        {"Columns 1,2,3\n", 10,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). ",
         "moldanix: run.ctl:2: the Columns line has 1 value, but needs exactly 3: values are separated by blanks, "
         "not commas: Columns 1 2 3 (the columns of the Form X frequency, the Form Y frequency and the scale "
         "score, such as \"Columns 1 2 3\")"},
        // Too few values that are not three when split at the commas: no hint.
        {"Scale 1,36\n", 16, "\n\a\a ERROR-->The number of columns to read is not exactly 3 (min, max, step). ",
         "moldanix: run.ctl:2: the Scale line has 1 value, but needs exactly 3: the minimum, maximum and "
         "increment of the scale, such as \"Scale 1 36 1\""},
        {"New 1e5\n", 9, kConvert,
         "moldanix: run.ctl:2: value 1 of the New line, \"1e5\", is not a whole number from -32768 to 32767" + news},
    };
    for (const ErrorCase& c : cases) {
        // The Input line at the end is correct by itself. The name staying empty shows that the
        // reading stopped at the error before it.
        const ReadResult r = ReadText("# a comment line\n" + c.text + "Input d.dat\n");
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.console, c.message) << c.text;
        ASSERT_EQ(Lines(r).size(), 1u) << c.text;
        EXPECT_EQ(Lines(r)[0], c.diagnostic) << c.text;
        EXPECT_EQ(r.ifile, "") << c.text;  // the reading stops at the error
    }
}

// Lines that read, but of which something is not used: a warning names it.
TEST(ReadControlFile, WarnsAboutValuesAndLinesThatAreNotUsed) {
    // Surplus or repeated entries are legal and the code stays 0. Limit reads its first value and
    // ignores the second, unlike Scale and Columns, where a wrong count is an error. The last line
    // gives no warning, because 4e1 and 2.0 are whole numbers.
    const ReadResult r = ReadText(
        "Limit 0.005 0.995\n"
        "Scale 1 36 1\n"
        "Input a.dat\n"
        "Scale 0 40 2 # the later one\n"
        "Input b.dat\n"
        "New 4e1 2.0\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, "");
    // Each replacement names both lines, the one in use and the one it replaced. The whole list is
    // compared, so an extra warning would fail too.
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "moldanix: run.ctl:1: warning: the Limit line has 2 values, but Limit is one value: "
                            "0.005 is read and \"0.995\" is ignored (the upper limit is 1 minus the Limit)",
                            "moldanix: run.ctl:4: warning: this Scale line replaces the Scale line of line 2 (an "
                            "entry set twice takes its later line)",
                            "moldanix: run.ctl:5: warning: this Input line replaces the Input line of line 3 (an "
                            "entry set twice takes its later line)",
                        }));
    EXPECT_EQ(r.options.smoothlimit, 0.005);
    EXPECT_EQ(r.options.scaleprop, (std::array<double, 3>{0, 40, 2}));
    EXPECT_EQ(r.ifile, "b.dat");
    // An exponent is read as the number it writes.
    EXPECT_EQ(r.options.newpara.size(), 2u);
    EXPECT_EQ(r.options.newpara[0], 40);
    EXPECT_EQ(r.options.newpara[1], 2);
}

// A file saved as UTF-16, with or without a byte-order mark, holds NUL bytes.
TEST(ReadControlFile, NulBytesAreRefusedAsAFileThatCannotBeRead) {
    const std::string text = "Input d.dat\nScale 1 36 1\n";
    // The text in the two byte orders of UTF-16. Each ASCII character becomes itself and a zero
    // byte: "I" is 49 00 in `le` and 00 49 in `be`.
    std::string le, be;
    for (char c : text) {
        le += std::string(1, c) + '\0';
        // The NUL is added as a char or through a counted string. Appending it as a "\0" literal
        // would add nothing, since such a string ends at its first NUL.
        be += std::string(1, '\0') + c;
    }
    const std::string nul = "the line holds a NUL byte: the control file is not plain text (saved as UTF-16 "
                            "\"Unicode\" text?); save it as plain text (ASCII or UTF-8)";
    const std::vector<std::pair<std::string, long>> files = {
        {"\xFF\xFE" + le, 1}, {le, 1}, {"\xFE\xFF" + be, 1}, {std::string("Input d.dat\nScale 1 36\0 1\n", 26), 2}};
    for (const auto& [bytes, line] : files) {
        const ReadResult r = ReadText(bytes);
        // The same code and console text as for a file that cannot be opened; only the diagnostic
        // tells the two apart.
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.console, "\n \a\a ERROR-->Openning " + r.path + " failed");
        EXPECT_EQ(Lines(r), std::vector<std::string>{"moldanix: run.ctl:" + std::to_string(line) + ": " + nul});
    }
}


// Names are matched without regard to case, and '_' counts as '-', so "Circle_Arc_Symmetric" is
// stored as circle-arc-symmetric. They are not abbreviated: "circle" is refused with 42 although
// two methods begin with it. A repeated name is kept once, with a warning. One row mixes methods
// of both designs and is accepted, because the reader does not judge which design the run has.
TEST(ReadControlFile, MethodsLineNamesMethodsOfEitherDesign) {
    struct Case {
        std::string line;
        int16_t code;
        std::vector<std::string> methods;
        std::string diagnostic;  // the one diagnostic, on line 2; empty: none
    };
    const std::vector<Case> cases = {
        {"Methods mean circle-arc", 0, {"mean", "circle-arc"}, ""},
        {"Methods Circle_Arc_Symmetric IDENTITY tucker", 0, {"circle-arc-symmetric", "identity", "tucker"}, ""},
        {"Methods mean mean", 0, {"mean"}, "moldanix: run.ctl:2: warning: the Methods line names mean twice: it is run once"},
        {"Methods", 41, {},
         "moldanix: run.ctl:2: the Methods line has no value: expected the names of equating methods, such as \"Methods "
         "mean circle-arc\""},
        {"Methods mean circle", 42, {},
         "moldanix: run.ctl:2: value 2 of the Methods line, \"circle\", is not a method: " +
             std::string("a random-groups run accepts identity mean circle-arc circle-arc-symmetric; a "
                         "common-item run accepts tucker levine-observed levine-true braun-holland chained-linear "
                         "frequency-estimation chained-equipercentile")},
    };
    for (const Case& c : cases) {
        const ReadResult r = ReadText("# methods\n" + c.line + "\n");
        EXPECT_EQ(r.code, c.code) << c.line;
        // The methods are compared only for lines that were accepted; what a refused line leaves
        // in the options is not fixed by this test.
        if (c.code == 0) {
            EXPECT_EQ(r.options.methods, c.methods) << c.line;
            EXPECT_EQ(r.options.lines.methods, 2) << c.line;
        }
        const std::vector<std::string> lines = Lines(r);
        if (c.diagnostic.empty()) {
            EXPECT_TRUE(lines.empty()) << c.line;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.line;
            EXPECT_EQ(lines[0], c.diagnostic) << c.line;
        }
    }
}

TEST(ReadControlFile, MethodsOfTheOtherDesignAreRefusedWithTheirLine) {
    ReadResult r = ReadText("# methods\nMethods mean tucker\n");
    ASSERT_EQ(r.code, 0);
    Diagnostics diag;
    const Outcome o = CheckMethodsForDesign(r.options, Design::kRandomGroups, &diag);
    EXPECT_EQ(o.code(), 42);
    // One diagnostic, for tucker alone: mean belongs to the random-groups design and must not be
    // named.
    ASSERT_EQ(diag.items().size(), 1u);
    Diagnostic d = diag.items()[0];
    d.file = "run.ctl";
    EXPECT_EQ(d.Format(),
              "moldanix: run.ctl:2: the method \"tucker\" is a method of a common-item (Xgroup) run, not of a random-groups "
              "run: a random-groups run accepts the methods identity mean circle-arc circle-arc-symmetric");
    // The same options are used again with methods of one design only, so they pass for random
    // groups and fail for common items. The null diagnostics pointer is allowed when only the
    // outcome is wanted.
    r.options.methods = {"mean", "circle-arc"};
    EXPECT_TRUE(CheckMethodsForDesign(r.options, Design::kRandomGroups, nullptr).ok());
    EXPECT_FALSE(CheckMethodsForDesign(r.options, Design::kCommonItem, nullptr).ok());
}

}  // namespace
}  // namespace moldanix
