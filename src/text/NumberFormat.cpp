#include "text/NumberFormat.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace moldanix {
namespace {

// A width or precision above this goes to vsnprintf whole, which then also
// decides about results too long for an int.
constexpr int kMaxField = 4096;
// A floating conversion with a larger precision goes to snprintf; up to it
// the digits fit kFloatBuffer: 309 integer digits of DBL_MAX, a point, 100
// decimals and a sign.
constexpr int kMaxFloatPrecision = 100;
constexpr std::size_t kFloatBuffer = 416;

enum Flag : unsigned {
    kLeft = 1,
    kPlus = 2,
    kSpace = 4,
    kZero = 8,
    kAlt = 16,    // '#'
    kGroup = 32,  // '\''
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kIntMax, kSize, kPtrDiff, kLongDouble };

// What the conversion takes from the argument list.
enum class Arg { kSigned, kUnsigned, kChar, kWideChar, kString, kWideString, kPointer, kDouble, kLongDouble };

struct Directive {
    unsigned flags = 0;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::kNone;
    char conv = 0;
};

using SignedSize = std::make_signed_t<std::size_t>;
using UnsignedPtrDiff = std::make_unsigned_t<std::ptrdiff_t>;

// The argument kind of a conversion with a length modifier; false where C
// defines no such pair (those formats go to vsnprintf whole).
bool KindOf(char conv, Length length, Arg* kind) {
    switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (length == Length::kLongDouble) return false;
            *kind = (conv == 'd' || conv == 'i') ? Arg::kSigned : Arg::kUnsigned;
            return true;
        case 'c':
        case 's':
            if (length != Length::kNone && length != Length::kLong) return false;
            if (conv == 'c') {
                *kind = length == Length::kLong ? Arg::kWideChar : Arg::kChar;
            } else {
                *kind = length == Length::kLong ? Arg::kWideString : Arg::kString;
            }
            return true;
        case 'p':
            if (length != Length::kNone) return false;
            *kind = Arg::kPointer;
            return true;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == Length::kNone || length == Length::kLong) {
                *kind = Arg::kDouble;
                return true;
            }
            if (length == Length::kLongDouble) {
                *kind = Arg::kLongDouble;
                return true;
            }
            return false;
        default:
            return false;
    }
}

std::intmax_t SignedArg(Length length, va_list* ap) {
    switch (length) {
        case Length::kChar: return static_cast<signed char>(va_arg(*ap, int));
        case Length::kShort: return static_cast<short>(va_arg(*ap, int));
        case Length::kLong: return va_arg(*ap, long);
        case Length::kLongLong: return va_arg(*ap, long long);
        case Length::kIntMax: return va_arg(*ap, std::intmax_t);
        case Length::kSize: return va_arg(*ap, SignedSize);
        case Length::kPtrDiff: return va_arg(*ap, std::ptrdiff_t);
        default: return va_arg(*ap, int);
    }
}

std::uintmax_t UnsignedArg(Length length, va_list* ap) {
    switch (length) {
        case Length::kChar: return static_cast<unsigned char>(va_arg(*ap, unsigned));
        case Length::kShort: return static_cast<unsigned short>(va_arg(*ap, unsigned));
        case Length::kLong: return va_arg(*ap, unsigned long);
        case Length::kLongLong: return va_arg(*ap, unsigned long long);
        case Length::kIntMax: return va_arg(*ap, std::uintmax_t);
        case Length::kSize: return va_arg(*ap, std::size_t);
        case Length::kPtrDiff: return va_arg(*ap, UnsignedPtrDiff);
        default: return va_arg(*ap, unsigned);
    }
}

// Appends [sign][zeros][body], padded with blanks to `width` on the left, or
// on the right for a left-justified field. A field of the usual size is
// composed on the stack and appended at once.
void Emit(std::string& out, char sign, std::size_t zeros, const char* body, std::size_t len,
          const Directive& directive) {
    const std::size_t used = (sign ? 1 : 0) + zeros + len;
    const std::size_t width = static_cast<std::size_t>(directive.width);
    const std::size_t pad = width > used ? width - used : 0;
    const bool left = (directive.flags & kLeft) != 0;
    char field[128];
    if (used + pad <= sizeof field) {
        char* p = field;
        if (!left) {
            std::memset(p, ' ', pad);
            p += pad;
        }
        if (sign) *p++ = sign;
        std::memset(p, '0', zeros);
        p += zeros;
        std::memcpy(p, body, len);
        p += len;
        if (left) {
            std::memset(p, ' ', pad);
            p += pad;
        }
        out.append(field, static_cast<std::size_t>(p - field));
        return;
    }
    if (!left && pad) out.append(pad, ' ');
    if (sign) out.push_back(sign);
    if (zeros) out.append(zeros, '0');
    out.append(body, len);
    if (left && pad) out.append(pad, ' ');
}

void Uppercase(char* first, char* last) {
    for (; first != last; ++first) {
        if (*first >= 'a' && *first <= 'z') *first = static_cast<char>(*first - 'a' + 'A');
    }
}

void FormatInteger(std::string& out, const Directive& directive, bool negative, std::uintmax_t magnitude) {
    const bool is_signed = directive.conv == 'd' || directive.conv == 'i';
    const int base = directive.conv == 'o' ? 8 : (directive.conv == 'x' || directive.conv == 'X') ? 16 : 10;
    char digits[72];
    char* end = digits;
    if (!(directive.precision == 0 && magnitude == 0)) {
        end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
        if (directive.conv == 'X') Uppercase(digits, end);
    }
    const std::size_t len = static_cast<std::size_t>(end - digits);
    char sign = 0;
    if (negative) {
        sign = '-';
    } else if (is_signed && (directive.flags & kPlus)) {
        sign = '+';
    } else if (is_signed && (directive.flags & kSpace)) {
        sign = ' ';
    }
    std::size_t zeros = 0;
    if (directive.precision >= 0) {
        const std::size_t precision = static_cast<std::size_t>(directive.precision);
        if (precision > len) zeros = precision - len;
    } else if ((directive.flags & kZero) && !(directive.flags & kLeft)) {
        const std::size_t used = (sign ? 1 : 0) + len;
        const std::size_t width = static_cast<std::size_t>(directive.width);
        if (width > used) zeros = width - used;
    }
    Emit(out, sign, zeros, digits, len, directive);
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kPow10[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// The "%.Nf" text of |value| (finite) for N = precision <= 19: the exact
// binary value m * 2^e times 10^N, rounded to an integer with ties to even
// (as glibc does in the default rounding mode), in 128-bit arithmetic; then
// the point set before the last N digits. Returns the end of the text in
// `buf`, or nullptr where the rounded integer needs more than 64 bits.
char* FixedDigits(double value, int precision, char* buf) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    // mantissa < 2^53 and 10^19 < 2^64: the product needs at most 117 bits.
    const Wide scaled = static_cast<Wide>(mantissa) * kPow10[precision];
    Wide n = 0;
    if (exponent >= 0) {
        if (exponent > 10) return nullptr;  // 2^63 and above: to_chars
        n = scaled << exponent;
    } else if (exponent > -128) {
        const int shift = -exponent;
        n = scaled >> shift;
        const Wide rest = scaled - (n << shift);
        const Wide half = static_cast<Wide>(1) << (shift - 1);
        if (rest > half || (rest == half && (n & 1) != 0)) ++n;
    }  // else the scaled value is below 2^-11 and rounds to 0
    if ((n >> 64) != 0) return nullptr;
    char digits[24];
    const char* last = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(n)).ptr;
    const std::size_t count = static_cast<std::size_t>(last - digits);
    const std::size_t decimals = static_cast<std::size_t>(precision);
    char* p = buf;
    if (count <= decimals) {  // 0.00ddd
        *p++ = '0';
        *p++ = '.';
        for (std::size_t i = count; i < decimals; ++i) *p++ = '0';
        std::memcpy(p, digits, count);
        return p + count;
    }
    const std::size_t whole = count - decimals;
    std::memcpy(p, digits, whole);
    p += whole;
    if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, digits + whole, decimals);
        p += decimals;
    }
    return p;
}
#endif

void FormatDouble(std::string& out, const Directive& directive, double value) {
    std::chars_format style = std::chars_format::fixed;
    switch (directive.conv) {
        case 'e':
        case 'E': style = std::chars_format::scientific; break;
        case 'g':
        case 'G': style = std::chars_format::general; break;
        default: break;
    }
    const int precision = directive.precision < 0 ? 6 : directive.precision;
    const bool finite = std::isfinite(value);
    // The text of the magnitude; the sign is set apart.
    char buf[kFloatBuffer];
    char* end = nullptr;
#if defined(__SIZEOF_INT128__)
    if (style == std::chars_format::fixed && finite && precision <= 19) {
        end = FixedDigits(value, precision, buf);
    }
#endif
    if (end == nullptr) {
        end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), style, precision).ptr;
        if (directive.conv == 'F' || directive.conv == 'E' || directive.conv == 'G') Uppercase(buf, end);
    }
    char sign = 0;
    if (std::signbit(value)) {
        sign = '-';
    } else if (directive.flags & kPlus) {
        sign = '+';
    } else if (directive.flags & kSpace) {
        sign = ' ';
    }
    const std::size_t len = static_cast<std::size_t>(end - buf);
    std::size_t zeros = 0;
    if ((directive.flags & kZero) && !(directive.flags & kLeft) && finite) {
        const std::size_t used = (sign ? 1 : 0) + len;
        const std::size_t width = static_cast<std::size_t>(directive.width);
        if (width > used) zeros = width - used;
    }
    Emit(out, sign, zeros, buf, len, directive);
}

// snprintf of one conversion, appended to `out`.
template <class T>
bool AppendByPrintf(std::string& out, const char* directive, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, directive, value);
    if (n < 0) return false;
    const std::size_t count = static_cast<std::size_t>(n);
    if (count < sizeof buf) {
        out.append(buf, count);
        return true;
    }
    const std::size_t at = out.size();
    out.resize(at + count + 1);
    const int again = std::snprintf(out.data() + at, count + 1, directive, value);
    out.resize(at + count);
    return again == n;
#pragma GCC diagnostic pop
}

// The conversion as snprintf text, with a * width or precision replaced by
// its value.
void SpecText(const Directive& directive, char* text) {
    char* p = text;
    *p++ = '%';
    if (directive.flags & kLeft) *p++ = '-';
    if (directive.flags & kPlus) *p++ = '+';
    if (directive.flags & kSpace) *p++ = ' ';
    if (directive.flags & kZero) *p++ = '0';
    if (directive.flags & kAlt) *p++ = '#';
    if (directive.flags & kGroup) *p++ = '\'';
    if (directive.width > 0) p = std::to_chars(p, p + 8, directive.width).ptr;
    if (directive.precision >= 0) {
        *p++ = '.';
        p = std::to_chars(p, p + 8, directive.precision).ptr;
    }
    const char* length = "";
    switch (directive.length) {
        case Length::kChar: length = "hh"; break;
        case Length::kShort: length = "h"; break;
        case Length::kLong: length = "l"; break;
        case Length::kLongLong: length = "ll"; break;
        case Length::kIntMax: length = "j"; break;
        case Length::kSize: length = "z"; break;
        case Length::kPtrDiff: length = "t"; break;
        case Length::kLongDouble: length = "L"; break;
        case Length::kNone: break;
    }
    while (*length) *p++ = *length++;
    *p++ = directive.conv;
    *p = '\0';
}

// A conversion outside the fast set, by snprintf, taking its argument by
// the type the conversion names.
bool FormatByPrintf(std::string& out, const Directive& directive, Arg kind, va_list* ap) {
    char text[48];
    SpecText(directive, text);
    switch (kind) {
        case Arg::kSigned:
            switch (directive.length) {
                case Length::kLong: return AppendByPrintf(out, text, va_arg(*ap, long));
                case Length::kLongLong: return AppendByPrintf(out, text, va_arg(*ap, long long));
                case Length::kIntMax: return AppendByPrintf(out, text, va_arg(*ap, std::intmax_t));
                case Length::kSize: return AppendByPrintf(out, text, va_arg(*ap, SignedSize));
                case Length::kPtrDiff: return AppendByPrintf(out, text, va_arg(*ap, std::ptrdiff_t));
                default: return AppendByPrintf(out, text, va_arg(*ap, int));
            }
        case Arg::kUnsigned:
            switch (directive.length) {
                case Length::kLong: return AppendByPrintf(out, text, va_arg(*ap, unsigned long));
                case Length::kLongLong:
                    return AppendByPrintf(out, text, va_arg(*ap, unsigned long long));
                case Length::kIntMax: return AppendByPrintf(out, text, va_arg(*ap, std::uintmax_t));
                case Length::kSize: return AppendByPrintf(out, text, va_arg(*ap, std::size_t));
                case Length::kPtrDiff: return AppendByPrintf(out, text, va_arg(*ap, UnsignedPtrDiff));
                default: return AppendByPrintf(out, text, va_arg(*ap, unsigned));
            }
        case Arg::kChar: return AppendByPrintf(out, text, va_arg(*ap, int));
        case Arg::kWideChar: return AppendByPrintf(out, text, va_arg(*ap, std::wint_t));
        case Arg::kString: return AppendByPrintf(out, text, va_arg(*ap, const char*));
        case Arg::kWideString: return AppendByPrintf(out, text, va_arg(*ap, const wchar_t*));
        case Arg::kPointer: return AppendByPrintf(out, text, va_arg(*ap, void*));
        case Arg::kDouble: return AppendByPrintf(out, text, va_arg(*ap, double));
        case Arg::kLongDouble: return AppendByPrintf(out, text, va_arg(*ap, long double));
    }
    return false;
}

// One conversion: formatted here where the fast set covers it, else by
// snprintf.
bool FormatOne(std::string& out, const Directive& directive, Arg kind, va_list* ap) {
    switch (kind) {
        case Arg::kSigned:
        case Arg::kUnsigned:
            if (directive.flags & (kAlt | kGroup)) break;
            if (kind == Arg::kSigned) {
                const std::intmax_t v = SignedArg(directive.length, ap);
                const bool negative = v < 0;
                const std::uintmax_t magnitude =
                    negative ? std::uintmax_t{0} - static_cast<std::uintmax_t>(v) : static_cast<std::uintmax_t>(v);
                FormatInteger(out, directive, negative, magnitude);
            } else {
                FormatInteger(out, directive, false, UnsignedArg(directive.length, ap));
            }
            return true;
        case Arg::kChar:
            if (directive.flags & ~static_cast<unsigned>(kLeft)) break;
            {
                const char c = static_cast<char>(static_cast<unsigned char>(va_arg(*ap, int)));
                Emit(out, 0, 0, &c, 1, directive);
            }
            return true;
        case Arg::kString:
            if (directive.flags & ~static_cast<unsigned>(kLeft)) break;
            {
                const char* s = va_arg(*ap, const char*);
                if (s == nullptr) {  // glibc's "(null)", by snprintf
                    char text[48];
                    SpecText(directive, text);
                    return AppendByPrintf(out, text, s);
                }
                std::size_t len = 0;
                if (directive.precision < 0) {
                    len = std::strlen(s);
                } else {
                    const std::size_t limit = static_cast<std::size_t>(directive.precision);
                    while (len < limit && s[len] != '\0') ++len;
                }
                Emit(out, 0, 0, s, len, directive);
            }
            return true;
        case Arg::kDouble:
            if ((directive.flags & (kAlt | kGroup)) || directive.conv == 'a' || directive.conv == 'A' ||
                directive.precision > kMaxFloatPrecision) {
                break;
            }
            FormatDouble(out, directive, va_arg(*ap, double));
            return true;
        default:
            break;
    }
    return FormatByPrintf(out, directive, kind, ap);
}

// Reads a run of decimal digits at *p, at most kMaxField + 1 in value.
int Digits(const char** p) {
    int value = 0;
    while (**p >= '0' && **p <= '9') {
        if (value <= kMaxField) value = value * 10 + (**p - '0');
        ++*p;
    }
    return value;
}

// Formats `format` with the arguments in *ap. Returns false where the format
// is for vsnprintf whole (the caller then restores `out`).
bool FormatFast(std::string& out, const char* format, va_list* ap, bool* failed) {
    const char* p = format;
    for (;;) {
        const char* run = p;
        while (*p != '%' && *p != '\0') ++p;
        if (p != run) out.append(run, static_cast<std::size_t>(p - run));
        if (*p == '\0') return true;
        ++p;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        Directive directive;
        for (;; ++p) {
            switch (*p) {
                case '-': directive.flags |= kLeft; continue;
                case '+': directive.flags |= kPlus; continue;
                case ' ': directive.flags |= kSpace; continue;
                case '0': directive.flags |= kZero; continue;
                case '#': directive.flags |= kAlt; continue;
                case '\'': directive.flags |= kGroup; continue;
                default: break;
            }
            break;
        }
        if (*p == '*') {
            ++p;
            if (*p >= '0' && *p <= '9') return false;  // positional
            const int w = va_arg(*ap, int);
            if (w < -kMaxField || w > kMaxField) return false;
            if (w < 0) directive.flags |= kLeft;
            directive.width = w < 0 ? -w : w;
        } else {
            directive.width = Digits(&p);
            if (*p == '$') return false;  // positional
            if (directive.width > kMaxField) return false;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                if (*p >= '0' && *p <= '9') return false;  // positional
                const int prec = va_arg(*ap, int);
                if (prec > kMaxField) return false;
                directive.precision = prec < 0 ? -1 : prec;
            } else {
                directive.precision = Digits(&p);
                if (directive.precision > kMaxField) return false;
            }
        }
        switch (*p) {
            case 'h':
                ++p;
                directive.length = Length::kShort;
                if (*p == 'h') {
                    ++p;
                    directive.length = Length::kChar;
                }
                break;
            case 'l':
                ++p;
                directive.length = Length::kLong;
                if (*p == 'l') {
                    ++p;
                    directive.length = Length::kLongLong;
                }
                break;
            case 'j': ++p; directive.length = Length::kIntMax; break;
            case 'z': ++p; directive.length = Length::kSize; break;
            case 't': ++p; directive.length = Length::kPtrDiff; break;
            case 'L': ++p; directive.length = Length::kLongDouble; break;
            default: break;
        }
        directive.conv = *p;
        Arg kind;
        if (!KindOf(directive.conv, directive.length, &kind)) return false;
        ++p;
        if (!FormatOne(out, directive, kind, ap)) {
            *failed = true;
            return true;
        }
    }
}

}  // namespace

bool AppendFormatV(std::string& out, const char* format, va_list args) {
    const std::size_t start = out.size();
    va_list ap;
    va_list whole;
    va_copy(ap, args);
    va_copy(whole, args);
    bool failed = false;
    bool done = FormatFast(out, format, &ap, &failed);
    va_end(ap);
    if (done && !failed && out.size() - start > static_cast<std::size_t>(INT_MAX)) failed = true;
    if (!done) {
        out.resize(start);
        va_list again;
        va_copy(again, whole);
        char buf[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = std::vsnprintf(buf, sizeof buf, format, whole);
        if (n < 0) {
            failed = true;
        } else if (static_cast<std::size_t>(n) < sizeof buf) {
            out.append(buf, static_cast<std::size_t>(n));
        } else {
            out.resize(start + static_cast<std::size_t>(n) + 1);
            failed = std::vsnprintf(out.data() + start, static_cast<std::size_t>(n) + 1, format, again) != n;
            out.resize(start + static_cast<std::size_t>(n));
        }
#pragma GCC diagnostic pop
        va_end(again);
    }
    va_end(whole);
    if (failed) out.resize(start);
    return !failed;
}

bool AppendFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = AppendFormatV(out, format, args);
    va_end(args);
    return ok;
}

}  // namespace moldanix
