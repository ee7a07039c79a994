// The score data file reader.
#include "scoredata/read_dist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <thread>
#include <array>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::TempDir;

// What one call of read_dist left behind. The counts start at -1 and the result at 99, values no
// test here expects of them, so an output the reader forgets to set fails a comparison instead of
// passing by luck.
struct Read {
    int32_t result = 99;
    int16_t ncat1 = -1;
    int16_t ncat2 = -1;
    ScoreData data;
    // Kept so that a test can compare it with the file a diagnostic names.
    std::string path;
    Diagnostics diag;
};

// Tests that need a real path (a missing file, a folder, a device, a pipe) call this with the
// default source; the others come through ReadText, which passes a source held in memory.
Read ReadPath(const std::string& path, std::array<int16_t, 3> cols = {1, 2, 3},
              InputSource& source = FileSystem()) {
    Read r;
    r.path = path;
    r.data.pdist1 = {42.0};  // stale contents that must not survive
    r.result = read_dist(path, cols, &r.ncat1, &r.ncat2, &r.data, &r.diag, source);
    return r;
}

// Counts one kind apart from the rest, so a test can require that a refusal gives errors and no
// warnings.
std::size_t Count(const Diagnostics& d, Diagnostic::Kind kind) {
    std::size_t n = 0;
    for (const Diagnostic& x : d.items()) n += x.kind == kind ? 1 : 0;
    return n;
}

// Reads `text` as the data file data.txt, held in memory.
Read ReadText(const std::string& text, std::array<int16_t, 3> cols = {1, 2, 3}) {
    // The key in the source and the path handed to ReadPath must be the same string, or the reader
    // would not find the text. The source lives until ReadPath has returned.
    MemorySource source;
    source.files["data.txt"] = text;
    return ReadPath("data.txt", cols, source);
}

// Line i of the 41-line fixture: three distinct, exactly representable values.
double NewFreq(int i) { return 2.0 * i; }
double OldFreq(int i) { return i + 0.5; }
double Scale(int i) { return 10.0 * i - 3.0; }

// 17 significant digits bring a double back unchanged, which lets the records be compared with ==.
// The longest such text is about 24 characters, well within the 64 of the buffer.
std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The separators are mixed on purpose: a blank and a tab, then two blanks. The text in eol goes
// straight after the scale score, so a caller can use it for a comment field or trailing blanks as
// well as for a line end.
std::string FortyOneLines(const std::string& eol = "\n") {
    std::string s;
    for (int i = 0; i < 41; ++i) {
        s += Num(NewFreq(i)) + " \t" + Num(OldFreq(i)) + "  " + Num(Scale(i)) + eol;
    }
    return s;
}

// A failed ASSERT here leaves this helper but not the test that called it, so the remaining
// variants still run; the text in what tells them apart. The size checks come before the loop
// because it indexes all three vectors.
void ExpectFortyOneRecords(const Read& r, const std::string& what) {
    // The first diagnostic is formatted only if there is one; items()[0] of an empty list would be
    // out of bounds.
    EXPECT_TRUE(r.diag.empty()) << what << ": " << (r.diag.empty() ? "" : r.diag.items()[0].Format());
    ASSERT_EQ(r.result, 41) << what;
    EXPECT_EQ(r.ncat1, 41) << what;
    EXPECT_EQ(r.ncat2, 41) << what;
    ASSERT_EQ(r.data.pdist1.size(), 41u) << what;
    ASSERT_EQ(r.data.pdist2.size(), 41u) << what;
    ASSERT_EQ(r.data.equfunc.size(), 41u) << what;
    for (int i = 0; i < 41; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(r.data.pdist1[k], NewFreq(i)) << what << " slot " << i;
        EXPECT_EQ(r.data.pdist2[k], OldFreq(i)) << what << " slot " << i;
        EXPECT_EQ(r.data.equfunc[k], Scale(i)) << what << " slot " << i;
    }
}

TEST(ReadDist, ReadsEveryLineInOrder) {
    ExpectFortyOneRecords(ReadText(FortyOneLines()), "LF");
    ExpectFortyOneRecords(ReadText(FortyOneLines("\r\n")), "CR LF");
    ExpectFortyOneRecords(ReadText(FortyOneLines(" # a comment field\n")), "fourth field");
    // An empty last line is counted but is no record.
    ExpectFortyOneRecords(ReadText(FortyOneLines() + "\n"), "empty last line");
    std::string no_final_end = FortyOneLines();
    no_final_end.pop_back();
    ExpectFortyOneRecords(ReadText(no_final_end), "no final line end");
    // What editors and spreadsheets add around correct data.
    ExpectFortyOneRecords(ReadText("\xEF\xBB\xBF" + FortyOneLines()), "UTF-8 byte-order mark");
    // The two added lines hold nothing but blanks, a tab and their CR LF: they must neither become
    // records 42 and 43 nor be reported as faulty.
    ExpectFortyOneRecords(ReadText("\xEF\xBB\xBF" + FortyOneLines("\r\n") + "\r\n \t\r\n"),
                          "byte-order mark, CR LF and blank CR LF lines at the end");
    ExpectFortyOneRecords(ReadText(FortyOneLines("\t\n")), "trailing tab");
    ExpectFortyOneRecords(ReadText(FortyOneLines(" \r\n")), "blank before CR LF");
    ExpectFortyOneRecords(ReadText(FortyOneLines() + "\n\n   \n\t\n"), "blank lines at the end");
    // Long, but below the 1 MiB at which a line is refused, and past the three columns read, so
    // its content does not matter.
    ExpectFortyOneRecords(ReadText(FortyOneLines(" " + std::string(100000, 'c') + "\n")),
                          "a 100000-character field after the columns read");
}

// The three numbers of cols are the fields of the Form X frequency, the Form Y frequency and the
// scale score, in this order, counted from 1.
TEST(ReadDist, ColumnsChooseTheFields) {
    // Columns 3, 1, 2 on "a b c": new from c, old from a, scale from b.
    const Read r = ReadText("1 2 3\n4 5 6\n", {3, 1, 2});
    ASSERT_EQ(r.result, 2);
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{3, 6}));
    EXPECT_EQ(r.data.pdist2, (std::vector<double>{1, 4}));
    EXPECT_EQ(r.data.equfunc, (std::vector<double>{2, 5}));
}

// The result is the number of records when positive. 0 stands for refused content or a column
// below 1, -1 for a file that cannot be opened and -2 for a column of 25 or more.
struct ResultCase {
    const char* name;
    std::string text;
    std::array<int16_t, 3> cols;
    int32_t expected;
    std::size_t errors = 1;  // of a refusal: one per faulty line
};

// The pairs mark the edges: 1e12 is accepted and 2e12 refused, and a column of 25 gives -2 even
// when a column 0 stands before it. A single record is accepted, since the least number of score
// points is not this function's concern. A lone point on the last line is refused, where a star
// would be a placeholder.
TEST(ReadDist, RefusesInvalidFilesAndColumns) {
    const std::vector<ResultCase> cases = {
        {"empty file", "", {1, 2, 3}, 0},
        {"no line has enough fields", "1 2\n3 4\n", {1, 2, 3}, 0, 2},
        {"blank lines only", "\n \n\t\n", {1, 2, 3}, 0},
        {"column 25", "1 2 3\n", {1, 2, 25}, -2},
        {"column 25 before a column 0", "1 2 3\n", {0, 25, 1}, -2},
        {"column 0", "1 2 3\n", {0, 2, 3}, 0},
        {"negative column", "1 2 3\n", {1, -1, 3}, 0},
        {"lone point", "1 2 3\n. 2 3\n", {1, 2, 3}, 0},
        {"new frequency overflows", "1 2 3\n1e999 2 3\n", {1, 2, 3}, 0},
        {"old frequency above 1e12", "1 2 3\n1 2e12 3\n", {1, 2, 3}, 0},
        {"scale not a number", "1 2 3\n1 2 x\n", {1, 2, 3}, 0},
        {"scale nan", "1 2 3\n1 2 nan\n", {1, 2, 3}, 0},
        {"scale inf", "1 2 3\n1 2 -inf\n", {1, 2, 3}, 0},
        {"scale overflows", "1 2 3\n1 2 1e999\n", {1, 2, 3}, 0},
        {"frequency of exactly 1e12 is accepted", "1e12 2 3\n", {1, 2, 3}, 1},
        {"number followed by text", "12.0x 2 3\n", {1, 2, 3}, 0},
        {"scale score followed by text", "1 2 3x\n", {1, 2, 3}, 0},
    };
    for (const auto& c : cases) {
        const Read r = ReadText(c.text, c.cols);
        EXPECT_EQ(r.result, c.expected) << c.name;
        // ReadPath put 42 into pdist1 beforehand, so the empty check also proves that a refusal
        // clears old contents, whether it comes from the columns or from a line.
        if (r.result <= 0) {
            EXPECT_TRUE(r.data.pdist1.empty() && r.data.pdist2.empty() && r.data.equfunc.empty())
                << c.name;
            // Every refusal says, as an error, what is wrong with each line.
            EXPECT_EQ(Count(r.diag, Diagnostic::Kind::kError), c.errors) << c.name;
        } else {
            EXPECT_TRUE(r.diag.empty()) << c.name;
        }
    }
}

// With valid columns the missing path gives -1, so -2 and 0 for bad columns show that these are
// checked before the file is opened. The counts must be set to 0 on this early way out too, not
// left at the -1 they start with.
TEST(ReadDist, ColumnChecksDoNotOpenTheFile) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.txt").string();
    const Read too_high = ReadPath(missing, {1, 2, 25});
    EXPECT_EQ(too_high.result, -2);
    EXPECT_EQ(too_high.ncat1, 0);
    EXPECT_EQ(too_high.ncat2, 0);
    EXPECT_EQ(ReadPath(missing, {0, 2, 3}).result, 0);
    EXPECT_EQ(ReadPath(missing, {1, 2, 3}).result, -1);
    EXPECT_EQ(ReadPath("", {1, 2, 3}).result, -1);
}

TEST(ReadDist, PlaceholdersGiveZeroAndAreNotCounted) {
    // 51 lines; the new-form column holds numbers on the first 41 only.
    std::string text;
    for (int i = 0; i < 51; ++i) {
        text += (i < 41 ? std::to_string(i + 1) : std::string(i % 2 ? "*" : "-")) + " " +
                std::to_string(100 + i) + " " + std::to_string(i) + "\n";
    }
    const Read r = ReadText(text);
    ASSERT_EQ(r.result, 51);
    EXPECT_EQ(r.ncat1, 41);
    EXPECT_EQ(r.ncat2, 51);
    ASSERT_EQ(r.data.pdist1.size(), 51u);
    for (int i = 0; i < 51; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A placeholder's slot holds 0 and the vector keeps its full 51 entries, so one index
        // serves all three columns. The score points are told from the padding by ncat1, not by
        // the size.
        EXPECT_EQ(r.data.pdist1[k], i < 41 ? i + 1.0 : 0.0) << i;
        EXPECT_EQ(r.data.pdist2[k], 100.0 + i) << i;
    }
}

TEST(ReadDist, OldFormPlaceholderZeroesTheScaleScoreToo) {
    const Read r = ReadText("1 2 -1.5\n3 * 7\n5 -3 x\n");
    ASSERT_EQ(r.result, 3);
    EXPECT_EQ(r.ncat1, 3);
    EXPECT_EQ(r.ncat2, 1);  // -3 is a placeholder, not a negative frequency
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(r.data.pdist2, (std::vector<double>{2, 0, 0}));
    EXPECT_EQ(r.data.equfunc, (std::vector<double>{-1.5, 0, 0}));
}

struct Refusal {
    const char* name;
    std::string text;
    std::array<int16_t, 3> cols;
    long line;            // the line the first error names, 0: the file as a whole
    std::string message;  // part of the error's text
    // Cases with two faulty lines set this to 2; line and message then describe the first of them.
    std::size_t errors = 1;  // one per faulty line
};

// Each mistake is refused (0) with one error naming its line and saying
// what is wrong.
TEST(ReadDist, RefusesWhatCannotBeReadAsMeant) {
    const std::string ok = "3 2 10\n9 5 12\n14 9 15\n";
    const std::vector<Refusal> cases = {
        {"header line", "score newA oldB scale\n0 3 2 10\n1 9 5 12\n", {2, 3, 4}, 1,
         "column 2 holds \"newA\", which is not a number; a header line is not allowed"},
        {"header line, default columns", "x y scale\n" + ok, {1, 2, 3}, 1,
         "column 1 holds \"x\", which is not a number; a header line is not allowed"},
        {"NA inside the Form X column", "3 2 10\nNA 5 12\n14 9 15\n", {1, 2, 3}, 2,
         "column 1 holds \"NA\", which is not a number, but line 3 has a number there: a "
         "placeholder may only follow Form X's last score point"},
        {"-3 inside the Form Y column", "3 2 10\n9 -3 12\n14 9 15\n", {1, 2, 3}, 2,
         "column 2 holds \"-3\", which is not a number, but line 3 has a number there"},
        {"* then a number further down", ok + "* 1 16\n* 2 17\n2 1 18\n", {1, 2, 3}, 4,
         "but line 6 has a number there"},
        {"blank line in the middle", "3 2 10\n9 5 12\n\n \t\n14 9 15\n", {1, 2, 3}, 3,
         "the line is blank, but line 5 holds a record"},
        {"blank first line", "\n" + ok, {1, 2, 3}, 1, "the line is blank, but line 2 holds a record"},
        {"short line in the middle", "3 2 10\n9 5\n14 9 15\n", {1, 2, 3}, 2,
         "2 fields, but column 3 (scale score) is asked for"},
        {"blank cells on the last line", ok + "2 7\n", {1, 2, 3}, 4,
         "2 fields, but column 3 (scale score) is asked for"},
        {"scale column shorter than the scores", "3 2 10\n9 5 12\n14 9\n11 12\n", {1, 2, 3}, 3,
         "2 fields, but column 3 (scale score) is asked for", 2},
        // The old-form column is the highest one: a short line is refused,
        // not read with a neighbouring field as the Form Y frequency.
        {"Form Y in the highest column, short line", "3 10 2\n9 12 5\n14 15\n", {1, 3, 2}, 3,
         "2 fields, but column 3 (Form Y frequency) is asked for"},
        {"Form X in the highest column", "2 10 3\n5 12 9\n9 15\n", {3, 1, 2}, 3,
         "column 3 (Form X frequency) is asked for"},
        {"comma-separated", "3,2,10\n9,5,12\n", {1, 2, 3}, 1,
         "1 field, but column 3 (scale score) is asked for: the fields are separated by commas, as "
         "in a spreadsheet's CSV file", 2},
        {"semicolon-separated", "3;2;10\n", {1, 2, 3}, 1, "the fields are separated by semicolons"},
        {"comma and blank separated", "3, 2, 10\n", {1, 2, 3}, 1,
         "column 1 (Form X frequency) holds \"3,\", which is not a number: the fields are "
         "separated by commas"},
        {"thousands separator", ok + "1,234 5 16\n", {1, 2, 3}, 4,
         "column 1 (Form X frequency) holds \"1,234\", which is not a number: write numbers "
         "without thousands separators"},
        {"decimal comma", "3 2 10\n9 5 12,5\n", {1, 2, 3}, 2,
         "column 3 (scale score) holds \"12,5\", which is not a number: write a decimal point"},
        {"number followed by text", "3 2 10\n9 5% 12\n", {1, 2, 3}, 2,
         "column 2 (Form Y frequency) holds \"5%\", which is not a number (a number must be the "
         "whole field)"},
        {"overflowing frequency", "3 2 10\n1e999 5 12\n", {1, 2, 3}, 2,
         "column 1 (Form X frequency) holds \"1e999\", which is out of range"},
        {"frequency above 1e12", "3 2e12 10\n", {1, 2, 3}, 1, "above the largest frequency accepted"},
        {"Form Y score point without a scale score", "3 2 10\n9 5 *\n", {1, 2, 3}, 2,
         "column 3 (scale score) holds \"*\", which is not a number: every score point of Form Y "
         "needs its scale score"},
        {"NUL byte", std::string("3 2 10\n9 5\0 12\n", 14), {1, 2, 3}, 2, "the line holds a NUL byte"},
        {"UTF-16 text", std::string("\xFF\xFE" "3\0 \0" "2\0\n\0", 10), {1, 2, 3}, 1,
         "the line holds a NUL byte: the file is not plain text"},
        {"lone CR line ends", "3 2 10\r9 5 12\r14 9 15\r", {1, 2, 3}, 1,
         "the line holds a carriage return (CR) before its end"},
        {"empty file", "", {1, 2, 3}, 0, "the data file is empty"},
        {"only blank lines", "\n \n\t\r\n", {1, 2, 3}, 0, "the data file holds only blank lines"},
        {"a megabyte of text after the records", ok + std::string(1 << 20, 'x') + "\n", {1, 2, 3}, 4,
         "1 field, but column 3 (scale score) is asked for"},
        {"column 25", ok, {1, 2, 25}, 0,
         "column 25 is asked for (Columns line), but column numbers must be below 25"},
        {"column 0", ok, {0, 2, 3}, 0, "column 0 is asked for (Columns line), but columns are counted from 1"},
    };
    for (const auto& c : cases) {
        const Read r = ReadText(c.text, c.cols);
        // The -2 hangs on the case's name: only the case called exactly "column 25" expects it, so
        // renaming that case changes what is checked.
        EXPECT_EQ(r.result, c.name == std::string("column 25") ? -2 : 0) << c.name;
        EXPECT_TRUE(r.data.pdist1.empty() && r.data.pdist2.empty() && r.data.equfunc.empty()) << c.name;
        // This and the count of errors below are compared with the same number, so together they
        // rule out a warning beside the errors. It is an ASSERT because items()[0] is read next.
        ASSERT_EQ(r.diag.items().size(), c.errors) << c.name;
        const Diagnostic& d = r.diag.items()[0];
        EXPECT_EQ(Count(r.diag, Diagnostic::Kind::kError), c.errors) << c.name;
        // The file is named as the caller wrote it, also for faults of the whole file or of the
        // columns, whose line is 0.
        EXPECT_EQ(d.file, r.path) << c.name;
        EXPECT_EQ(d.line, c.line) << c.name << ": " << d.text;
        EXPECT_NE(d.text.find(c.message), std::string::npos) << c.name << ": " << d.text;
    }
}

// The errors of a refused read as "LINE: TEXT", in order.
std::vector<std::string> Errors(const Read& r) {
    // Comparing the returned list as a whole checks the number, the order, the lines and the texts
    // of the errors at once. A warning among them fails the EXPECT in the loop.
    std::vector<std::string> out;
    for (const Diagnostic& d : r.diag.items()) {
        EXPECT_EQ(d.kind, Diagnostic::Kind::kError) << d.text;
        out.push_back(std::to_string(d.line) + ": " + d.text);
    }
    return out;
}

// One of value and refusal counts: an empty refusal means the field is read and compared with
// value; otherwise value is ignored.
struct NumberCase {
    const char* field;
    double value;         // when accepted
    std::string refusal;  // the error's text when refused; empty: accepted
};

// Hexadecimal fields are refused, though the C library's strtod would take them, and the message
// gives the decimal value to write: 0x1A is 26 and 0x1p3 is 1 times 2 to the 3rd, 8. An unfinished
// exponent (1e) or prefix (0x) is not a number at all and gets the general text.
TEST(ReadDist, NumbersAreDecimal) {
    const std::string x = "column 1 (Form X frequency) holds ";
    const std::string sc = "column 3 (scale score) holds ";
    // Each field stands as the Form X frequency of line 2 and as its scale score.
    const std::vector<NumberCase> frequencies = {
        {"16", 16, ""},
        {"1e3", 1000, ""},
        {"1E+2", 100, ""},
        {"2.5", 2.5, ""},
        {".5", 0.5, ""},
        {"5.", 5, ""},
        {"007", 7, ""},
        {"2.5e-1", 0.25, ""},
        {"0x10", 0, x + "\"0x10\", which is not a decimal number: numbers are read in decimal only (write 16, "
                        "not 0x10)"},
        {"0X1A", 0, x + "\"0X1A\", which is not a decimal number: numbers are read in decimal only (write 26, "
                        "not 0X1A)"},
        {"0x1p3", 0, x + "\"0x1p3\", which is not a decimal number: numbers are read in decimal only (write 8, "
                         "not 0x1p3)"},
        {"1e", 0, x + "\"1e\", which is not a number (a number must be the whole field)"},
        {"0x", 0, x + "\"0x\", which is not a number (a number must be the whole field)"},
        {"1e999", 0, x + "\"1e999\", which is out of range"},
    };
    for (const auto& c : frequencies) {
        const Read r = ReadText("3 2 10\n" + std::string(c.field) + " 5 12\n14 9 15\n");
        if (c.refusal.empty()) {
            ASSERT_EQ(r.result, 3) << c.field;
            EXPECT_EQ(r.data.pdist1[1], c.value) << c.field;
        } else {
            EXPECT_EQ(r.result, 0) << c.field;
            EXPECT_EQ(Errors(r), std::vector<std::string>{"2: " + c.refusal}) << c.field;
        }
    }
    // A scale score may carry a sign, unlike a frequency. The bare words inf and nan get the text
    // for a missing scale score, while the signed -inf and +nan get one of their own. None of them
    // may reach equfunc as a value.
    const std::vector<NumberCase> scales = {
        {"-12.5", -12.5, ""},
        {"+1e1", 10, ""},
        {"-0x1p3", 0, sc + "\"-0x1p3\", which is not a decimal number: numbers are read in decimal only (write "
                           "-8, not -0x1p3)"},
        {"inf", 0, sc + "\"inf\", which is not a number: every score point of Form Y needs its scale score"},
        {"infinity", 0, sc + "\"infinity\", which is not a number: every score point of Form Y needs its scale "
                             "score"},
        {"nan", 0, sc + "\"nan\", which is not a number: every score point of Form Y needs its scale score"},
        {"-inf", 0, sc + "\"-inf\", which is not a number (inf and nan are not read as numbers)"},
        {"+nan", 0, sc + "\"+nan\", which is not a number (inf and nan are not read as numbers)"},
        {"1e999", 0, sc + "\"1e999\", which is out of range"},
    };
    for (const auto& c : scales) {
        const Read r = ReadText("3 2 10\n9 5 " + std::string(c.field) + "\n14 9 15\n");
        if (c.refusal.empty()) {
            ASSERT_EQ(r.result, 3) << c.field;
            EXPECT_EQ(r.data.equfunc[1], c.value) << c.field;
        } else {
            EXPECT_EQ(r.result, 0) << c.field;
            EXPECT_EQ(Errors(r), std::vector<std::string>{"2: " + c.refusal}) << c.field;
        }
    }
    // Words where no number is needed (past a form's last score point) stay
    // placeholders.
    const Read words = ReadText("3 2 10\n9 5 12\nnan 9 15\ninf 4 16\n");
    ASSERT_EQ(words.result, 4);
    EXPECT_EQ(words.ncat1, 2);
}

struct CellCase {
    const char* name;
    std::string line;           // line 2 of a three-line file
    std::array<int16_t, 3> cols;
    std::string refusal;        // empty: read
};

// Fields are split at runs of blanks and tabs, so an empty tab cell would vanish and the next
// number would slide into its column. The reader has to notice the empty cell itself, even though
// the line may still have enough fields.
TEST(ReadDist, EmptyTabCellsAreRefusedNamingTheColumn) {
    // Ends every refusal of this test; the cases spell out just the part that differs.
    const std::string tail = ": in a tab-separated line an empty cell would move the later columns; write 0 "
                             "for a score that nobody had, or a placeholder such as * where a form has no "
                             "score point";
    const std::array<int16_t, 3> def{1, 2, 3};
    // The column of an empty cell is the number of fields before it plus one, not the number of
    // cells: after the single cell "9 5" it is column 3. An empty cell behind the columns read is
    // still refused when a field follows it (column 4 before note), but tabs that merely end such
    // a line are accepted.
    const std::vector<CellCase> cases = {
        {"two tabs in a row", "9\t\t12", def, "column 2 (Form Y frequency) is empty (two tabs in a row)"},
        {"a leading tab", "\t9\t5\t12", def, "column 1 (Form X frequency) is empty (the line begins with a tab)"},
        {"blanks between tabs", "9\t \t12", def, "column 2 (Form Y frequency) is empty (two tabs in a row)"},
        {"a trailing tab leaves the scale column empty", "9\t5\t", def,
         "column 3 (scale score) is empty (the line ends with a tab)"},
        {"an empty cell between two columns not read", "9\t5\t12\t\tnote", def,
         "column 4 is empty (two tabs in a row)"},
        {"blank-separated fields inside the cells", "9 5\t\t12", def,
         "column 3 (scale score) is empty (two tabs in a row)"},
        {"columns 2 3 4", "0\t\t5\t12", {2, 3, 4}, "column 2 (Form X frequency) is empty (two tabs in a row)"},
        {"trailing tabs past the columns read", "9\t5\t12\t\t", def, ""},
        {"a trailing tab after blank-separated fields", "9 \t5  12\t", def, ""},
        {"tabs and blanks together", "9 \t 5\t 12 ", def, ""},
    };
    for (const auto& c : cases) {
        std::string first = "3\t2\t10\n", last = "14\t9\t15\n";
        if (c.cols[0] == 2) {
            first = "0\t3\t2\t10\n";
            last = "2\t14\t9\t15\n";
        }
        const Read r = ReadText(first + c.line + "\n" + last, c.cols);
        if (c.refusal.empty()) {
            EXPECT_EQ(r.result, 3) << c.name;
            EXPECT_TRUE(r.diag.empty()) << c.name;
        } else {
            EXPECT_EQ(r.result, 0) << c.name;
            EXPECT_EQ(Errors(r), std::vector<std::string>{"2: " + c.refusal + tail}) << c.name;
        }
    }
}

// The separator is recognised before a field is judged as a number or a placeholder, so the advice
// about CSV appears whether the line has too few fields or a first field with a comma stuck to it.
TEST(ReadDist, CommasOrSemicolonsGetTheCsvHintWhateverElseTheLineHolds) {
    const std::string commas = "the fields are separated by commas, as in a spreadsheet's CSV file; separate them "
                               "with blanks or tabs (save the sheet as tab-delimited text)";
    const std::string semicolons = "the fields are separated by semicolons, as in a spreadsheet's CSV file; "
                                   "separate them with blanks or tabs (save the sheet as tab-delimited text)";
    // In "3;2,5;10" the semicolons are the separators and the comma is a decimal comma, so the
    // hint must name semicolons. With blanks after the commas the quoted line splits into three
    // fields, and the error then quotes the first one with its comma.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Too few parts to fill the columns even when split at the commas.
        {"3,2", "1 field, but column 3 (scale score) is asked for: " + commas},
        {"a;b", "1 field, but column 3 (scale score) is asked for: " + semicolons},
        // Quoted CSV: fields that would otherwise read as placeholders.
        {"\"3\",\"2\",\"10\"", "1 field, but column 3 (scale score) is asked for: " + commas},
        {"\"3\", \"2\", \"10\"", "column 1 (Form X frequency) holds \"\"3\",\", which is not a number: " + commas},
        {"3;2,5;10", "1 field, but column 3 (scale score) is asked for: " + semicolons},
    };
    for (const auto& [line, error] : cases) {
        const Read r = ReadText(line + "\n");
        EXPECT_EQ(r.result, 0) << line;
        EXPECT_EQ(Errors(r), std::vector<std::string>{"1: " + error}) << line;
    }
}

TEST(ReadDist, NamesEveryFaultyLineInTheOrderOfTheLines) {
    // Line 3: a placeholder inside Form X (found at line 4); line 5: a
    // thousands separator and a bad scale score (one error, the first);
    // line 7: blank (found at line 8); line 9: too few fields; line 10: a
    // placeholder inside Form Y (found at line 11).
    const std::string text =
        "3 2 10\n9 5 12\nNA 9 15\n11 12 19\n1,234 10 x\n2 7 30\n\n4 4 31\n5 5\n6 * 33\n7 7 34\n";
    const Read r = ReadText(text);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.data.pdist1.empty() && r.data.pdist2.empty() && r.data.equfunc.empty());
    const std::vector<std::string> errors = Errors(r);
    ASSERT_EQ(errors.size(), 5u);
    // Only the start is compared, enough to fix the line, the column and the kind of fault; the
    // full wording is checked in other tests.
    EXPECT_EQ(errors[0].substr(0, 27), "3: column 1 holds \"NA\", whi");
    EXPECT_EQ(errors[1], "5: column 1 (Form X frequency) holds \"1,234\", which is not a number: write numbers "
                         "without thousands separators (1234, not 1,234)");
    EXPECT_EQ(errors[2].substr(0, 39), "7: the line is blank, but line 8 holds ");
    EXPECT_EQ(errors[3].substr(0, 45), "9: 2 fields, but column 3 (scale score) is as");
    EXPECT_EQ(errors[4], "10: column 2 holds \"*\", which is not a number, but line 11 has a number there: a "
                         "placeholder may only follow Form Y's last score point (write 0 for a score that nobody "
                         "had)");

    // A header line names each of its columns once.
    const Read header = ReadText("x y scale\n3 2 10\n9 5 12\n");
    // All three columns of the heading hold words above numbers. One error for column 1 must do;
    // the other two columns may not add their own for the same line.
    EXPECT_EQ(Errors(header), std::vector<std::string>{"1: column 1 holds \"x\", which is not a number; a header "
                                                       "line is not allowed (delete line 1)"});
}

TEST(ReadDist, NamesTwentyFaultyLinesThenCountsTheRest) {
    // 20 is the last count that needs no closing entry, 21 gives the singular wording and 57 the
    // plural, with 57 - 20 = 37 left unnamed.
    for (const int faulty : {20, 21, 57}) {
        std::string text = "3 2 10\n";
        for (int i = 0; i < faulty; ++i) text += "9 5\n";
        const Read r = ReadText(text + "14 9 15\n");
        EXPECT_EQ(r.result, 0);
        const std::vector<std::string> errors = Errors(r);
        ASSERT_EQ(errors.size(), faulty == 20 ? 20u : 21u) << faulty;
        for (int i = 0; i < 20; ++i) {
            const std::string prefix = std::to_string(i + 2) + ": 2 fields, ";
            EXPECT_EQ(errors[static_cast<std::size_t>(i)].substr(0, prefix.size()), prefix) << faulty;
        }
        if (faulty == 21) {
            EXPECT_EQ(errors[20], "0: 1 more line is faulty (only the first 20 are named)");
        } else if (faulty == 57) {
            EXPECT_EQ(errors[20], "0: 37 more lines are faulty (only the first 20 are named)");
        }
    }
}

TEST(ReadDist, FileWideFaultsEndTheReadingAtOnce) {
    // The faulty lines before it are named; nothing after it is read.
    const Read nul = ReadText(std::string("3 2 10\n9 5\n14\0 9 15\n11 12\n", 25));
    const std::vector<std::string> errors = Errors(nul);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].substr(0, 12), "2: 2 fields,");
    EXPECT_EQ(errors[1].substr(0, 29), "3: the line holds a NUL byte:");

    // A line of exactly 1 MiB is read; one byte more is refused at that line.
    const std::string mib(1 << 20, ' ');
    // "9 5 12" takes 6 bytes, so dropping 6 of the 1048576 blanks makes the line exactly 1 MiB
    // without its line end. Dropping 5 below makes it one byte longer.
    const Read at_limit = ReadText("3 2 10\n9 5 12" + mib.substr(6) + "\n14 9 15\n");
    EXPECT_EQ(at_limit.result, 3);
    const Read over = ReadText("3 2 10\n9 5 12" + mib.substr(5) + "\n14 9 15\n14 9\n");
    EXPECT_EQ(over.result, 0);
    EXPECT_EQ(Errors(over), std::vector<std::string>{"2: the line is longer than 1 MiB (1048576 bytes), far "
                                                     "more than a line of scores: is this the data file?"});
    // An endless line is not held whole.
    const Read zero = ReadPath("/dev/zero");
    EXPECT_EQ(zero.result, 0);
    ASSERT_EQ(zero.diag.items().size(), 1u);
    EXPECT_EQ(zero.diag.items()[0].line, 1);
}

TEST(ReadDist, ATotalRowInBothFormsIsRefused) {
    const std::string data = "3 2 10\n9 5 12\n14 9 15\n11 12 19\n";
    // 37 = 3 + 9 + 14 + 11 and 28 = 2 + 5 + 9 + 12.
    const Read both = ReadText(data + "37 28 20\n");
    // Both sums have to match on the last record. Below, 27 instead of 28 for Form Y is enough for
    // the same line to be read as a fifth score point.
    EXPECT_EQ(both.result, 0);
    EXPECT_EQ(Errors(both), std::vector<std::string>{"5: the line's frequencies, 37 (Form X) and 28 (Form Y), "
                                                     "equal the sums of all the lines above it: it is a total "
                                                     "row, not a raw score; delete it"});
    // Blank lines after it do not hide it.
    EXPECT_EQ(ReadText(data + "37 28 20\n\n \n").result, 0);
    // One form only: read (CheckScoreData warns).
    EXPECT_EQ(ReadText(data + "37 27 20\n").result, 5);
    EXPECT_EQ(ReadText(data + "* 28 20\n").result, 5);
    // Form X's last point on an earlier line than Form Y's: not one row.
    EXPECT_EQ(ReadText("3 2 10\n9 5 12\n14 9 15\n26 12 19\n* 28 20\n").result, 5);
    // With only two lines above it, equal sums are data.
    EXPECT_EQ(ReadText("1 1 1\n2 2 2\n3 3 3\n").result, 3);
}

// Neither the folder "sub" nor the file exists. The message has to give the system's reason and
// the folder searched, which helps when a relative path is looked up somewhere unexpected.
TEST(ReadDist, UnopenableFileIsNamedWithItsFolderAndTheReason) {
    TempDir dir;
    const Read r = ReadPath((dir.path() / "sub" / "absent.dat").string());
    EXPECT_EQ(r.result, -1);
    ASSERT_EQ(r.diag.items().size(), 1u);
    const std::string& text = r.diag.items()[0].text;
    EXPECT_NE(text.find("cannot open the data file: No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find("looked for in \"" + (dir.path() / "sub").string() + "\""), std::string::npos)
        << text;

    const Read folder = ReadPath(dir.path().string());
    // A folder can be opened for reading but not read, so this is refused content (0) and not a
    // failure to open (-1).
    EXPECT_EQ(folder.result, 0);
    ASSERT_EQ(folder.diag.items().size(), 1u);
    EXPECT_EQ(folder.diag.items()[0].text, "cannot read the data file: Is a directory");

    const Read unnamed = ReadPath("");
    // An empty path cannot be opened either, hence -1, but the message points to the control
    // file's missing Input line instead of a file name.
    EXPECT_EQ(unnamed.result, -1);
    ASSERT_EQ(unnamed.diag.items().size(), 1u);
    EXPECT_NE(unnamed.diag.items()[0].text.find("needs a line \"Input FILE\""), std::string::npos);
}

TEST(ReadDist, FormYInTheHighestColumnWithPlaceholders) {
    // Columns 1 3 2: Form Y is the third field; Form X ends after two points.
    const Read r = ReadText("3 10 2\n9 12 5\n* 15 9\n- 19 12\n", {1, 3, 2});
    ASSERT_EQ(r.result, 4);
    EXPECT_TRUE(r.diag.empty());
    EXPECT_EQ(r.ncat1, 2);
    EXPECT_EQ(r.ncat2, 4);
    // Form X's two missing points are filled with 0, so all three vectors have four entries
    // although the form has only two score points.
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{3, 9, 0, 0}));
    EXPECT_EQ(r.data.pdist2, (std::vector<double>{2, 5, 9, 12}));
    EXPECT_EQ(r.data.equfunc, (std::vector<double>{10, 12, 15, 19}));
}

TEST(ReadDist, SignedNumberAsTrailingPlaceholderIsWarnedAbout) {
    const Read r = ReadText("3 2 10\n9 5 12\n-1 9 15\n* 4 16\n");
    ASSERT_EQ(r.result, 4);
    EXPECT_EQ(r.ncat1, 2);
    ASSERT_EQ(r.diag.items().size(), 1u);
    const Diagnostic& d = r.diag.items()[0];
    EXPECT_EQ(d.kind, Diagnostic::Kind::kWarning);
    EXPECT_EQ(d.line, 3);
    EXPECT_EQ(d.text, "column 1 holds \"-1\", which is read as a placeholder: Form X's score points "
                      "end before this line (a frequency is written without a sign)");
}

// A file that was read, with the warning it gives (none: "").
struct ShapeCase {
    const char* name;
    std::string text;
    std::array<int16_t, 3> cols;
    // Not looked at when no warning is expected; 0 is written there.
    long line;
    std::string warning;
};

// These files can be read, so the result stays positive and the doubt is given as a warning. The
// reader compares the shape of the lines with one another and looks for a column that counts down
// to 0.
TEST(ReadDist, WarnsAboutShiftedFieldsAndScoresFromTheTopDown) {
    // The opening shared by the warnings about an odd line out; the second case writes the same
    // words in full.
    const std::string split =
        "the line has 4 fields, but line 1 has 3 (1 line has more than 3), so its columns may not be those "
        "of the other lines: ";
    // "1 140 9 15" would be read as the frequencies 1 and 140 with scale score 9, everything
    // shifted by one field. Four numbers on all lines, or words behind the columns, are no sign of
    // that. The count from 4 down to 0 is noticed in a column that is not read as well as in one
    // that is, where the text adds how it is used. From 5 down to 1 there is no warning, since raw
    // scores would end at 0.
    const std::vector<ShapeCase> cases = {
        {"a count with a blank as thousands separator", "3 2 10\n9 5 12\n1 140 9 15\n11 12 19\n", {1, 2, 3}, 3,
         split + "\"1 140\" looks like one number written with a blank as thousands separator; write numbers "
                 "without thousands separators (1140, not 1 140)"},
        {"an extra number on one line", "3 2 10\n9 5 12 7\n14 9 15\n11 12 19\n", {1, 2, 3}, 2,
         "the line has 4 fields, but line 1 has 3 (1 line has more than 3), so its columns may not be those of "
         "the other lines: a number written with a blank as thousands separator (1 980) is two fields; write "
         "numbers without thousands separators, and one field for each column"},
        {"lines of the same shape", "3 2 10 1\n9 5 12 1\n14 9 15 1\n11 12 19 1\n", {1, 2, 3}, 0, ""},
        {"text and comments after the columns",
         "3 2 10 lowest\n9 5 12 # 3 retested\n14 9 15 2 retested\n11 12 19\t\n", {1, 2, 3}, 0, ""},
        {"placeholders after a form's last score point", "3 2 10\n9 5 12\n14 9 15\n* 12 19\n* 4 20\n",
         {1, 2, 3}, 0, ""},
        {"the scores from the top down", "4 3 2 10\n3 9 5 12\n2 14 9 15\n1 11 12 19\n0 6 10 24\n", {2, 3, 4}, 1,
         "column 1 counts down from 4 on line 1 to 0 on line 5, like raw scores from the top score down, but "
         "the lines are read from score 0 upward (line 1 is raw score 0): if the lines run from the top score "
         "down, reverse their order"},
        {"a read column from the top down", "4 3 10\n3 9 12\n2 14 15\n1 11 19\n0 6 24\n", {1, 2, 3}, 1,
         "column 1 counts down from 4 on line 1 to 0 on line 5, like raw scores from the top score down, but "
         "the lines are read from score 0 upward (line 1 is raw score 0): if the lines run from the top score "
         "down, reverse their order (the column is read as the Form X frequency)"},
        {"the scores upward", "0 3 2 10\n1 9 5 12\n2 14 9 15\n3 11 12 19\n4 6 10 24\n", {2, 3, 4}, 0, ""},
        {"a count down that ends above 0", "5 3 2 10\n4 9 5 12\n3 14 9 15\n2 11 12 19\n1 6 10 24\n", {2, 3, 4},
         0, ""},
    };
    for (const ShapeCase& c : cases) {
        const Read r = ReadText(c.text, c.cols);
        EXPECT_GT(r.result, 0) << c.name;
        if (c.warning.empty()) {
            EXPECT_TRUE(r.diag.empty()) << c.name << ": " << (r.diag.empty() ? "" : r.diag.items()[0].Format());
            // Needed because the checks below require exactly one diagnostic.
            continue;
        }
        ASSERT_EQ(r.diag.items().size(), 1u) << c.name;
        const Diagnostic& d = r.diag.items()[0];
        EXPECT_EQ(d.kind, Diagnostic::Kind::kWarning) << c.name;
        EXPECT_EQ(d.line, c.line) << c.name;
        EXPECT_EQ(d.text, c.warning) << c.name;
    }
    // A refused file gets its errors only.
    const Read refused = ReadText("3 2 10\n9 5 12\n1 140 x 15\n11 12 19\n");
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(Count(refused.diag, Diagnostic::Kind::kWarning), 0u);
}

TEST(ReadDist, LongLinesAreReadWhole) {
    // 5000 leading blanks, a 400-character comment field and a first field
    // of 300 characters (leading zeros) are all read as written.
    const std::string text = std::string(5000, ' ') + "1 2 3\n" +
                             "4 5 6 " + std::string(400, 'c') + "\n" +
                             std::string(299, '0') + "7 8 9\n" +
                             "10 11 12\n";
    // The 299 zeros before the 7 must not be cut off at some buffer size: a field split there
    // would give another number or an extra field, and a line split there an extra record.
    const Read r = ReadText(text);
    ASSERT_EQ(r.result, 4);
    EXPECT_TRUE(r.diag.empty());
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{1, 4, 7, 10}));
    EXPECT_EQ(r.data.pdist2, (std::vector<double>{2, 5, 8, 11}));
    EXPECT_EQ(r.data.equfunc, (std::vector<double>{3, 6, 9, 12}));
}

// Arguments of CheckScoreData and the warnings they must give. The vectors in data stand in the
// order Form X frequencies, Form Y frequencies, scale scores, already read, so this test needs no
// file.
struct CheckCase {
    const char* name;
    ScoreData data;
    // The score points of each form. Entries past them are padding and must not enter a sum or a
    // comparison, which two cases check with longer vectors.
    int ncat1, ncat2;
    std::array<int16_t, 3> cols;
    // Lowest score, highest score and step of the scale, as in "Scale 1 36 1".
    std::array<double, 3> scale;
    bool scale_given;
    std::vector<std::pair<long, std::string>> warnings;  // line and exact text, in order
};

// Each warning has close neighbours that must stay silent, so a looser rule fails as surely as a
// missing one.
TEST(CheckScoreData, WarnsAboutLegalButSuspiciousData) {
    // The wish to add "Columns 2 3 4" when Form X reads 0, 1, 2, ... is tied to these default
    // columns; with 1, 3, 2 the same data draws no warning.
    const std::array<int16_t, 3> def{1, 2, 3};
    const std::array<double, 3> s136{1, 36, 1};
    // The percentages add up to 10.25 + 30.5 + 40.24 + 19 = 99.99, within 0.02 of 100; with 18.5
    // in the last place they give 99.49 and pass. Whole counts adding up to 100 pass too. In the
    // total row case 16 = 2 + 5 + 9. Cumulative counts need both forms to rise: the clean data has
    // a rising Form Y, but Form X falls from 14 to 11, and flat forms do not rise at all.
    const std::vector<CheckCase> cases = {
        {"clean", {{3, 9, 14, 11}, {2, 5, 9, 12}, {10, 12, 15, 19}}, 4, 4, def, s136, true, {}},
        {"no Scale line",
         {{3, 9, 14, 11}, {2, 5, 9, 12}, {10, 12, 15, 19}},
         4, 4, def, s136, false,
         {{0, "the control file has no Scale line: the scale from 1 to 36 by 1 is used (a line such "
              "as \"Scale 1 36 1\" sets it)"}}},
        {"proportions",
         {{0.1, 0.2, 0.3, 0.4}, {2, 5, 12, 9}, {10, 12, 15, 19}},
         4, 4, def, s136, true,
         {{0, "the Form X frequencies (column 1) add up to 1: they look like proportions, but the "
              "smoothing needs counts of examinees; give the frequencies"}}},
        // Only the form's own score points are summed (the 5 is past ncat2).
        {"Form Y proportions, columns 3 1 2",
         {{3, 9, 14, 11}, {0.25, 0.25, 0.25, 5}, {10, 12, 15, 19}},
         4, 3, {3, 1, 2}, s136, true,
         {{0, "the Form Y frequencies (column 1) add up to 0.75: they look like proportions, but the "
              "smoothing needs counts of examinees; give the frequencies"}}},
        {"decreasing scale, then outside the scale",
         {{3, 9, 14, 11}, {2, 5, 9, 12}, {10, 12, 11.5, 40}},
         4, 4, def, s136, true,
         {{3, "the scale score 11.5 (column 3) is below the 12 of line 2: a scale column should not "
              "decrease as the raw score rises"},
          {4, "the scale score 40 lies outside the Scale line's 1 to 36: the rounded scale scores "
              "are held to that range"}}},
        {"below the minimum, no Scale line",
         {{3, 9, 14, 11}, {2, 5, 9, 12}, {0.5, 12, 15, 19}},
         4, 4, def, s136, false,
         {{0, "the control file has no Scale line: the scale from 1 to 36 by 1 is used (a line such "
              "as \"Scale 1 36 1\" sets it)"},
          {1, "the scale score 0.5 lies outside the default scale's 1 to 36: the rounded scale "
              "scores are held to that range"}}},
        {"raw scores read as Form X",
         {{0, 1, 2, 3, 4}, {2, 5, 9, 12, 9}, {10, 12, 15, 19, 20}},
         5, 5, def, s136, true,
         {{0, "column 1 reads 0, 1, 2, ... like raw scores, but it is read as the Form X "
              "frequencies; if it holds the scores, add the line \"Columns 2 3 4\" to the control "
              "file"}}},
        {"total row",
         {{3, 9, 14, 11}, {2, 5, 9, 16}, {10, 12, 15, 19}},
         4, 4, def, s136, true,
         {{4, "the last Form Y frequency, 16, equals the sum of the others: if the line is a total "
              "row, delete it"}}},
        {"0, 1, 2, ... with chosen columns is not warned about",
         {{0, 1, 2, 3, 4}, {2, 5, 9, 12, 9}, {10, 12, 15, 19, 20}},
         5, 5, {1, 3, 2}, s136, true, {}},
        // Percentages: fractions adding up to 100 within the rounding of
        // their decimals (four values of two decimals: 100 +- 0.02).
        {"percentages",
         {{10.25, 30.5, 40.24, 19}, {2, 5, 12, 9}, {10, 12, 15, 19}},
         4, 4, def, s136, true,
         {{0, "the Form X frequencies (column 1) have fractions and add up to 99.99: they look like "
              "percentages, but the smoothing and the standard errors need counts of examinees; give the "
              "frequencies"}}},
        {"fractions adding up to 100 beyond their rounding",
         {{10.25, 30.5, 40.24, 18.5}, {2, 5, 12, 9}, {10, 12, 15, 19}}, 4, 4, def, s136, true, {}},
        {"whole counts adding up to 100",
         {{10, 30, 40, 20}, {2, 5, 12, 81}, {10, 12, 15, 19}}, 4, 4, def, s136, true, {}},
        // Running totals rise in both forms.
        {"cumulative frequencies",
         {{3, 12, 26, 37}, {2, 7, 16, 28}, {10, 12, 15, 19}},
         4, 4, def, s136, true,
         {{0, "the frequencies of both forms never decrease (Form X, column 1: from 3 to 37; Form Y, "
              "column 2: from 2 to 28): they look like cumulative frequencies, but each line needs the "
              "number of examinees with its score; give the frequencies"}}},
        {"one form rising", {{3, 12, 26, 37}, {2, 5, 12, 9}, {10, 12, 15, 19}}, 4, 4, def, s136, true, {}},
        {"flat forms", {{5, 5, 5, 5}, {5, 5, 5, 5}, {10, 12, 15, 19}}, 4, 4, def, s136, true, {}},
        // The scale scores past Form Y's points are zeros, not data.
        {"scale past Form Y's points not looked at",
         {{3, 9, 14, 11, 4}, {2, 5, 9, 12, 0}, {10, 12, 15, 19, 0}},
         5, 4, def, s136, true, {}},
    };
    for (const auto& c : cases) {
        Diagnostics diag;
        CheckScoreData(c.data, c.ncat1, c.ncat2, c.cols, c.scale, c.scale_given, "d.dat", &diag);
        // Stops at a wrong number of warnings, because the loop uses one index for both lists.
        ASSERT_EQ(diag.items().size(), c.warnings.size()) << c.name;
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            const Diagnostic& d = diag.items()[i];
            EXPECT_EQ(d.kind, Diagnostic::Kind::kWarning) << c.name;
            EXPECT_EQ(d.file, c.warnings[i].first == 0 && i == 0 && !c.scale_given ? "" : "d.dat") << c.name;
            EXPECT_EQ(d.line, c.warnings[i].first) << c.name;
            EXPECT_EQ(d.text, c.warnings[i].second) << c.name;
        }
    }
}

// The columns 3, 1, 2 differ from the defaults, so the message must look up the column of the form
// it names: 3 for Form X and 1 for Form Y. In each case one argument is at fault, and one
// diagnostic must follow.
TEST(DiagnoseTooFewEntries, NamesTheFormAndWhy) {
    const std::array<int16_t, 3> cols{3, 1, 2};
    const std::vector<std::tuple<int, int, double, double, std::string>> cases = {
        {3, 10, 5, 5, "Form X has 3 score points (column 3), but a form needs at least 4"},
        {10, 1, 5, 5, "Form Y has 1 score point (column 1), but a form needs at least 4"},
        {10, 10, 0, 5, "the Form X frequencies (column 3) add up to 0: a form needs examinees"},
        {10, 10, 5, 0, "the Form Y frequencies (column 1) add up to 0: a form needs examinees"},
    };
    for (const auto& [n1, n2, s1, s2, text] : cases) {
        Diagnostics diag;
        DiagnoseTooFewEntries(n1, n2, s1, s2, cols, "d.dat", &diag);
        ASSERT_EQ(diag.items().size(), 1u) << text;
        // The fault lies in the file as a whole, so the formatted text has no line number between
        // the file name and the message.
        EXPECT_EQ(diag.items()[0].Format(), "moldanix: d.dat: " + text);
    }
}

// A file of more records than a run takes is read only up to the first
// record too many: a stream that never ends (a pipe) is refused at once,
// not read until memory runs out.
TEST(ReadDist, ReadingStopsAtTheFirstRecordTooMany) {
    // 32767 is the largest int16_t, the type of the two counts. Exactly that many records are
    // still accepted; the result is an int32_t and can therefore report one more.
    std::string limit;
    for (int i = 0; i < 32767; ++i) limit += "1 1 1\n";
    const Read exact = ReadText(limit);
    EXPECT_EQ(exact.result, 32767);

    TempDir dir;
    const std::string fifo = (dir.path() / "endless.dat").string();
    // Checked before the thread is started: leaving the test early with a thread not yet joined
    // would end the whole program.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Once the reader has closed its end, a write to the pipe raises SIGPIPE, which by default
    // kills the process. Ignored, it makes the write fail and the writer's loop ends. The setting
    // stays in force for the tests that run after this one.
    std::signal(SIGPIPE, SIG_IGN);
    // The writer gives up after far more lines than the limit, so that a
    // reader that reads everything fails the test instead of hanging it.
    long written = 0;
    // Opening a pipe for writing waits until someone opens it for reading, and the other way
    // round, so writer and reader have to run at the same time.
    std::thread writer([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "w");
        if (f == nullptr) return;
        for (long i = 0; i < 5'000'000; ++i) {
            // The output is buffered, so a failure shows only when a full buffer is written out.
            // The writer therefore counts more lines than the reader took.
            if (std::fputs("1 1 1\n", f) < 0) break;
            ++written;
        }
        std::fclose(f);
    });
    const Read r = ReadPath(fifo);
    // Waits for the writer to finish before its counter is read below; without this the two
    // threads would race on it.
    writer.join();
    EXPECT_EQ(r.result, 32768);  // kTooManyScorePoints: more than 32767
    EXPECT_EQ(DataFileOutcome(r.result), OutcomeId::kTooManyScorePoints);
    // Had the reader drained the pipe, all 5,000,000 lines would have been counted. The exact
    // number depends on the sizes of the buffers and is not checked.
    EXPECT_LT(written, 5'000'000);
}

}  // namespace
}  // namespace moldanix
