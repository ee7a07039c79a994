#include "report/Format.h"

#include <cmath>

#include "text/NumberFormat.h"

namespace moldanix {

// Every piece of formatted output goes through the one formatting engine of
// text/NumberFormat (byte for byte vsnprintf's result). A conversion that
// cannot be formatted (an encoding error: never with the program's own
// formats) appends nothing.
namespace {

// The column rule for the field just appended at [start, out->size()).
void KeepApart(std::string* out, ColumnState* columns, std::size_t start, int width) {
    const auto field = static_cast<std::size_t>(width > 0 ? width : 0);
    if (field > 0 && out->size() - start >= field && (*out)[start] != ' ') {
        ColumnState local;
        SeparateFullField(*out, columns ? *columns : local, start, field);
    }
    if (columns) columns->field_end = out->size();
}

}  // namespace

void AppendFormatV(std::string* out, const char* format, std::va_list args) {
    (void)AppendFormatV(*out, format, args);
}

void AppendFormat(std::string* out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    (void)AppendFormatV(*out, format, args);
    va_end(args);
}

void AppendField(std::string* out, const OneField<'f'>& format, double value, ColumnState* columns) {
    if (format.prefix) out->append(format.text, format.prefix);
    const std::size_t start = out->size();
    if (std::isnan(value)) {  // the missing value, padded as the number would be
        const std::size_t w = format.width > 1 ? static_cast<std::size_t>(format.width) : 1;
        if (!format.left) out->append(w - 1, ' ');
        out->push_back(kMissingText[0]);
        if (format.left) out->append(w - 1, ' ');
    } else {
        AppendFixed(*out, format.width, format.precision, format.left, value);
    }
    KeepApart(out, columns, start, format.width);
    if (format.suffix_length) out->append(format.text + format.suffix, format.suffix_length);
}

void AppendField(std::string* out, const OneField<'d'>& format, int value, ColumnState* columns) {
    if (format.prefix) out->append(format.text, format.prefix);
    const std::size_t start = out->size();
    AppendDecimal(*out, format.width, format.left, value);
    KeepApart(out, columns, start, format.width);
    if (format.suffix_length) out->append(format.text + format.suffix, format.suffix_length);
}

std::string FixedOrMissing(int width, int decimals, double value) {
    if (std::isnan(value)) return Format("%*s", width, kMissingText);
    if (std::isinf(value)) return Format("%*s", width, value > 0 ? "inf" : "-inf");
    return Format("%*.*f", width, decimals, value);
}

std::string Format(const char* format, ...) {
    std::string s;
    std::va_list args;
    va_start(args, format);
    (void)AppendFormatV(s, format, args);
    va_end(args);
    return s;
}

}  // namespace moldanix
