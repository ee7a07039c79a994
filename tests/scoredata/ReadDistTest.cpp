// Line counting and the score data file reader.
#include "scoredata/read_dist.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::CaptureFile;
using testing::TempDir;

struct CountCase {
    const char* name;
    std::string bytes;
    const char* stopstr;
    int32_t expected;
};

TEST(GetNumLines, CountsLinesUpToAStopString) {
    const std::vector<CountCase> cases = {
        {"empty", "", nullptr, 0},
        {"two lines", "a\nb\n", nullptr, 2},
        {"last line without line end", "a\nb", nullptr, 2},
        {"empty last line", "a\nb\n\n", nullptr, 3},
        {"a single line end", "\n", nullptr, 1},
        {"lone CR separates no lines", "a\rb\rc\r", nullptr, 1},
        {"CR LF", "a\r\nb\r\n", nullptr, 2},
        {"a 5000-character line counts once", std::string(5000, 'x') + "\nshort\n", nullptr, 2},
        {"stop string", "a\nb\nEND here\nc\n", "END", 2},
        {"stop string must begin the line", "a\n END\nc\n", "END", 3},
        {"line shorter than the stop string", "a\nEN", "END", 2},
        {"empty stop string counts all", "a\nEND\n", "", 2},
    };
    for (const auto& c : cases) {
        CaptureFile f(c.bytes);
        EXPECT_EQ(GetNumLinesUntil(f.get(), c.stopstr), c.expected) << c.name;
        EXPECT_EQ(std::ftell(f.get()), 0L) << c.name;
    }
}

TEST(GetNumLines, CountsFromTheCurrentPositionAndRestoresIt) {
    CaptureFile f("first\nsecond\nthird\n");
    ASSERT_EQ(std::fseek(f.get(), 6, SEEK_SET), 0);
    EXPECT_EQ(GetNumLines(f.get()), 2);
    EXPECT_EQ(std::ftell(f.get()), 6L);
    EXPECT_EQ(std::getc(f.get()), 's');
    EXPECT_FALSE(std::feof(f.get()));
}

struct Read {
    int32_t result = 99;
    int16_t ncat1 = -1;
    int16_t ncat2 = -1;
    ScoreData data;
};

Read ReadPath(const std::string& path, std::array<int16_t, 3> cols = {1, 2, 3}) {
    Read r;
    r.data.pdist1 = {42.0};  // stale contents that must not survive
    r.result = read_dist(path, cols, &r.ncat1, &r.ncat2, &r.data);
    return r;
}

Read ReadText(const std::string& text, std::array<int16_t, 3> cols = {1, 2, 3}) {
    TempDir dir;
    return ReadPath(dir.Write("data.txt", text), cols);
}

// Line i of the 41-line fixture: three distinct, exactly representable values.
double NewFreq(int i) { return 2.0 * i; }
double OldFreq(int i) { return i + 0.5; }
double Scale(int i) { return 10.0 * i - 3.0; }

std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string FortyOneLines(const char* eol = "\n") {
    std::string s;
    for (int i = 0; i < 41; ++i) {
        s += Num(NewFreq(i)) + " \t" + Num(OldFreq(i)) + "  " + Num(Scale(i)) + eol;
    }
    return s;
}

void ExpectFortyOneRecords(const Read& r, const std::string& what) {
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
}

TEST(ReadDist, ColumnsChooseTheFields) {
    // Columns 3, 1, 2 on "a b c": new from c, old from a, scale from b.
    const Read r = ReadText("1 2 3\n4 5 6\n", {3, 1, 2});
    ASSERT_EQ(r.result, 2);
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{3, 6}));
    EXPECT_EQ(r.data.pdist2, (std::vector<double>{1, 4}));
    EXPECT_EQ(r.data.equfunc, (std::vector<double>{2, 5}));
}

struct ResultCase {
    const char* name;
    std::string text;
    std::array<int16_t, 3> cols;
    int32_t expected;
};

TEST(ReadDist, RefusesInvalidFilesAndColumns) {
    const std::vector<ResultCase> cases = {
        {"empty file", "", {1, 2, 3}, 0},
        {"no line has enough fields", "1 2\n3 4\n", {1, 2, 3}, 0},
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
        {"number followed by text", "12.0x 2 3\n", {1, 2, 3}, 1},
    };
    for (const auto& c : cases) {
        const Read r = ReadText(c.text, c.cols);
        EXPECT_EQ(r.result, c.expected) << c.name;
        if (r.result <= 0) {
            EXPECT_TRUE(r.data.pdist1.empty() && r.data.pdist2.empty() && r.data.equfunc.empty())
                << c.name;
        }
    }
}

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

TEST(ReadDist, LineWithTooFewFieldsIsSkippedAndLaterRecordsMoveUp) {
    const Read r = ReadText("1 2 3\n4 5\n6 7 8\n\n9 10 11\n");
    ASSERT_EQ(r.result, 3);
    EXPECT_EQ(r.ncat1, 3);
    EXPECT_EQ(r.ncat2, 3);
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{1, 6, 9}));
    EXPECT_EQ(r.data.pdist2, (std::vector<double>{2, 7, 10}));
    EXPECT_EQ(r.data.equfunc, (std::vector<double>{3, 8, 11}));
}

TEST(ReadDist, LongLinesAreReadWhole) {
    // Blanks use no field bytes, so a line of 5000 leading blanks still has
    // its three fields; a long fourth field is dropped by the field limit; a
    // first field of 300 digits exceeds the 299 bytes and leaves no fields.
    const std::string text = std::string(5000, ' ') + "1 2 3\n" +
                             "4 5 6 " + std::string(400, 'c') + "\n" +
                             std::string(300, '7') + " 8 9\n" +
                             "10 11 12\n";
    const Read r = ReadText(text);
    ASSERT_EQ(r.result, 3);
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{1, 4, 10}));
    EXPECT_EQ(r.data.pdist2, (std::vector<double>{2, 5, 11}));
    EXPECT_EQ(r.data.equfunc, (std::vector<double>{3, 6, 12}));
}

TEST(ReadDist, CrEndsTheFieldsButNotTheLine) {
    // "1 2 3\r4 5 6\n" is one line whose fields end at the CR.
    const Read r = ReadText("1 2 3\r4 5 6\n7 8 9\n");
    ASSERT_EQ(r.result, 2);
    EXPECT_EQ(r.data.pdist1, (std::vector<double>{1, 7}));
}

}  // namespace
}  // namespace moldanix
