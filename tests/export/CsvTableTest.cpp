// The column table the CSV files are written from: its cells as fields, and
// the rows it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "export/CsvTable.h"

namespace moldanix {
namespace {

// Cells of the three kinds go through one table, which is then read twice: as CSV text and through
// the columns that Find returns.
TEST(CsvTable, WritesEachKindOfCellAsItsField) {
    CsvTable t({TextHead("name"), NumberHead("n"), NumberHead("v")});
    using C = CsvCell;
    t.AddRow({C::Text("a,\"b\""), C::Whole(-3), C::Number(0.1)});
    t.AddRow({C::Blank(), C::Blank(), C::Number(std::nan(""))});
    t.AddRow({C::Text("x"), C::Whole(40), C::Number(-std::numeric_limits<double>::infinity())});
    // Quotes inside a quoted field are doubled, and a blank becomes an empty field while NaN is
    // spelled out.
    EXPECT_EQ(t.Csv(), "name,n,v\n\"a,\"\"b\"\"\",-3,0.10000000000000001\n,,nan\nx,40,-inf\n");
    ASSERT_EQ(t.rows(), 3U);
    const CsvColumn* n = t.Find("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->numbers[0], -3.0);
    // A blank number is stored as NaN, so only the blank flag tells it from a NaN that was given.
    EXPECT_TRUE(std::isnan(n->numbers[1]));
    EXPECT_EQ(n->blank, (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_EQ(t.Find("v")->blank, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(t.Find("name")->texts[1], "");
    EXPECT_EQ(t.Find("none"), nullptr);
}

TEST(CsvTable, RefusesACellOfTheWrongKindOrCount) {
    CsvTable t({TextHead("name"), NumberHead("n")});
    using C = CsvCell;
    EXPECT_THROW(t.AddRow({C::Number(1), C::Number(1)}), std::logic_error);
    EXPECT_THROW(t.AddRow({C::Text("a"), C::Text("b")}), std::logic_error);
    EXPECT_THROW(t.AddRow({C::Text("a")}), std::logic_error);
    t.AddRow({C::Text("a"), C::Whole(1)});
    // Columns are fixed once a row exists.
    EXPECT_THROW(t.AddColumns({NumberHead("late")}), std::logic_error);
    // The refused rows left nothing behind.
    EXPECT_EQ(t.Csv(), "name,n\na,1\n");
}

}  // namespace
}  // namespace moldanix
