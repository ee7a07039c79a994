// The data reader's words, in full: the advice for a line whose fields
// commas or semicolons separate, and the warning about a scale column that
// decreases from its very first step.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scoredata/read_dist.h"
#include "support/TestSupport.h"
#include "text/Diagnostics.h"

namespace moldanix {
namespace {


const std::string kCsv =
    ": the fields are separated by commas, as in a spreadsheet's CSV file; separate them with blanks or tabs "
    "(save the sheet as tab-delimited text)";
const std::string kShort =
    ": every line up to the last needs a field in each column read (a placeholder such as * where a form has no "
    "score point)";

// A line with too few fields gets the CSV advice whenever it holds commas (or
// semicolons), whatever else it holds; a line without them gets the advice on
// placeholders.
TEST(ReaderMessages, TheSpreadsheetAdviceWheneverTheLineHoldsCommasOrSemicolons) {
    struct Case {
        const char* line;
        long number;  // the line the message names
        std::string message;
    };
    const std::string three = "3 2 10\n";
    const Case cases[] = {
        // Two values around a comma: short of column 3 even when split there.
        {"5,6", 1, "1 field, but column 3 (scale score) is asked for" + kCsv},
        // A blank and a comma: split at both, the three columns.
        {"5 6,7", 1, "2 fields, but column 3 (scale score) is asked for" + kCsv},
        {"5,6,7", 1, "1 field, but column 3 (scale score) is asked for" + kCsv},
        {"5;6", 1,
         "1 field, but column 3 (scale score) is asked for: the fields are separated by semicolons, as in a "
         "spreadsheet's CSV file; separate them with blanks or tabs (save the sheet as tab-delimited text)"},
        {"5 6;7", 1,
         "2 fields, but column 3 (scale score) is asked for: the fields are separated by semicolons, as in a "
         "spreadsheet's CSV file; separate them with blanks or tabs (save the sheet as tab-delimited text)"},
        {"5 6", 1, "2 fields, but column 3 (scale score) is asked for" + kShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MemorySource source;
        source.files["data.txt"] = std::string(c.line) + "\n" + three + three + three;
        int16_t n1 = 0, n2 = 0;
        ScoreData data;
        Diagnostics diag;
        EXPECT_EQ(read_dist("data.txt", {1, 2, 3}, &n1, &n2, &data, &diag, source), 0);
        ASSERT_EQ(diag.items().size(), 1u);
        const Diagnostic& d = diag.items()[0];
        EXPECT_EQ(d.kind, Diagnostic::Kind::kError);
        EXPECT_EQ(d.line, c.number);
        EXPECT_EQ(d.text, c.message);
    }
}

// A scale column is compared from its second line on: a fall there is
// named at line 2, against line 1.
TEST(ReaderMessages, AScaleColumnThatFallsAtItsSecondLine) {
    struct Case {
        std::vector<double> scale;
        long line;
        std::string text;
    };
    const Case cases[] = {
        {{12, 11, 15, 19}, 2,
         "the scale score 11 (column 3) is below the 12 of line 1: a scale column should not decrease as the raw "
         "score rises"},
        {{12, 13, 12.5, 19}, 3,
         "the scale score 12.5 (column 3) is below the 13 of line 2: a scale column should not decrease as the "
         "raw score rises"},
        {{12, 13, 15, 14}, 4,
         "the scale score 14 (column 3) is below the 15 of line 3: a scale column should not decrease as the raw "
         "score rises"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScoreData data{{3, 9, 14, 11}, {2, 5, 9, 12}, c.scale};
        Diagnostics diag;
        CheckScoreData(data, 4, 4, {1, 2, 3}, {1, 36, 1}, true, "d.dat", &diag);
        ASSERT_EQ(diag.items().size(), 1u);
        EXPECT_EQ(diag.items()[0].kind, Diagnostic::Kind::kWarning);
        EXPECT_EQ(diag.items()[0].Format(), "moldanix: d.dat:" + std::to_string(c.line) + ": warning: " + c.text);
    }
}

}  // namespace
}  // namespace moldanix
