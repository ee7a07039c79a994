// printf-style formatting into strings: the one place where the writers turn
// numbers into text, with no limit on the length of the result.
#pragma once

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <string>

#include "text/NumberFormat.h"

namespace moldanix {

// Appends the formatted text to `out`.
[[gnu::format(printf, 2, 0)]] void AppendFormatV(std::string* out, const char* format, std::va_list args);
[[gnu::format(printf, 2, 3)]] void AppendFormat(std::string* out, const char* format, ...);

// The formatted text as a string.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// A printf format of exactly one conversion, "%[-][width][.precision]C",
// with literal text before and after it (no other %), read at compile time:
// a format of any other shape does not compile. C is 'f' (a double) or 'd'
// (an int). The writers' hottest fields use it to skip reading the format
// at run time; the text is what printf gives for the same format.
template <char C>
class OneField {
public:
    consteval OneField(const char* format) : text(format) {  // NOLINT: implicit from the literal
        std::size_t i = 0;
        while (format[i] != '%') {
            if (format[i] == '\0') throw "no conversion";
            ++i;
        }
        prefix = i++;
        if (format[i] == '-') {
            left = true;
            ++i;
        }
        if (format[i] == '0') throw "flag not supported here";
        for (; format[i] >= '0' && format[i] <= '9'; ++i) width = width * 10 + (format[i] - '0');
        if (format[i] == '.') {
            precision = 0;
            for (++i; format[i] >= '0' && format[i] <= '9'; ++i) precision = precision * 10 + (format[i] - '0');
        }
        if (format[i] != C) throw "conversion of another kind";
        if (C == 'd' && precision >= 0) throw "precision not supported here";
        if (C == 'f' && precision < 0) precision = 6;
        if (width > 4096 || precision > 100) throw "field too wide";
        suffix = ++i;
        while (format[i] != '\0') {
            if (format[i] == '%') throw "more than one conversion";
            ++i;
        }
        suffix_length = i - suffix;
    }

    const char* text;
    std::size_t prefix = 0;  // length of the text before the %
    std::size_t suffix = 0;  // start of the text after the conversion
    std::size_t suffix_length = 0;
    int width = 0;
    int precision = -1;
    // Last: Clang 14 misplaces the members that follow a bool in an object
    // built by a consteval constructor.
    bool left = false;
};

// Appends the text of `format` with `value` to `out`; the value must be of
// the conversion's own type, as printf's format check asks. The number is
// kept apart from the text before it as fixed-width columns are (see
// ColumnState); `columns`, when given, carries where the last number of the
// row ended, so that a number exactly as wide as its field after another one
// is kept apart too. A NaN is the missing value kMissingText, right-aligned
// (left-aligned for a "-" format) in the field.
void AppendField(std::string* out, const OneField<'f'>& format, double value, ColumnState* columns = nullptr);
void AppendField(std::string* out, const OneField<'d'>& format, int value, ColumnState* columns = nullptr);
template <class T>
    requires(!std::same_as<T, double> && !std::same_as<T, int>)
void AppendField(std::string* out, const OneField<'f'>& format, T value) = delete;
template <class T>
    requires(!std::same_as<T, double> && !std::same_as<T, int>)
void AppendField(std::string* out, const OneField<'d'>& format, T value) = delete;

// "%*.*f" of a finite value; kMissingText (right-aligned) for NaN, "inf"
// and "-inf" for infinities.
std::string FixedOrMissing(int width, int decimals, double value);

}  // namespace moldanix
