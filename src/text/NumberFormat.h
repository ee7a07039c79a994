// printf-style formatting into a string, byte for byte what vsnprintf gives,
// with the common conversions done by std::to_chars instead of the general
// printf machinery.
#pragma once

#include <cstdarg>
#include <string>

namespace moldanix {

// Appends to `out` exactly the text that vsnprintf(format, args) produces in
// the "C" locale (the program never sets another one).
//
// Formatted here, without printf: the conversions d i u o x X c s f F e E g G
// and %%, with the flags - + space 0, a width and a precision given as digits
// or as *, and the length modifiers hh h l ll j z t. Any other single
// conversion (%a, %p, %Lf, the # and ' flags, a flag other than - on %s or
// %c, a null %s, a precision above 100 for a floating conversion, wide
// characters) is handed to snprintf on its own; a format with positional (%1$d) or %n conversions, a flag or
// length modifier unknown to C, or a width or precision above 4096 is
// handed to vsnprintf whole.
//
// Returns false, leaving `out` as it was, where vsnprintf fails (an encoding
// error, or a result longer than INT_MAX bytes). `args` is read through a
// copy; the caller still va_end()s it.
[[nodiscard]] bool AppendFormatV(std::string& out, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

[[nodiscard]] bool AppendFormat(std::string& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The text of a value that could not be computed (NaN) in the report and
// the other fixed-width files, the graph programs' data lines (SAS's missing
// value) and the page; the CSV tables keep "nan".
inline constexpr const char* kMissingText = ".";

// A rounded scale score as it is printed with `decimals` decimals (see
// ScaleDecimals): with 0 the whole number toward zero (no "-0"), otherwise
// "%.*f"; kMissingText for NaN, "inf" and "-inf" for infinities.
std::string RoundedScaleText(double value, int decimals);

// Fixed-width columns of numbers never run together: a number wider than its
// field, or exactly as wide right after another number's field, gets one
// blank before it unless a blank, tab or line end already stands there.
// Values that fit are printed as printf prints them. `field_end` is the
// offset in the text where the last number ended (npos: none), `before` the
// character that stood before the text's start (text continuing a line that
// was handed on already).
struct ColumnState {
    std::size_t field_end = std::string::npos;
    char before = '\n';
};

// AppendFormatV with that rule for each numeric conversion (d i u o x X f F
// e E g G) with a width, and with a NaN printed as the missing value "."
// (padded as the number would be) by the floating conversions; the
// conversions handed to vsnprintf whole are not separated.
[[nodiscard]] bool AppendColumnsV(std::string& out, ColumnState& columns, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The rule for a field of `width` whose text was just appended at
// [start, out.size()). A field that begins with padding fits; only a field
// that begins with its value can need the blank (SeparateFullField).
void SeparateFullField(std::string& out, ColumnState& columns, std::size_t start, std::size_t width);
inline void SeparateField(std::string& out, ColumnState& columns, std::size_t start, int width) {
    if (width <= 0 || start > out.size()) return;
    const auto field = static_cast<std::size_t>(width);
    if (out.size() - start >= field && out[start] != ' ') SeparateFullField(out, columns, start, field);
    columns.field_end = out.size();
}

// Single conversions whose directive the caller has already read, for the
// writers' hottest fields: byte for byte what snprintf gives for
// "%*.*f" (AppendFixed, precision 0 to 100) and "%*d" (AppendDecimal),
// `left` standing for the - flag; a width beyond 0 to 4096 or a precision
// beyond 0 to 100 is taken as the nearer end.
void AppendFixed(std::string& out, int width, int precision, bool left, double value);
void AppendDecimal(std::string& out, int width, bool left, long long value);

}  // namespace moldanix
