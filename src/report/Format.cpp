#include "report/Format.h"

#include <cstdio>

namespace moldanix {

void AppendFormatV(std::string* out, const char* format, std::va_list args) {
    // Most pieces are one number or one label: a small buffer first, the
    // exact size on a second pass when it is too small.
    char buf[256];
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) {
        out->append(buf, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        const std::size_t at = out->size();
        out->resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out->data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out->resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

void AppendFormat(std::string* out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    AppendFormatV(out, format, args);
    va_end(args);
}

std::string Format(const char* format, ...) {
    std::string s;
    std::va_list args;
    va_start(args, format);
    AppendFormatV(&s, format, args);
    va_end(args);
    return s;
}

}  // namespace moldanix
