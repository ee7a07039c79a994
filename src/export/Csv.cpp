/*
 * Encodes text, numbers and whole records as CSV; CsvRow joins its fields without quoting, so text
 * that may need quotes goes through CsvField first.
 */
#include "export/Csv.h"

#include <cmath>

#include "report/Format.h"

namespace moldanix {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // A quote is written twice: a"b comes out as "a""b", which readers turn back into one
        // quote.
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string CsvNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return Format("%.17g", value);
}

std::string CsvRow(std::initializer_list<std::string> fields) {
    std::string line;
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) line.push_back(',');
        line += f;
        first = false;
    }
    line.push_back('\n');
    return line;
}

}  // namespace moldanix
