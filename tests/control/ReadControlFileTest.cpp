// The control-file reader: entries, error codes and messages, line handling.
#include "control/ReadControlFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::CaptureFile;
using testing::TempDir;

// Checks the control-file reader from end to end: each test supplies text or a path, runs the real
// reader on a real file and inspects what comes back. ReadText writes the text to a temporary
// folder and hands the path to ReadFile, which gathers the return code, console output, options,
// file names and diagnostics into one ReadResult. Lines then turns the diagnostics into text that
// doesn't depend on the temporary path, so expected messages can be written as constants. The
// console messages and the diagnostics are two separate channels, and the tests hold each to its
// own wording.
struct ReadResult {
    // Starts at a value no test expects, so a code that was never assigned cannot pass for
    // success, which is 0.
    int16_t code = -1;
    std::string console;
    SimOptions options;
    std::string ifile;
    std::string ofile;
    // Kept so that Lines can recognise this path inside the diagnostics and replace it.
    std::string path;
    Diagnostics diag;
};

ReadResult ReadFile(const std::string& path) {
    ReadResult r;
    r.path = path;
    CaptureFile console;
    // The console text is fetched only after this call returns, when the reader has written
    // whatever it is going to write.
    r.code = ReadControlFile(path, &r.options, &r.ifile, &r.ofile, console.get(), &r.diag);
    r.console = console.Contents();
    return r;
}

// The diagnostics of a read, one formatted line each, with the file's path
// shown as "run.ctl".
std::vector<std::string> Lines(const ReadResult& r) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : r.diag.items()) {
        Diagnostic copy = d;
        // Only a file equal to the path that was read is renamed; a diagnostic naming something
        // else keeps its own name and would show up as a mismatch.
        if (copy.file == r.path) copy.file = "run.ctl";
        lines.push_back(copy.Format());
    }
    return lines;
}

// The folder object lives until the return value has been built, so the file exists for the whole
// read. The result holds its own strings and can be used after the folder object is gone.
ReadResult ReadText(const std::string& text) {
    TempDir dir;
    return ReadFile(dir.Write("run.ctl", text));
}

// Compares field by field with EXPECT, so one run reports each field that differs, labelled with
// `what`. The scalegiven flag is not compared, which lets the expected options leave it alone;
// ScaleLineIsRecorded checks it.
void ExpectSameOptions(const SimOptions& a, const SimOptions& b, const std::string& what) {
    EXPECT_EQ(a.nrep, b.nrep) << what;
    EXPECT_EQ(a.seed, b.seed) << what;
    EXPECT_EQ(a.smoothnum, b.smoothnum) << what;
    EXPECT_EQ(a.degreenum, b.degreenum) << what;
    EXPECT_EQ(a.newnum, b.newnum) << what;
    EXPECT_EQ(a.oldnum, b.oldnum) << what;
    // Doubles are compared exactly here and below: text such as "0.25" must convert to the same
    // double as the literal 0.25 in the test.
    EXPECT_EQ(a.smoothlimit, b.smoothlimit) << what;
    EXPECT_EQ(a.smoothpara, b.smoothpara) << what;
    EXPECT_EQ(a.degreepara, b.degreepara) << what;
    EXPECT_EQ(a.newpara, b.newpara) << what;
    EXPECT_EQ(a.oldpara, b.oldpara) << what;
    EXPECT_EQ(a.smoothtype, b.smoothtype) << what;
    EXPECT_EQ(a.datacols, b.datacols) << what;
    EXPECT_EQ(a.scaleprop, b.scaleprop) << what;
}

// Shared by the codes for a value that cannot be converted (3, 5, 7, 9, 11, 15 and 17). The
// console text alone can't tell them apart, so the code and the diagnostic have to.
const char* const kConvert = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";

struct ErrorCase {
    std::string text;
    int16_t code;
    std::string message;
    std::string diagnostic;  // the error on standard error, the line after a comment line
};

// Most keywords have two codes: one for a missing value or wrong count, one for a value that
// doesn't convert, such as 10 and 11 for Columns. Input and Output have just 12 and 13, since any
// text is a name. The whole-number cases sit just outside 16 bits: 65537 would wrap to 1 and
// -32769 to 32767, so a reader that narrowed before checking the range would accept them.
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
    };
    for (const auto& c : cases) {
        const ReadResult r = ReadText("# the error is on line 2\n" + c.text);
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.console, c.message) << c.text;
        // One error (after any keyword warning), naming the file and the line.
        const std::vector<std::string> lines = Lines(r);
        // Guards both back() calls below, because Lines yields one entry per diagnostic and back()
        // on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c.text;
        EXPECT_EQ(r.diag.items().back().kind, Diagnostic::Kind::kError) << c.text;
        // Only the beginning is compared, cut to the length of the expected text. A case may
        // therefore stop early, as the Columns case with 65537 does before the advice on what was
        // expected.
        EXPECT_EQ(lines.back().substr(0, c.diagnostic.size()), c.diagnostic) << c.text;
    }
}

TEST(ReadControlFile, UnopenableFileGivesCode1NamingIt) {
    TempDir dir;
    // The folder exists but the file doesn't, and the name contains a blank, so the messages must
    // carry the path whole.
    const std::string missing = (dir.path() / "no such.ctl").string();
    const ReadResult r = ReadFile(missing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, "\n \a\a ERROR-->Openning " + missing + " failed");

    // ASSERT rather than EXPECT, because the next lines index the first item.
    ASSERT_EQ(r.diag.items().size(), 1u);
    EXPECT_EQ(r.diag.items()[0].file, missing);
    EXPECT_EQ(r.diag.items()[0].text,
              "cannot open the control file: No such file or directory (looked for in \"" +
                  dir.path().string() + "\"; a name is taken relative to the working directory)");

    // An empty path has no folder to name, so the "looked for in" advice is absent from the
    // expected diagnostic.
    const ReadResult empty = ReadFile("");
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.console, "\n \a\a ERROR-->Openning  failed");
    EXPECT_EQ(Lines(empty),
              std::vector<std::string>{"moldanix: \"\": cannot open the control file: No such file or directory"});

    // A folder opens but cannot be read.
    const ReadResult folder = ReadFile(dir.path().string());
    // The code is the same as for a file that can't be opened; only the diagnostic's "cannot read"
    // tells the two apart. The 44 characters compared below are exactly the length of the expected
    // text.
    EXPECT_EQ(folder.code, 1);
    ASSERT_EQ(folder.diag.items().size(), 1u);
    EXPECT_EQ(folder.diag.items()[0].text.substr(0, 44), "cannot read the control file: Is a directory");
}

TEST(ReadControlFile, ErrorStopsReadingAndKeepsWhatWasSet) {
    const ReadResult r = ReadText("I data.txt\nC 4 5 x\nOut report.txt\n");
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.ifile, "data.txt");
    EXPECT_EQ(r.ofile, "");  // the line after the error is not read
    // Values are stored one at a time: 4 and 5 are already in place when "x" fails, and the third
    // column keeps its default of 3. After an error the options may thus be partly changed.
    EXPECT_EQ(r.options.datacols, (std::array<int16_t, 3>{4, 5, 3}));
}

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
    EXPECT_EQ(r.code, 0);
    // Ignored keywords produce warnings in the diagnostics, never on the console, so the console
    // stays empty here.
    EXPECT_EQ(r.console, "");
    ExpectSameOptions(r.options, SimOptions{}, "comments only");
    EXPECT_EQ(r.ifile, "");
    EXPECT_EQ(r.ofile, "");
}

// A control file setting every entry, with the values it should produce.
const char* const kFullFile =
    "postsmoothing 0.1 0.25 0.5\n"
    " \t\n"
    "i Data.TXT extra\n"
    "oUT report.txt\n"
    "L .005x\n"
    "new 2 3 4\n"
    "Old 3\n"
    "Degrees 1 2.5\n"
    "Columns 3 1 2\n"
    "scale -1.5 40 0.5\n";

// The expected result of kFullFile, written by hand on top of the defaults, so list elements
// beyond each count must still hold their default values.
SimOptions FullFileOptions() {
    SimOptions o;
    o.smoothnum = 3;
    o.smoothpara[0] = 0.1;
    o.smoothpara[1] = 0.25;
    o.smoothpara[2] = 0.5;
    // From ".005x": the leading number is taken and the letters after it are dropped, unlike
    // "abc", which has no number to take and gives code 3.
    o.smoothlimit = 0.005;
    o.newnum = 3;
    o.newpara[0] = 2;
    o.newpara[1] = 3;
    o.newpara[2] = 4;
    o.oldnum = 1;
    o.oldpara[0] = 3;
    o.degreenum = 2;
    o.degreepara[0] = 1;
    // From "2.5": the whole part is kept and the rest dropped without an error, whereas a decimal
    // comma, as in "2,5", is refused.
    o.degreepara[1] = 2;
    o.datacols = {3, 1, 2};
    o.scaleprop = {-1.5, 40.0, 0.5};
    return o;
}

TEST(ReadControlFile, EveryEntrySetsItsFields) {
    const ReadResult r = ReadText(kFullFile);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.console, "");
    ExpectSameOptions(r.options, FullFileOptions(), "full file");
    // The line also has a second field, "extra", which is not made part of the name.
    EXPECT_EQ(r.ifile, "Data.TXT");  // values keep their letter case
    EXPECT_EQ(r.ofile, "report.txt");
}

// The search resumes after the inserted text. Turning "\n" into "\r\n" needs this: a newline at 5
// becomes a pair at 5 and 6, and the next search starts at 7 instead of finding the same newline
// again. `from` must not be empty, since an empty string is found at every position and the loop
// would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

TEST(ReadControlFile, LineEndConventionsGiveTheSameOptions) {
    std::string no_final_end = kFullFile;
    // Drops the newline after the scale line, so the last entry ends at the end of the file and
    // must still be applied.
    no_final_end.pop_back();
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"CR LF", ReplaceAll(kFullFile, "\n", "\r\n")},
        {"lone CR", ReplaceAll(kFullFile, "\n", "\r")},
        {"no final line end", no_final_end},
    };
    // With lone CRs the text contains no newline at all; a reader that split only at "\n" would
    // take the file for one long postsmoothing line and fail at "i".
    for (const auto& [name, text] : variants) {
        const ReadResult r = ReadText(text);
        EXPECT_EQ(r.code, 0) << name;
        ExpectSameOptions(r.options, FullFileOptions(), name);
        EXPECT_EQ(r.ifile, "Data.TXT") << name;
        EXPECT_EQ(r.ofile, "report.txt") << name;
    }
}

// A later line overwrites only as many elements as it has values. "N 5 6" then "N 7" leaves a
// count of 1 and the elements 7, 6, so code using these lists must go by the count and not by the
// contents.
TEST(ReadControlFile, LaterListLineSetsCountAnewAndKeepsOlderTail) {
    const ReadResult r = ReadText("postsmoothing 0.1 0.25 0.5\nP 0.3\nN 5 6\nN 7\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.options.smoothnum, 1);
    EXPECT_EQ(r.options.smoothpara[0], 0.3);
    EXPECT_EQ(r.options.smoothpara[1], 0.25);  // beyond the count, kept
    EXPECT_EQ(r.options.newnum, 1);
    EXPECT_EQ(r.options.newpara[0], 7);
    EXPECT_EQ(r.options.newpara[1], 6);
}

TEST(ReadControlFile, ListTakesAtMost19Values) {
    // A keyword and 24 values: 25 fields, of which the splitter keeps 20.
    std::string values;
    for (int i = 1; i <= 24; ++i) values += " " + std::to_string(i);
    // The same 24 values go through a list of doubles and a list of whole numbers. The keyword
    // takes one of the 20 fields, which leaves 19 values; 20 to 24 are dropped without an error.
    const ReadResult r = ReadText("Post" + values + "\nN" + values + "\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.options.smoothnum, 19);
    EXPECT_EQ(r.options.newnum, 19);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(r.options.smoothpara[static_cast<std::size_t>(i)], i + 1.0);
        EXPECT_EQ(r.options.newpara[static_cast<std::size_t>(i)], i + 1);
    }
    // Index 19 is where the twentieth value would have gone, so its default of zero shows that
    // nothing was stored past the limit.
    EXPECT_EQ(r.options.smoothpara[19], 0.0);
    EXPECT_EQ(r.options.newpara[19], 0);
}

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
    EXPECT_EQ(comments.code, 0);
    EXPECT_EQ(comments.console, "");
    EXPECT_TRUE(comments.diag.empty());
    // Would be "hijack.out" if the run of 151 '#' were split off and the remainder read as a new
    // line.
    EXPECT_EQ(comments.ofile, "");
    EXPECT_EQ(comments.ifile, "d.dat");

    // A name of any length, from a line of any length.
    const std::string name(5000, 'n');
    // The 3000 leading blanks put the keyword far into the line, and the 5000-character names
    // would expose a fixed-size buffer in either the line or the name handling.
    const ReadResult named = ReadText(std::string(3000, ' ') + "Input " + name + "\nOut " + name + ".out\n");
    EXPECT_EQ(named.code, 0);
    EXPECT_EQ(named.ifile, name);
    EXPECT_EQ(named.ofile, name + ".out");
}

TEST(ReadControlFile, HashFieldEndsTheValuesAndByteOrderMarkIsSkipped) {
    // A field that begins with '#' ends the line's values whether or not a blank follows the sign:
    // "Old 2 #3 4" has one value, and "#new old scale" doesn't upset the exact count of three for
    // Columns.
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
    EXPECT_EQ(r.options.newnum, 4);
    EXPECT_EQ(r.options.newpara[3], 6);
    EXPECT_EQ(r.options.oldnum, 1);
    EXPECT_EQ(r.options.datacols, (std::array<int16_t, 3>{3, 1, 2}));

    // With the comment removed no value is left, so this is the same error as a bare "I".
    EXPECT_EQ(ReadText("Input # a name comes here\n").code, 12);
    // Without the mark skipped, the first keyword would be unknown.
    const ReadResult bom = ReadText("\xEF\xBB\xBFOutput r.out\n");
    EXPECT_EQ(bom.ofile, "r.out");
    EXPECT_TRUE(bom.diag.empty());
}

// The flag separates a scale given in the file from the default one, which the numbers alone
// couldn't do if they happened to agree. A Scale line with the wrong count fails with code 16 and
// leaves the flag unset.
TEST(ReadControlFile, ScaleLineIsRecorded) {
    EXPECT_FALSE(ReadText("Input d.dat\n").options.scalegiven);
    EXPECT_TRUE(ReadText("scale 0 40 2\n").options.scalegiven);
    EXPECT_FALSE(ReadText("Scale 0 40\n").options.scalegiven);
}

// Keywords outside the documented words and their beginnings are warned
// about with what they were taken as; the line numbers count CR LF as one
// line end.
TEST(ReadControlFile, UndocumentedKeywordsAreWarnedAbout) {
    const ReadResult r = ReadText(
        "# keywords as written\r\n"
        "post 0.1\r\n"
        "OUT r.out\r\n"
        "Presmoothing 0.3\r\n"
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
    const std::string known =
        " (keywords: Columns, Degrees, Input, Limit, New, Old, Output, Postsmoothing, Scale)";
    // Comparing the whole list also proves the silence of the other lines: "post", "OUT", "inp",
    // "COLUMNS", "s" and "L" are beginnings of keywords in some letter case and draw no warning.
    // Words starting with O are judged by two letters, since Old and Output share the first. The
    // accented letter must be quoted with both of its UTF-8 bytes.
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "moldanix: run.ctl:4: warning: \"Presmoothing\" is read as Postsmoothing "
                            "(only the first letter counts)",
                            "moldanix: run.ctl:5: warning: \"Otuput\" is ignored: no keyword begins "
                            "with \"Ot\"" + known,
                            "moldanix: run.ctl:7: warning: \"Oldform\" is read as Old (only the first "
                            "two letters count)",
                            "moldanix: run.ctl:8: warning: \"O\" is ignored: it could be Old or Output" + known,
                            "moldanix: run.ctl:9: warning: \"Hello\" is ignored: no keyword begins with "
                            "\"H\"" + known,
                            "moldanix: run.ctl:10: warning: the degrees of a Degrees line are not "
                            "used: the New and Old lines set the presmoothing degrees",
                            "moldanix: run.ctl:13: warning: \"Newer\" is read as New (only the first "
                            "letter counts)",
                            "moldanix: run.ctl:14: warning: \"\xC3\xA9" "chelle\" is ignored: no keyword "
                            "begins with \"\xC3\xA9\"" + known,
                        }));
    // The "Otuput" line was ignored, so the name from the earlier "OUT" line stands.
    EXPECT_EQ(r.ofile, "r.out");
    EXPECT_EQ(r.ifile, "d.dat");
    // "post" first set 0.1; "Presmoothing", read as Postsmoothing, then replaced it. A warning
    // about how a keyword is read doesn't stop its values from taking effect.
    EXPECT_EQ(r.options.smoothpara[0], 0.3);
    EXPECT_EQ(r.options.oldpara[0], 2);
    EXPECT_EQ(r.options.newpara[0], 2);
    // The degrees are still stored, even though the warning says that they are not used.
    EXPECT_EQ(r.options.degreenum, 2);
}

}  // namespace
}  // namespace moldanix
