// One machine-readable table as named columns: the model the CSV files are
// written from and the library hands its callers, so that the two hold the
// same doubles.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace moldanix {

// One column: text (each cell a string) or numbers (each cell a double; NaN
// for a cell that is empty in the CSV file, which `blank` marks).
struct CsvColumn {
    std::string name;
    bool is_text = false;
    std::vector<std::string> texts;   // a text column's cells
    std::vector<double> numbers;      // a number column's cells
    std::vector<std::uint8_t> blank;  // 1: the cell is empty in the CSV file (a number column)
    std::vector<std::uint8_t> whole;  // 1: the cell is written as a whole number (a number column)
};

// One cell as it is added to a row.
struct CsvCell {
    enum class Kind { kText, kNumber, kWhole, kBlank };
    Kind kind = Kind::kBlank;
    std::string text;
    double number = 0.0;

    static CsvCell Text(std::string t) { return {Kind::kText, std::move(t), 0.0}; }
    // Written with "%.17g" ("nan", "inf", "-inf" when not finite).
    static CsvCell Number(double v) { return {Kind::kNumber, std::string(), v}; }
    // Written as a whole number.
    static CsvCell Whole(long long v) { return {Kind::kWhole, std::string(), static_cast<double>(v)}; }
    // An empty field.
    static CsvCell Blank() { return {}; }
};

// The column heads and kinds of a table.
struct CsvHead {
    const char* name;
    bool is_text;
};

class CsvTable {
public:
    CsvTable() = default;
    explicit CsvTable(std::initializer_list<CsvHead> heads) { AddColumns(heads); }

    // More columns at the right; only before the first row.
    void AddColumns(std::initializer_list<CsvHead> heads);
    void AddColumns(const std::vector<CsvHead>& heads);
    // One row, a cell per column in order. A text column takes a text or a
    // blank cell, a number column a number, a whole number or a blank; any
    // other cell, or another count of cells, is a fault of the caller and
    // throws std::logic_error.
    void AddRow(const std::vector<CsvCell>& cells);

    const std::vector<CsvColumn>& columns() const { return columns_; }
    std::size_t rows() const { return rows_; }
    // The column named `name`; null when there is none.
    const CsvColumn* Find(const std::string& name) const;

    // The CSV text: the heads, then one record per row (RFC 4180, each
    // record ending in a line feed).
    std::string Csv() const;

private:
    std::vector<CsvColumn> columns_;
    std::size_t rows_ = 0;
};

// The heads of a text and of a number column.
constexpr CsvHead TextHead(const char* name) { return {name, true}; }
constexpr CsvHead NumberHead(const char* name) { return {name, false}; }

}  // namespace moldanix
