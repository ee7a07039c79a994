// The CSV encoding of every machine-readable output (RFC 4180).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace moldanix {

// A text field: quoted when it holds a comma, a double quote, CR or LF,
// with each double quote doubled inside the quotes; unchanged otherwise.
std::string CsvField(std::string_view text);

// A number with "%.17g" (enough digits to read back the same double);
// "nan", "inf" and "-inf" for the values that are not finite.
std::string CsvNumber(double value);

// The fields of one record (already encoded) joined by commas, with the
// closing line feed.
std::string CsvRow(std::initializer_list<std::string> fields);

}  // namespace moldanix
