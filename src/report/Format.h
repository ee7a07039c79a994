// printf-style formatting into strings: the one place where the writers turn
// numbers into text, with no limit on the length of the result.
#pragma once

#include <cstdarg>
#include <string>

namespace moldanix {

// Appends the formatted text to `out`.
[[gnu::format(printf, 2, 0)]] void AppendFormatV(std::string* out, const char* format, std::va_list args);
[[gnu::format(printf, 2, 3)]] void AppendFormat(std::string* out, const char* format, ...);

// The formatted text as a string.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace moldanix
