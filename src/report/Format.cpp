#include "report/Format.h"

#include "text/NumberFormat.h"

namespace moldanix {

// Every piece of formatted output goes through the one formatting engine of
// text/NumberFormat (byte for byte vsnprintf's result). A conversion that
// cannot be formatted (an encoding error: never with the program's own
// formats) appends nothing.
void AppendFormatV(std::string* out, const char* format, std::va_list args) {
    (void)AppendFormatV(*out, format, args);
}

void AppendFormat(std::string* out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    (void)AppendFormatV(*out, format, args);
    va_end(args);
}

void AppendField(std::string* out, const OneField<'f'>& format, double value) {
    if (format.prefix) out->append(format.text, format.prefix);
    AppendFixed(*out, format.width, format.precision, format.left, value);
    if (format.suffix_length) out->append(format.text + format.suffix, format.suffix_length);
}

void AppendField(std::string* out, const OneField<'d'>& format, int value) {
    if (format.prefix) out->append(format.text, format.prefix);
    AppendDecimal(*out, format.width, format.left, value);
    if (format.suffix_length) out->append(format.text + format.suffix, format.suffix_length);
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
