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

struct ReadResult {
    int16_t code = -1;
    std::string console;
    SimOptions options;
    std::string ifile;
    std::string ofile;
};

ReadResult ReadFile(const std::string& path) {
    ReadResult r;
    CaptureFile console;
    r.code = ReadControlFile(path, &r.options, &r.ifile, &r.ofile, console.get());
    r.console = console.Contents();
    return r;
}

ReadResult ReadText(const std::string& text) {
    TempDir dir;
    return ReadFile(dir.Write("run.ctl", text));
}

void ExpectSameOptions(const SimOptions& a, const SimOptions& b, const std::string& what) {
    EXPECT_EQ(a.nrep, b.nrep) << what;
    EXPECT_EQ(a.seed, b.seed) << what;
    EXPECT_EQ(a.smoothnum, b.smoothnum) << what;
    EXPECT_EQ(a.degreenum, b.degreenum) << what;
    EXPECT_EQ(a.newnum, b.newnum) << what;
    EXPECT_EQ(a.oldnum, b.oldnum) << what;
    EXPECT_EQ(a.smoothlimit, b.smoothlimit) << what;
    EXPECT_EQ(a.smoothpara, b.smoothpara) << what;
    EXPECT_EQ(a.degreepara, b.degreepara) << what;
    EXPECT_EQ(a.newpara, b.newpara) << what;
    EXPECT_EQ(a.oldpara, b.oldpara) << what;
    EXPECT_EQ(a.smoothtype, b.smoothtype) << what;
    EXPECT_EQ(a.datacols, b.datacols) << what;
    EXPECT_EQ(a.scaleprop, b.scaleprop) << what;
}

const char* const kConvert = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";

struct ErrorCase {
    std::string text;
    int16_t code;
    std::string message;
};

TEST(ReadControlFile, EveryErrorCodeHasItsExactMessage) {
    const std::vector<ErrorCase> cases = {
        {"L\n", 2, "\n \a\a ERROR-->Postsmoothing Limit parameter missing!"},
        {"L abc\n", 3, kConvert},
        {"P\n", 4, "\n\a\a ERROR-->Postsmoothing parameters missing or too many"},
        {"P0.3\n", 4, "\n\a\a ERROR-->Postsmoothing parameters missing or too many"},
        {"P 0.1 x\n", 5, kConvert},
        {"P 0.1 nan\n", 5, kConvert},
        {"D\n", 6, "\n\a\a ERROR-->Presmoothing parameters missing or too many"},
        {"D 1 q\n", 7, kConvert},
        {"N\n", 8, "\n\a\a ERROR-->Presmoothing New Form parameters missing or too many"},
        {"N 2 65537\n", 9, kConvert},
        {"Columns 1 2\n", 10,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). "},
        {"Columns 1 2 3 4\n", 10,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). "},
        {"C 1 2 x\n", 11, kConvert},
        {"C 1 2 65537\n", 11, kConvert},
        {"I\n", 12, "\n \a\a ERROR-->Input file missing!"},
        {"Out\n", 13, "\n \a\a ERROR-->Output file missing!"},
        {"Old\n", 14, "\n\a\a ERROR-->Presmoothing Old Form parameters missing or too many"},
        {"OL -32769\n", 15, kConvert},
        {"Scale 0 40\n", 16,
         "\n\a\a ERROR-->The number of columns to read is not exactly 3 (min, max, step). "},
        {"S 0 40 1e999\n", 17, kConvert},
        {"S 0 inf 1\n", 17, kConvert},
    };
    for (const auto& c : cases) {
        const ReadResult r = ReadText(c.text);
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_EQ(r.console, c.message) << c.text;
    }
}

TEST(ReadControlFile, UnopenableFileGivesCode1NamingIt) {
    TempDir dir;
    const std::string missing = (dir.path() / "no such.ctl").string();
    const ReadResult r = ReadFile(missing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.console, "\n \a\a ERROR-->Openning " + missing + " failed");

    const ReadResult empty = ReadFile("");
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.console, "\n \a\a ERROR-->Openning  failed");
}

TEST(ReadControlFile, ErrorStopsReadingAndKeepsWhatWasSet) {
    const ReadResult r = ReadText("I data.txt\nC 4 5 x\nOut report.txt\n");
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.ifile, "data.txt");
    EXPECT_EQ(r.ofile, "");  // the line after the error is not read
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

SimOptions FullFileOptions() {
    SimOptions o;
    o.smoothnum = 3;
    o.smoothpara[0] = 0.1;
    o.smoothpara[1] = 0.25;
    o.smoothpara[2] = 0.5;
    o.smoothlimit = 0.005;
    o.newnum = 3;
    o.newpara[0] = 2;
    o.newpara[1] = 3;
    o.newpara[2] = 4;
    o.oldnum = 1;
    o.oldpara[0] = 3;
    o.degreenum = 2;
    o.degreepara[0] = 1;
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
    EXPECT_EQ(r.ifile, "Data.TXT");  // values keep their letter case
    EXPECT_EQ(r.ofile, "report.txt");
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

TEST(ReadControlFile, LineEndConventionsGiveTheSameOptions) {
    std::string no_final_end = kFullFile;
    no_final_end.pop_back();
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"CR LF", ReplaceAll(kFullFile, "\n", "\r\n")},
        {"lone CR", ReplaceAll(kFullFile, "\n", "\r")},
        {"no final line end", no_final_end},
    };
    for (const auto& [name, text] : variants) {
        const ReadResult r = ReadText(text);
        EXPECT_EQ(r.code, 0) << name;
        ExpectSameOptions(r.options, FullFileOptions(), name);
        EXPECT_EQ(r.ifile, "Data.TXT") << name;
        EXPECT_EQ(r.ofile, "report.txt") << name;
    }
}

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
    const ReadResult r = ReadText("Post" + values + "\nN" + values + "\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.options.smoothnum, 19);
    EXPECT_EQ(r.options.newnum, 19);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(r.options.smoothpara[static_cast<std::size_t>(i)], i + 1.0);
        EXPECT_EQ(r.options.newpara[static_cast<std::size_t>(i)], i + 1);
    }
    EXPECT_EQ(r.options.smoothpara[19], 0.0);
    EXPECT_EQ(r.options.newpara[19], 0);
}

TEST(ReadControlFile, LineOf200CharactersIsReadAsTwoControlLines) {
    // Cut after 151 characters: "P 0.5" then blanks, and a second line
    // "I data.txt" padded to 49. Read whole, it would be a "P" line whose
    // value "I" does not convert (code 5).
    const std::string first = "P 0.5" + std::string(146, ' ');
    const std::string second = "I data.txt" + std::string(39, ' ');
    ASSERT_EQ(first.size() + second.size(), 200u);
    const ReadResult r = ReadText(first + second + "\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.options.smoothpara[0], 0.5);
    EXPECT_EQ(r.options.smoothnum, 1);
    EXPECT_EQ(r.ifile, "data.txt");
}

TEST(ReadControlFile, FileNameFieldIsLimitedByTheFieldBytes) {
    const std::string fits(146, 'n');
    EXPECT_EQ(ReadText("I " + fits + "\n").ifile, fits);
    const ReadResult too_long = ReadText("I " + fits + "n\n");
    EXPECT_EQ(too_long.code, 12);
}

}  // namespace
}  // namespace moldanix
