// What the library's tests check a result against: the program's CSV files
// and report.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "moldanix/moldanix.h"
#include "support/OutputFixtures.h"

namespace moldanix::api_test {

// Every field of the program's CSV file read as the column's double (an
// empty field as a blank cell), or as its text.
inline void ExpectSameAsFile(const moldanix::Table& table, const std::string& csv_text) {
    const auto file = moldanix::outputs_test::ParseCsv(csv_text);
    ASSERT_TRUE(file.well_formed) << table.name;
    ASSERT_EQ(file.header.size(), table.columns.size()) << table.name;
    ASSERT_EQ(file.rows.size(), table.rows) << table.name;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const moldanix::Column& col = table.columns[c];
        EXPECT_EQ(file.header[c], col.name);
        for (std::size_t r = 0; r < table.rows; ++r) {
            const std::string& field = file.rows[r][c];
            if (col.is_text) {
                EXPECT_EQ(col.texts[r], field) << table.name << " " << col.name << " row " << r;
            } else if (field.empty()) {
                EXPECT_EQ(col.blank[r], 1) << table.name << " " << col.name << " row " << r;
                EXPECT_TRUE(std::isnan(col.numbers[r]));
            } else {
                char* end = nullptr;
                const double v = std::strtod(field.c_str(), &end);
                ASSERT_EQ(*end, '\0') << field;
                EXPECT_EQ(col.blank[r], 0);
                // Bit for bit (NaN as NaN).
                const bool same = std::isnan(v) ? std::isnan(col.numbers[r])
                                                : std::memcmp(&v, &col.numbers[r], sizeof v) == 0;
                EXPECT_TRUE(same) << table.name << " " << col.name << " row " << r << ": " << field << " vs "
                                  << col.numbers[r];
            }
        }
    }
    EXPECT_EQ(table.csv, csv_text) << table.name;
}

// The report without its Output file line (the library writes none).
inline std::string WithoutOutputLine(const std::string& report) {
    std::string out;
    std::size_t pos = 0;
    while (pos < report.size()) {
        std::size_t end = report.find('\n', pos);
        end = end == std::string::npos ? report.size() : end + 1;
        const std::string line = report.substr(pos, end - pos);
        if (line.rfind("Output file:", 0) != 0) out += line;
        pos = end;
    }
    return out;
}

}  // namespace moldanix::api_test
