// The reader of one group's bivariate table.
#include "scoredata/BivariateTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using testing::TempDir;

// Feeds ReadBivariateTable small files written to a temporary directory and compares the status,
// the table and the diagnostic with what is expected. Accepted files are checked cell by cell; the
// counts lie row by row, so form score s and anchor score v sit at s * (k_anchor + 1) + v. Refused
// files come from lists of cases, each giving the line or status wanted and a fragment of the
// message, so the wording around that fragment is free to change. One loop body serves all cases
// of a list, and the case name in the failure output tells which one broke.
TEST(ReadBivariateTable, ReadsListedCellsAndLeavesTheOthersZero) {
    TempDir dir;
    // A byte-order mark, CR LF line ends, blank lines, tabs, a decimal and an
    // exponent count, a listed impossible cell with count 0, no final LF.
    const std::string path = dir.Write(
        "g.dat", "\xEF\xBB\xBF" "0 0 3\r\n\n1\t1 2.5\n  2 1 1e1 \r\n\n4 0 0\n3 2 7");
    BivariateTable t;
    Diagnostics diag;
    // The listed cell 4 0 would leave 4 correct answers to only 4 - 2 = 2 other items, so it is
    // accepted here just because its count is 0.
    ASSERT_EQ(ReadBivariateTable(path, 4, 2, true, &t, &diag), BivariateReadStatus::kOk);
    EXPECT_TRUE(diag.empty());
    EXPECT_EQ(t.k_form, 4);
    EXPECT_EQ(t.k_anchor, 2);
    // Form scores 0..4 by anchor scores 0..2: 5 * 3 = 15 cells, listed or not.
    ASSERT_EQ(t.counts.size(), 15u);
    std::vector<double> want(15, 0.0);
    // The row stride is k_anchor + 1 = 3, so the file's cell 3 2 lands at 3 * 3 + 2 = 11. The
    // counts are exactly representable as doubles, which lets the whole vectors be compared with
    // ==.
    want[0 * 3 + 0] = 3.0;
    want[1 * 3 + 1] = 2.5;
    want[2 * 3 + 1] = 10.0;
    want[3 * 3 + 2] = 7.0;
    EXPECT_EQ(t.counts, want);
    EXPECT_DOUBLE_EQ(t.Total(), 22.5);
    EXPECT_EQ(t.At(2, 1), 10.0);
}

TEST(ReadBivariateTable, AnExternalAnchorHasNoImpossibleCells) {
    TempDir dir;
    // Both cells would be refused with an internal anchor: in 0 2 the anchor exceeds the form
    // score, and in 4 0 the difference of 4 exceeds the 2 other items.
    const std::string path = dir.Write("g.dat", "0 2 5\n4 0 1\n");
    BivariateTable t;
    EXPECT_EQ(ReadBivariateTable(path, 4, 2, false, &t), BivariateReadStatus::kOk);
    EXPECT_EQ(t.At(0, 2), 5.0);
    EXPECT_EQ(t.At(4, 0), 1.0);
}

struct RefusalCase {
    const char* name;
    // A std::string rather than a char pointer, because one case holds a NUL byte; that case
    // passes its length explicitly, as a bare literal would end at the NUL.
    std::string bytes;
    long line;         // the line named, 0: the file as a whole
    const char* says;  // part of the message
};

// Form scores 0..4, an internal anchor with scores 0..2 (so s - v <= 2).
TEST(ReadBivariateTable, RefusesWithTheLineAndTheReason) {
    const std::vector<RefusalCase> cases = {
        {"a cell listed twice", "0 0 1\n1 1 2\n\n1 1 2\n", 4, "cell 1 1 is listed twice (first on line 2)"},
        {"form score above its range", "0 0 1\n5 1 2\n", 2, "form score (0 to 4) is \"5\", out of range"},
        {"anchor score above its range", "0 3 1\n", 1, "anchor score (0 to 2) is \"3\", out of range"},
        {"a very long score", "99999999999999999999 0 1\n", 1, "out of range"},
        {"a negative score", "-1 0 1\n", 1, "form score (0 to 4) is \"-1\", below 0"},
        {"a score with a point", "1.0 1 2\n", 1, "not a whole number"},
        {"a signed score", "+1 1 2\n", 1, "not a whole number"},
        {"a hexadecimal score", "0x1 1 2\n", 1, "not a whole number"},
        {"a negative count", "0 0 1\n1 1 -2\n", 2, "count \"-2\" is negative"},
        {"a negative decimal count", "1 1 -0.5\n", 1, "negative"},
        {"a count that is text", "1 1 many\n", 1, "count \"many\" is not a number"},
        {"a count with trailing text", "1 1 12abc\n", 1, "is not a number"},
        {"a hexadecimal count", "1 1 0x1A\n", 1, "hexadecimal"},
        {"a hexadecimal float count", "1 1 0x1p3\n", 1, "hexadecimal"},
        {"a count nan", "1 1 nan\n", 1, "is not a number"},
        {"a count inf", "1 1 inf\n", 1, "is not a number"},
        {"a signed count", "1 1 +3\n", 1, "is not a number"},
        {"a count with a decimal comma", "1 1 2,5\n", 1, "is not a number"},
        {"a count too large to hold", "1 1 1e400\n", 1, "out of range"},
        {"a count above the largest", "1 1 2e12\n", 1, "above the largest count"},
        {"anchor above form score", "0 0 1\n1 2 3\n", 2, "cell 1 2 cannot occur with an internal anchor (the anchor score exceeds the form score)"},
        {"too few other items", "4 1 1\n", 1, "cell 4 1 cannot occur with an internal anchor (the anchor score leaves more than the form's 2 other items)"},
        {"an impossible cell with a decimal count", "0 1 0.5\n", 1, "must be 0"},
        {"two fields", "1 1\n", 1, "holds 2 fields, but a cell is three"},
        {"four fields", "1 1 2 3\n", 1, "holds 4 fields"},
        {"commas", "1,1,2\n", 1, "not commas or semicolons"},
        {"a heading line", "x v count\n0 0 1\n", 1, "a heading line is not allowed (delete line 1)"},
        {"a heading line after blank lines", "\n\nscore anchor n\n", 3, "delete line 3"},
        {"one line per examinee", "1 1\n1 1\n", 1, "one line per examinee? list each cell once"},
        {"a row of counts per form score", "3 0 0 1 2\n2 5 0 0 1\n", 1, "a column per anchor score?"},
        {"a NUL byte", std::string("1 1 2\n1\0 0 1\n", 12), 2, "NUL byte"},
        {"a CR inside a line", "1 1 2\r0 0 1\n", 1, "carriage return"},
        {"an empty file", "", 0, "the file is empty"},
        {"blank lines only", "\n  \n\t\n", 0, "only blank lines"},
        {"no examinees", "0 0 0\n1 1 0\n", 0, "the counts add up to 0"},
    };
    TempDir dir;
    for (const RefusalCase& c : cases) {
        // The cases share one file name, so each relies on Write replacing the bytes of the case
        // before.
        const std::string path = dir.Write("g.dat", c.bytes);
        BivariateTable t;
        t.counts = {42.0};  // stale contents that must not survive
        Diagnostics diag;
        EXPECT_EQ(ReadBivariateTable(path, 4, 2, true, &t, &diag), BivariateReadStatus::kInvalid)
            << c.name;
        EXPECT_TRUE(t.counts.empty()) << c.name;
        EXPECT_EQ(t.k_form, 0) << c.name;
        // One diagnostic even where several lines are wrong, as in the case with two lines of two
        // fields. It is an ASSERT because front() on an empty list is undefined.
        ASSERT_EQ(diag.items().size(), 1u) << c.name;
        const Diagnostic& d = diag.items().front();
        EXPECT_EQ(d.kind, Diagnostic::Kind::kError) << c.name;
        EXPECT_EQ(d.file, path) << c.name;
        EXPECT_EQ(d.line, c.line) << c.name;
        EXPECT_NE(d.text.find(c.says), std::string::npos) << c.name << ": " << d.Format();
        if (c.line > 0) {
            EXPECT_EQ(d.Format().rfind("moldanix: " + path + ":" + std::to_string(c.line) + ": ", 0), 0u)
                << c.name;
        }
    }
}

TEST(ReadBivariateTable, RefusesUnusableRangesAndMissingFiles) {
    TempDir dir;
    // The content is a valid cell, so the refusals below come from the ranges or the file name and
    // not from the data.
    const std::string path = dir.Write("g.dat", "1 1 2\n");
    struct Case {
        const char* name;
        std::string file;
        int k_form, k_anchor;
        bool internal;
        BivariateReadStatus want;
        const char* says;
    };
    // 30001 * 30001 is about 900 million cells, some 7 GB of doubles; it has to come back as
    // kInvalidArguments, not as kNoMemory.
    const std::vector<Case> cases = {
        {"form of no items", path, 0, 2, false, BivariateReadStatus::kInvalidArguments, "must be 1 to"},
        {"negative anchor", path, 4, -1, false, BivariateReadStatus::kInvalidArguments, "must be 1 to"},
        {"internal anchor longer than the form", path, 2, 4, true,
         BivariateReadStatus::kInvalidArguments, "cannot exceed the form's"},
        {"too many cells", path, 30000, 30000, false, BivariateReadStatus::kInvalidArguments, "larger than"},
        {"no file", (dir.path() / "absent.dat").string(), 4, 2, true, BivariateReadStatus::kCannotOpen,
         "cannot open the file"},
        {"no name", "", 4, 2, true, BivariateReadStatus::kCannotOpen, "no file is named"},
    };
    for (const Case& c : cases) {
        BivariateTable t;
        Diagnostics diag;
        EXPECT_EQ(ReadBivariateTable(c.file, c.k_form, c.k_anchor, c.internal, &t, &diag), c.want)
            << c.name;
        EXPECT_TRUE(t.counts.empty()) << c.name;
        ASSERT_EQ(diag.items().size(), 1u) << c.name;
        // No line of the file is at fault in these cases, so none may be named.
        EXPECT_EQ(diag.items().front().line, 0) << c.name;
        EXPECT_NE(diag.items().front().text.find(c.says), std::string::npos)
            << c.name << ": " << diag.items().front().text;
    }
    // Without a sink the refusal is the status alone.
    BivariateTable t;
    // Anchor score 9 is above 2, so the reader meets an error it would otherwise describe.
    EXPECT_EQ(ReadBivariateTable(dir.Write("h.dat", "1 9 1\n"), 4, 2, true, &t),
              BivariateReadStatus::kInvalid);
}

TEST(BivariateReadStatus, EachIsDescribed) {
    // The list is kept by hand: a new status is checked only after it is added here.
    testing::ExpectEachStatusDescribed({BivariateReadStatus::kOk, BivariateReadStatus::kCannotOpen,
                                        BivariateReadStatus::kInvalid, BivariateReadStatus::kInvalidArguments,
                                        BivariateReadStatus::kNoMemory});
}

}  // namespace
}  // namespace moldanix
