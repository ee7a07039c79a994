/*
 * Collects typed cells column by column and renders them as one CSV text with a header line. The
 * columns are declared first, AddRow then spreads each row's cells over them by position, and Csv
 * reads them back row by row. The row count ties the columns together: Csv indexes each one up to
 * it.
 */
#include "export/CsvTable.h"

#include <cmath>
#include <stdexcept>

#include "export/Csv.h"

namespace moldanix {

void CsvTable::AddColumns(std::initializer_list<CsvHead> heads) { AddColumns(std::vector<CsvHead>(heads)); }

void CsvTable::AddColumns(const std::vector<CsvHead>& heads) {
    // A column added later would have no values for the rows already stored, and Csv would read
    // past its end.
    if (rows_ != 0) throw std::logic_error("CsvTable: columns added after the first row");
    for (const CsvHead& h : heads) {
        CsvColumn c;
        c.name = h.name;
        c.is_text = h.is_text;
        columns_.push_back(std::move(c));
    }
}

void CsvTable::AddRow(const std::vector<CsvCell>& cells) {
    if (cells.size() != columns_.size()) throw std::logic_error("CsvTable: a row with another number of cells");
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const CsvCell& cell = cells[k];
        CsvColumn& c = columns_[k];
        using K = CsvCell::Kind;
        if (c.is_text) {
            if (cell.kind != K::kText && cell.kind != K::kBlank) {
                throw std::logic_error("CsvTable: a number in the text column " + c.name);
            }
            c.texts.push_back(cell.text);
        } else {
            if (cell.kind == K::kText) throw std::logic_error("CsvTable: a text in the number column " + c.name);
            // The flag, not the NaN, marks a blank: a blank becomes an empty field, a NaN passed
            // as a number is written "nan".
            c.numbers.push_back(cell.kind == K::kBlank ? std::nan("") : cell.number);
            c.blank.push_back(cell.kind == K::kBlank ? 1 : 0);
            c.whole.push_back(cell.kind == K::kWhole ? 1 : 0);
        }
    }
    ++rows_;
}

const CsvColumn* CsvTable::Find(const std::string& name) const {
    for (const CsvColumn& c : columns_) {
        // The first match wins when names repeat. The pointer refers into columns_, so adding
        // columns can invalidate it.
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::string CsvTable::Csv() const {
    std::string s;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        if (k > 0) s.push_back(',');
        s += CsvField(columns_[k].name);
    }
    s.push_back('\n');
    for (std::size_t r = 0; r < rows_; ++r) {
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (k > 0) s.push_back(',');
            const CsvColumn& c = columns_[k];
            if (c.is_text) {
                s += CsvField(c.texts[r]);
            } else if (c.blank[r] != 0) {
                // an empty field
            } else if (c.whole[r] != 0) {
                // Whole numbers skip "%.17g", which would turn 10^17 into 1e+17.
                s += std::to_string(static_cast<long long>(c.numbers[r]));
            } else {
                s += CsvNumber(c.numbers[r]);
            }
        }
        s.push_back('\n');
    }
    return s;
}

}  // namespace moldanix
