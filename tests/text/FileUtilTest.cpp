// Line reading, field splitting and the scanning conversions.
#include "text/FileUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::CaptureFile;

// Runs the text helpers over tables and short literals of input and compares what comes back with
// the expected fields, lines or numbers. The case structs feed loops that print the field or case
// name on a mismatch. Many tests fill the output argument with a stale value before the call, so
// that a result left over from earlier cannot pass for a fresh one. Line readers work on a
// CaptureFile built from the given bytes, and ReadLines and ReadBoundedLines drain it into a
// vector that is compared whole.
struct FieldCase {
    const char* name;
    // A std::string rather than a C string, so that a case can hold a NUL in its middle; such a
    // case passes the length itself, or the text would end at the NUL.
    std::string text;
    // Fields past this count are dropped: with 20, a text of 25 fields yields the first 20, and 0
    // yields none.
    std::size_t maxfields;
    std::vector<std::string> expected;
};

// Puts a blank before each field, so Numbered(3) is " f1 f2 f3".
std::string Numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += " f" + std::to_string(i);
    return s;
}

// Must spell the names as Numbered does: NumberedFields(20) is then the start of Numbered(25).
std::vector<std::string> NumberedFields(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("f" + std::to_string(i));
    return v;
}

TEST(SplitFields, SplitsOnBlanksAndTabsUpToTheFieldCount) {
    const std::vector<FieldCase> cases = {
        {"blanks and tabs", "  a\tbb  c \t", 20, {"a", "bb", "c"}},
        {"empty text", "", 20, {}},
        {"blanks and tabs only", " \t \t", 20, {}},
        {"CR ends the fields", "a b\r c", 20, {"a", "b"}},
        {"LF ends the fields", "a b\n c", 20, {"a", "b"}},
        {"NUL ends the fields", std::string("a\0b c", 5), 20, {"a"}},
        {"other control characters belong to a field", "a\vb c", 20, {"a\vb", "c"}},
        {"25 fields capped at 20", Numbered(25), 20, NumberedFields(20)},
        {"exactly maxfields", Numbered(3), 3, NumberedFields(3)},
        {"maxfields 0", "a b", 0, {}},
    };
    for (const auto& c : cases) {
        // The old element must be gone even where no field is expected, which shows that the
        // contents are replaced and not appended to.
        std::vector<std::string> fields{"stale"};
        EXPECT_EQ(SplitFields(c.text, c.maxfields, fields), c.expected.size()) << c.name;
        EXPECT_EQ(fields, c.expected) << c.name;
    }
}

struct ShortCase {
    const char* field;
    bool ok;
    // Compared only when ok is true; a refused field must leave the variable alone.
    int16_t value;
};

TEST(ScanInt16, AcceptsWhatShortDecimalScanningAcceptsWithinRange) {
    // Scanning stops at the first character that cannot continue the number, so "2.5" gives 2 and
    // "1e5" gives 1. A 0x prefix is refused outright, though "0y" gives 0. The range applies to
    // the value and not to the digit count, hence 42 after many zeros. 65537 would become 1 if cut
    // to 16 bits, so it tells a range check from a truncation.
    const std::vector<ShortCase> cases = {
        {"12", true, 12},
        {"2.5", true, 2},
        {"12abc", true, 12},
        {"+7", true, 7},
        {"-0", true, 0},
        {"\v\f 9", true, 9},
        {"0x10", false, 0},
        {"-0X7", false, 0},
        {"0", true, 0},
        {"0y", true, 0},
        {"1e5", true, 1},
        {"000000000000000000000042", true, 42},
        {"32767", true, 32767},
        {"-32768", true, -32768},
        {"32768", false, 0},
        {"-32769", false, 0},
        {"65537", false, 0},
        {"99999999999999999999999", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {".5", false, 0},
    };
    for (const auto& c : cases) {
        // 1234 is no case's expected value, so a write on failure cannot go unnoticed.
        int16_t v = 1234;
        EXPECT_EQ(ScanInt16(c.field, &v), c.ok) << c.field;
        EXPECT_EQ(v, c.ok ? c.value : int16_t{1234}) << c.field;
    }
}

struct DoubleCase {
    const char* field;
    bool ok;
    double value;
};

TEST(ScanDouble, AcceptsALeadingFiniteNumber) {
    // An exponent without digits is left out of the number: "1e" and "1e+" both give 1.
    // Hexadecimal, infinity and NaN spellings are refused, and so is overflow such as "1e999".
    const std::vector<DoubleCase> cases = {
        {"12abc", true, 12.0},
        {".005x", true, 0.005},
        {"-1.5", true, -1.5},
        {"+2", true, 2.0},
        {"1e3", true, 1000.0},
        {"1e", true, 1.0},
        {"12.0x", true, 12.0},
        {" \t3.25", true, 3.25},
        {"1.5e-3x", true, 0.0015},
        {"-.5E+1", true, -5.0},
        {"1e+", true, 1.0},
        {"5.", true, 5.0},
        {"0", true, 0.0},
        {"0x1p3", false, 0},
        {"0x10", false, 0},
        {"+0X1", false, 0},
        {"0x", false, 0},
        {"infinity", false, 0},
        {"INF", false, 0},
        {"e5", false, 0},
        {".", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"nan", false, 0},
        {"NaN(123)", false, 0},
        {"inf", false, 0},
        {"-infinity", false, 0},
        {"1e999", false, 0},
        {"-1e999", false, 0},
    };
    for (const auto& c : cases) {
        double v = -777.0;
        EXPECT_EQ(ScanDouble(c.field, &v), c.ok) << c.field;
        EXPECT_EQ(v, c.ok ? c.value : -777.0) << c.field;
    }
}

TEST(ScanDouble, AcceptsUnderflowAsATinyFiniteValue) {
    // Starting below zero makes the lower bound fail if nothing is written. 1e-400 is smaller than
    // the least subnormal double, so zero or a tiny positive value may come back, and the bounds
    // admit both.
    double v = -1.0;
    ASSERT_TRUE(ScanDouble("1e-400", &v));
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1e-300);
}

}  // namespace
}  // namespace moldanix

namespace moldanix {
namespace {

std::vector<std::string> ReadLines(const std::string& bytes) {
    testing::CaptureFile f(bytes);
    std::vector<std::string> lines;
    std::string line = "stale";
    while (ReadLine(f.get(), line)) lines.push_back(line);
    // The read that finds the end must also clear the line; with empty input this is the only
    // read, so "stale" itself has to go.
    EXPECT_EQ(line, "");
    return lines;
}

TEST(ReadLine, ReadsWholeLinesWithOneLineEndEach) {
    const std::string long_line(100000, 'x');
    EXPECT_EQ(ReadLines("ab\ncd\n"), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(ReadLines("ab\r\ncd\r\n"), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(ReadLines("ab\rcd\r"), (std::vector<std::string>{"ab", "cd"}));
    // The first CR ends "ab"; the CR LF after it is one line end, which makes the empty line.
    EXPECT_EQ(ReadLines("ab\r\r\ncd"), (std::vector<std::string>{"ab", "", "cd"}));
    EXPECT_EQ(ReadLines("\n\r\n"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ReadLines("ab\r"), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(ReadLines(""), (std::vector<std::string>{}));
    EXPECT_EQ(ReadLines(long_line + "\nz"), (std::vector<std::string>{long_line, "z"}));
}

// Reads with `read` (ReadBoundedLine or ReadLineToLf) until the end or a
// line that is too long; the lines read, then "TOO LONG" for such a line.
std::vector<std::string> ReadBoundedLines(const std::string& bytes, std::size_t max_chars,
                                          LineRead (*read)(std::FILE*, std::string&, std::size_t) = ReadBoundedLine) {
    testing::CaptureFile f(bytes);
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        const LineRead r = read(f.get(), line, max_chars);
        if (r == LineRead::kEnd) break;
        if (r == LineRead::kTooLong) {
            // The refused line still holds its first max_chars characters: 4 of "abcde" with a cap
            // of 4.
            EXPECT_EQ(line.size(), max_chars);
            lines.push_back("TOO LONG");
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ReadBoundedLine, ReadsLinesUpToTheCapAndStopsAtALongerOne) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ReadBoundedLines("ab\r\ncd\ref\n\n", 4), (V{"ab", "cd", "ef", ""}));
    // Exactly the cap, whatever the line end (or none).
    EXPECT_EQ(ReadBoundedLines("abcd\nabcd\r\nabcd\rabcd", 4), (V{"abcd", "abcd", "abcd", "abcd"}));
    // One character more is refused, and what follows is not read.
    EXPECT_EQ(ReadBoundedLines("abcd\nabcde\nz\n", 4), (V{"abcd", "TOO LONG"}));
    // NULs count towards the cap like other characters and do not end the line.
    EXPECT_EQ(ReadBoundedLines(std::string(10, '\0'), 4), (V{"TOO LONG"}));
    EXPECT_EQ(ReadBoundedLines("", 4), V{});
    EXPECT_EQ(ReadBoundedLines("x", 0), (V{"TOO LONG"}));
}

TEST(ReadLineToLf, EndsLinesAtLfOnlyAndStopsAtOneLongerThanTheCap) {
    using V = std::vector<std::string>;
    const auto read = [](const std::string& bytes, std::size_t max_chars) {
        return ReadBoundedLines(bytes, max_chars, ReadLineToLf);
    };
    // A CR is a character of the line, not a line end.
    EXPECT_EQ(read("ab\r\ncd\ref\n\n", 8), (V{"ab\r", "cd\ref", ""}));
    EXPECT_EQ(read("abcd\nabcd", 4), (V{"abcd", "abcd"}));
    // The CR takes the fourth place, so this line just fits.
    EXPECT_EQ(read("abcd\nabc\r\nz\n", 4), (V{"abcd", "abc\r", "z"}));
    EXPECT_EQ(read("abcd\nabcde\nz\n", 4), (V{"abcd", "TOO LONG"}));
    EXPECT_EQ(read(std::string(10, '\0'), 4), (V{"TOO LONG"}));
    EXPECT_EQ(read("", 4), V{});
    // A cap of 0 still admits an empty line.
    EXPECT_EQ(read("\n", 0), V{""});
    EXPECT_EQ(read(std::string(100000, 'x') + "\nz", std::string::npos), (V{std::string(100000, 'x'), "z"}));
}

TEST(StripByteOrderMark, RemovesOnlyALeadingUtf8Mark) {
    std::string with = "\xEF\xBB\xBFInput d.dat";
    EXPECT_TRUE(StripByteOrderMark(with));
    EXPECT_EQ(with, "Input d.dat");
    // One call removes one mark, even when a second follows.
    std::string twice = "\xEF\xBB\xBF\xEF\xBB\xBFx";
    EXPECT_TRUE(StripByteOrderMark(twice));
    EXPECT_EQ(twice, "\xEF\xBB\xBFx");
    // A mark that is not at the start, a mark cut short and an empty string must all stay
    // unchanged.
    for (std::string other : {std::string("x\xEF\xBB\xBF"), std::string("\xEF\xBB"), std::string("")}) {
        const std::string before = other;
        EXPECT_FALSE(StripByteOrderMark(other));
        EXPECT_EQ(other, before);
    }
}

TEST(SplitFields, KeepsFieldsOfAnyLengthUpToTheFieldCount) {
    // The same vector serves the calls below, so each must discard the fields of the one before.
    std::vector<std::string> fields{"stale"};
    const std::string big(70000, 'f');
    EXPECT_EQ(SplitFields("  " + big + "\tb  c \t", 25, fields), 3u);
    EXPECT_EQ(fields, (std::vector<std::string>{big, "b", "c"}));
    EXPECT_EQ(SplitFields("a b c d", 2, fields), 2u);
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitFields("a b\r c", 25, fields), 2u);
    EXPECT_EQ(SplitFields(std::string("a\0b c", 5), 25, fields), 1u);
    EXPECT_EQ(SplitFields(" \t ", 25, fields), 0u);
    EXPECT_TRUE(fields.empty());
}

TEST(ScanWholeDouble, TheNumberMustBeTheWholeField) {
    // Unlike ScanDouble, this takes hexadecimal and refuses "1e", whose tail is left over. The
    // last literal is split in two because "\02" would be read as a single octal escape.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"12", true},     {"-1.5", true},  {".5", true},    {"1e3", true}, {"0x1p3", true},
        {"12.0x", false}, {"1,234", false}, {"2,5", false}, {"5%", false}, {"1e", false},
        {"", false},      {".", false},     {"nan", false}, {"1e999", false},
        {std::string("1\0" "2", 3), false},
    };
    for (const auto& [field, ok] : cases) {
        double v = -7.0;
        EXPECT_EQ(ScanWholeDouble(field, &v), ok) << field;
        if (!ok) {
            EXPECT_EQ(v, -7.0) << field;
        }
    }
    // The loop checks only acceptance for good fields; here the value is checked too: 1 times 2 to
    // the power 3 is 8.
    double v = 0.0;
    ASSERT_TRUE(ScanWholeDouble("0x1p3", &v));
    EXPECT_EQ(v, 8.0);
}

}  // namespace
}  // namespace moldanix
