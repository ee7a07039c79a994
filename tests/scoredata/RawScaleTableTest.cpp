// The reader of Form Y's raw-to-scale table: what it accepts as spreadsheets
// save it, and each refusal with its line and what to write.
#include "scoredata/RawScaleTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::TempDir;

// Four byte layouts must give the same vector, so a layout that shifts or drops a value fails. The
// argument 2 is Form Y's highest score, so the rows 0 to 2 make a full table.
TEST(ReadRawScaleTable, ReadsTablesAsTheyAreSaved) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each is the table 0 -> 100, 1 -> 101.5, 2 -> 103 for Form Y scores 0..2.
    const std::vector<Case> cases = {
        {"blanks", "0 100\n1 101.5\n2 103\n"},
        {"CR LF, a byte-order mark, no final line end", "\xEF\xBB\xBF" "0 100\r\n1 101.5\r\n2 103"},
        {"tabs, trailing blanks, blank lines", "0\t100  \n\n1\t101.5\t\n  2 103 \n\n"},
        {"any order, an exponent", "2 1.03E+02\n0 1.0E+02\n1 101.5\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<double> scale;
        Diagnostics diag;
        ASSERT_EQ(ReadRawScaleTable(dir.Write("y.sc", c.bytes), 2, &scale, &diag), RawScaleReadStatus::kOk) << c.name;
        EXPECT_TRUE(diag.empty()) << c.name;
        // Compared with ==, since 100, 101.5 and 103 are exact in binary. The slot is the raw
        // score, so the rows 2, 0, 1 of the last case must come out in score order.
        EXPECT_EQ(scale, (std::vector<double>{100.0, 101.5, 103.0})) << c.name;
    }
}

TEST(ReadRawScaleTable, RefusesWithTheLineAndWhatToWrite) {
    struct Case {
        const char* name;
        std::string bytes;
        // 0 where no line is at fault: a raw score that is missing stands on no line.
        long line;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a heading line", "y scale\n0 100\n1 101\n2 102\n", 1, "a heading line is not allowed (delete line 1)"},
        {"commas", "0,100\n1,101\n2,102\n", 1, "not commas or semicolons"},
        {"semicolons", "0;100\n", 1, "not commas or semicolons"},
        {"three fields", "0 100 1\n", 1, "holds 3 fields, but a line is two"},
        {"a row too many", "0 100\n1 101\n2 102\n3 103\n", 4,
         "the raw score \"3\" is above Form Y's highest score 2 (KY of the Ygroup line)"},
        {"a row too few", "0 100\n1 101\n", 0, "the raw score 2 is not listed"},
        {"a score listed twice", "0 100\n1 101\n1 101\n2 102\n", 3, "listed twice (first on line 2)"},
        {"a negative score", "-1 99\n", 1, "not a whole number from 0 to 2"},
        {"a scale score that is text", "0 100\n1 high\n", 2, "the scale score \"high\" is not a number"},
        {"a NUL byte", std::string("0 100\n1\0 101\n", 13), 2, "NUL byte"},
        {"a CR inside a line", "0 100\r1 101\n", 1, "CR inside it"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Starts non-empty, so the check for an empty vector below shows that a refusal clears
        // what the caller held.
        std::vector<double> scale{7.0};
        Diagnostics diag;
        const std::string path = dir.Write("y.sc", c.bytes);
        EXPECT_EQ(ReadRawScaleTable(path, 2, &scale, &diag), RawScaleReadStatus::kInvalid) << c.name;
        EXPECT_TRUE(scale.empty()) << c.name;
        ASSERT_EQ(diag.items().size(), 1u) << c.name;
        const Diagnostic& d = diag.items().front();
        EXPECT_EQ(d.kind, Diagnostic::Kind::kError) << c.name;
        EXPECT_EQ(d.line, c.line) << c.name << ": " << d.Format();
        EXPECT_NE(d.text.find(c.says), std::string::npos) << c.name << ": " << d.Format();
    }
}

}  // namespace
}  // namespace moldanix
