#include "text/NumberFormat.h"

#include <bit>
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

// The text of one call, composed in a stack buffer and handed to the string
// in one append (a few for long output). Fields are written with whole
// 16-byte stores that may run up to 16 bytes past their end, into the slack
// behind the buffer; the bytes that follow overwrite them.
class Composer {
public:
    static constexpr std::size_t kRoom = 512;

    explicit Composer(std::string& out) : out_(out), p_(buf_) {}
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // Space for n bytes after the text so far (and the slack behind them),
    // or nullptr where n is more than the buffer holds: the caller then
    // appends to String().
    char* Reserve(std::size_t n) {
        if (n > static_cast<std::size_t>(buf_ + kRoom - p_)) {
            Flush();
            if (n > kRoom) return nullptr;
        }
        return p_;
    }
    // The text now ends at `end` (inside the space Reserve gave).
    void Advance(char* end) { p_ = end; }
    // Hands the text composed so far to the string.
    void Flush() {
        if (p_ != buf_) out_.append(buf_, static_cast<std::size_t>(p_ - buf_));
        p_ = buf_;
    }
    // The length of the text so far (handed on or not) and its character at
    // `pos` (below that length).
    std::size_t Total() const { return out_.size() + static_cast<std::size_t>(p_ - buf_); }
    char At(std::size_t pos) const { return pos < out_.size() ? out_[pos] : buf_[pos - out_.size()]; }
    // The string itself, all text composed so far handed to it.
    std::string& String() {
        Flush();
        return out_;
    }

private:
    static constexpr std::size_t kSlack = 32;
    std::string& out_;
    char* p_;
    char buf_[kRoom + kSlack];
};

// Writes n copies of C at p, in whole 16-byte stores; returns p + n.
template <char C>
char* Fill(char* p, std::size_t n) {
    char block[16];
    std::memset(block, C, sizeof block);
    for (std::size_t i = 0; i < n; i += sizeof block) std::memcpy(p + i, block, sizeof block);
    return p + n;
}

// Writes [sign][zeros][body], padded with blanks to `width` on the left, or
// on the right for a left-justified field. Where `body_spare` is set, 16
// bytes may be read from `body` whatever `len` is (the formatters' own
// digit buffers), so a short body is copied in one store.
void Emit(Composer& out, char sign, std::size_t zeros, const char* body, std::size_t len,
          const Directive& directive, bool body_spare) {
    const std::size_t used = (sign ? 1 : 0) + zeros + len;
    const std::size_t width = static_cast<std::size_t>(directive.width);
    const std::size_t pad = width > used ? width - used : 0;
    const bool left = (directive.flags & kLeft) != 0;
    char* p = out.Reserve(used + pad);
    if (p == nullptr) {
        std::string& s = out.String();
        if (!left && pad) s.append(pad, ' ');
        if (sign) s.push_back(sign);
        if (zeros) s.append(zeros, '0');
        s.append(body, len);
        if (left && pad) s.append(pad, ' ');
        return;
    }
    if (!left) p = Fill<' '>(p, pad);
    if (sign) *p++ = sign;
    p = Fill<'0'>(p, zeros);
    if (body_spare && len <= 16) {
        std::memcpy(p, body, 16);
    } else {
        std::memcpy(p, body, len);
    }
    p += len;
    if (left) p = Fill<' '>(p, pad);
    out.Advance(p);
}

// Appends `len` bytes of literal text.
void Put(Composer& out, const char* text, std::size_t len) {
    char* p = out.Reserve(len);
    if (p == nullptr) {
        out.String().append(text, len);
        return;
    }
    std::memcpy(p, text, len);
    out.Advance(p + len);
}

// "00" "01" ... "99": two decimal digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v so that they end at `end`; returns their
// start ("0" for zero).
char* DecimalBackward(std::uintmax_t v, char* end) {
    while (v >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * v, 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

void Uppercase(char* first, char* last) {
    for (; first != last; ++first) {
        if (*first >= 'a' && *first <= 'z') *first = static_cast<char>(*first - 'a' + 'A');
    }
}

void FormatInteger(Composer& out, const Directive& directive, bool negative, std::uintmax_t magnitude) {
    const bool is_signed = directive.conv == 'd' || directive.conv == 'i';
    // Decimal digits end at digits + 32, the others start at digits; 16
    // bytes can be read from either start.
    char digits[56];
    const char* body = digits;
    std::size_t len = 0;
    if (!(directive.precision == 0 && magnitude == 0)) {
        if (is_signed || directive.conv == 'u') {
            body = DecimalBackward(magnitude, digits + 32);
            len = static_cast<std::size_t>(digits + 32 - body);
        } else {
            const int base = directive.conv == 'o' ? 8 : 16;
            char* end = std::to_chars(digits, digits + 32, magnitude, base).ptr;
            if (directive.conv == 'X') Uppercase(digits, end);
            len = static_cast<std::size_t>(end - digits);
        }
    }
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
    Emit(out, sign, zeros, body, len, directive, true);
}

// The 8 decimal digits of x < 10^8, leading zeros included, as byte values
// 0-9 in a word whose bytes in memory order run from the most significant
// digit (little-endian), computed for all digits at once: 4-digit halves in
// 32-bit lanes, then 2-digit quarters in 16-bit lanes, then digits in bytes.
std::uint64_t EightDigits(std::uint32_t x) {
    const std::uint64_t halves = (x / 10000) | (static_cast<std::uint64_t>(x % 10000) << 32);
    // v / 100 for v < 10^4 as (v * 10486) >> 20, in each 32-bit lane.
    const std::uint64_t high2 = ((halves * 10486) >> 20) & ((0x7FULL << 32) | 0x7FULL);
    const std::uint64_t quarters = ((halves - 100 * high2) << 16) + high2;
    // u / 10 for u < 100 as (u * 103) >> 10, in each 16-bit lane.
    const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000FULL;
    return ((quarters - 10 * tens) << 8) + tens;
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
// its digits with the point before the last N. The text is written so that
// it ends at `end` (at most 40 bytes); returns its start, or nullptr where
// the rounded integer needs more than 64 bits.
char* FixedDigits(double value, int precision, char* end) {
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
        // Adding half - 1, and one more where the truncated result is odd,
        // carries into the kept bits exactly where rounding goes up.
        const int shift = -exponent;
        const Wide odd = (scaled >> shift) & 1;
        n = (scaled + ((static_cast<Wide>(1) << (shift - 1)) - 1) + odd) >> shift;
    }  // else the scaled value is below 2^-11 and rounds to 0
    if ((n >> 64) != 0) return nullptr;
    std::uint64_t whole = static_cast<std::uint64_t>(n);
    if (std::endian::native == std::endian::little && whole < 100000000 && precision <= 7) {
        // The usual case: all digits in one 8-byte word, the fraction's
        // bytes stored again one place on to make room for the point. Up
        // to 7 bytes past `end` are written.
        const std::uint64_t raw = EightDigits(static_cast<std::uint32_t>(whole));
        std::uint64_t ascii = raw + 0x3030303030303030ULL;
        // Digits without the leading zeros, but at least one before the point.
        const int significant = raw == 0 ? 0 : 8 - std::countr_zero(raw) / 8;
        const int count = significant > precision ? significant : precision + 1;
        if (precision == 0) {
            std::memcpy(end - 8, &ascii, sizeof ascii);
            return end - count;
        }
        char* const first = end - 9;
        std::memcpy(first, &ascii, sizeof ascii);
        ascii >>= 8 * (8 - precision);
        std::memcpy(first + 9 - precision, &ascii, sizeof ascii);
        first[8 - precision] = '.';
        return first + 8 - count;
    }
    char* p = end;
    if (precision > 0) {
        const std::uint64_t scale = kPow10[precision];
        std::uint64_t fraction = whole % scale;
        whole /= scale;
        int left = precision;  // fraction digits still to write, zeros included
        for (; left >= 2; left -= 2) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * (fraction % 100), 2);
            fraction /= 100;
        }
        if (left) *--p = static_cast<char>('0' + fraction);
        *--p = '.';
    }
    return DecimalBackward(whole, p);
}
#endif

void FormatDouble(Composer& out, const Directive& directive, double value) {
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
    // The text of the magnitude; the sign is set apart. The fixed digits end
    // at buf + 64; to_chars writes from buf. 16 bytes can be read from
    // either start.
    char buf[kFloatBuffer];
    const char* body = nullptr;
    std::size_t len = 0;
#if defined(__SIZEOF_INT128__)
    if (style == std::chars_format::fixed && finite && precision <= 19) {
        body = FixedDigits(value, precision, buf + 64);
        len = static_cast<std::size_t>(buf + 64 - body);
    }
#endif
    if (body == nullptr) {
        char* end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), style, precision).ptr;
        if (directive.conv == 'F' || directive.conv == 'E' || directive.conv == 'G') Uppercase(buf, end);
        body = buf;
        len = static_cast<std::size_t>(end - buf);
    }
    char sign = 0;
    if (std::signbit(value)) {
        sign = '-';
    } else if (directive.flags & kPlus) {
        sign = '+';
    } else if (directive.flags & kSpace) {
        sign = ' ';
    }
    std::size_t zeros = 0;
    if ((directive.flags & kZero) && !(directive.flags & kLeft) && finite) {
        const std::size_t used = (sign ? 1 : 0) + len;
        const std::size_t width = static_cast<std::size_t>(directive.width);
        if (width > used) zeros = width - used;
    }
    Emit(out, sign, zeros, body, len, directive, true);
}

// snprintf of one conversion, appended to `out`.
template <class T>
bool AppendByPrintf(Composer& composer, const char* directive, T value) {
    std::string& out = composer.String();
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
void DirectiveText(const Directive& directive, char* text) {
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
bool FormatByPrintf(Composer& out, const Directive& directive, Arg kind, va_list* ap) {
    char text[48];
    DirectiveText(directive, text);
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
bool FormatOne(Composer& out, const Directive& directive, Arg kind, va_list* ap) {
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
                Emit(out, 0, 0, &c, 1, directive, false);
            }
            return true;
        case Arg::kString:
            if (directive.flags & ~static_cast<unsigned>(kLeft)) break;
            {
                const char* s = va_arg(*ap, const char*);
                if (s == nullptr) {  // glibc's "(null)", by snprintf
                    char text[48];
                    DirectiveText(directive, text);
                    return AppendByPrintf(out, text, s);
                }
                std::size_t len = 0;
                if (directive.precision < 0) {
                    len = std::strlen(s);
                } else {
                    const std::size_t limit = static_cast<std::size_t>(directive.precision);
                    while (len < limit && s[len] != '\0') ++len;
                }
                Emit(out, 0, 0, s, len, directive, false);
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
bool FormatFast(Composer& out, const char* format, va_list* ap, bool* failed, ColumnState* columns) {
    const char* p = format;
    for (;;) {
        const char* run = p;
        while (*p != '%' && *p != '\0') ++p;
        if (p != run) Put(out, run, static_cast<std::size_t>(p - run));
        if (*p == '\0') return true;
        ++p;
        if (*p == '%') {
            Put(out, "%", 1);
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
        const bool number = columns != nullptr && directive.width > 0 &&
                            (kind == Arg::kSigned || kind == Arg::kUnsigned || kind == Arg::kDouble);
        const std::size_t start = number ? out.Total() : 0;
        if (columns != nullptr && kind == Arg::kDouble && !(directive.flags & (kAlt | kGroup)) &&
            directive.conv != 'a' && directive.conv != 'A' && directive.precision <= kMaxFloatPrecision) {
            // In columns a value that is not a number is the missing value ".".
            const double v = va_arg(*ap, double);
            if (std::isnan(v)) {
                Emit(out, 0, 0, kMissingText, 1, directive, false);
            } else {
                FormatDouble(out, directive, v);
            }
        } else if (!FormatOne(out, directive, kind, ap)) {
            *failed = true;
            return true;
        }
        if (number) {
            // Only a field that begins with its value can need a blank.
            const auto field = static_cast<std::size_t>(directive.width);
            if (out.Total() - start >= field && out.At(start) != ' ') {
                SeparateFullField(out.String(), *columns, start, field);
            }
            columns->field_end = out.Total();
        }
    }
}

}  // namespace

namespace {

bool AppendFormatTo(std::string& out, const char* format, va_list args, ColumnState* columns) {
    const std::size_t start = out.size();
    bool failed = false;
    bool done = false;
    {
        va_list ap;
        va_copy(ap, args);
        Composer composer(out);
        done = FormatFast(composer, format, &ap, &failed, columns);
        va_end(ap);
        if (done && !failed) composer.Flush();
    }
    if (done && !failed && out.size() - start > static_cast<std::size_t>(INT_MAX)) failed = true;
    if (!done) {
        out.resize(start);
        va_list first;
        va_list again;
        va_copy(first, args);
        va_copy(again, args);
        char buf[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = std::vsnprintf(buf, sizeof buf, format, first);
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
        va_end(first);
    }
    if (failed) out.resize(start);
    return !failed;
}

}  // namespace

bool AppendFormatV(std::string& out, const char* format, va_list args) {
    return AppendFormatTo(out, format, args, nullptr);
}

bool AppendColumnsV(std::string& out, ColumnState& columns, const char* format, va_list args) {
    return AppendFormatTo(out, format, args, &columns);
}

void SeparateFullField(std::string& out, ColumnState& columns, std::size_t start, std::size_t width) {
    // The field begins with its value: it fills its width or overflows it.
    const std::size_t len = out.size() - start;
    const char before = start > 0 ? out[start - 1] : columns.before;
    const bool blank = before == ' ' || before == '\t' || before == '\n' || before == '\r';
    if (!blank && (len > width || columns.field_end == start)) out.insert(start, 1, ' ');
}

void AppendFixed(std::string& out, int width, int precision, bool left, double value) {
    Directive directive;
    directive.flags = left ? static_cast<unsigned>(kLeft) : 0u;
    directive.width = width < 0 ? 0 : (width > kMaxField ? kMaxField : width);
    directive.precision = precision < 0 ? 0 : (precision > kMaxFloatPrecision ? kMaxFloatPrecision : precision);
    directive.conv = 'f';
#if defined(__SIZEOF_INT128__)
    // A right-aligned field of a finite value, the usual report cell: the
    // digits, the sign and the blanks composed backwards in one buffer.
    constexpr int kMaxPad = 32;
    if (!left && directive.width <= kMaxPad && directive.precision <= 19 && std::isfinite(value)) {
        char buf[96];
        char* const end = buf + 80;  // the digits take at most 40 bytes before, 7 after
        char* first = FixedDigits(value, directive.precision, end);
        if (first != nullptr) {
            if (std::signbit(value)) *--first = '-';
            const std::size_t len = static_cast<std::size_t>(end - first);
            const std::size_t field = static_cast<std::size_t>(directive.width);
            if (field > len) {
                char blanks[kMaxPad];
                std::memset(blanks, ' ', sizeof blanks);
                std::memcpy(first - kMaxPad, blanks, sizeof blanks);
                first -= field - len;
            }
            out.append(first, static_cast<std::size_t>(end - first));
            return;
        }
    }
#endif
    Composer composer(out);
    FormatDouble(composer, directive, value);
    composer.Flush();
}

void AppendDecimal(std::string& out, int width, bool left, long long value) {
    const bool negative = value < 0;
    const std::uintmax_t magnitude = negative ? std::uintmax_t{0} - static_cast<std::uintmax_t>(value)
                                              : static_cast<std::uintmax_t>(value);
    const int field = width < 0 ? 0 : (width > kMaxField ? kMaxField : width);
    // A right-aligned field of the usual width, composed backwards.
    constexpr int kMaxPad = 32;
    if (!left && field <= kMaxPad) {
        char buf[64];
        char* const end = buf + sizeof buf;
        char* first = DecimalBackward(magnitude, end);
        if (negative) *--first = '-';
        const std::size_t len = static_cast<std::size_t>(end - first);
        if (static_cast<std::size_t>(field) > len) {
            char blanks[kMaxPad];
            std::memset(blanks, ' ', sizeof blanks);
            std::memcpy(first - kMaxPad, blanks, sizeof blanks);
            first -= static_cast<std::size_t>(field) - len;
        }
        out.append(first, static_cast<std::size_t>(end - first));
        return;
    }
    Directive directive;
    directive.flags = left ? static_cast<unsigned>(kLeft) : 0u;
    directive.width = field;
    directive.conv = 'd';
    Composer composer(out);
    FormatInteger(composer, directive, negative, magnitude);
    composer.Flush();
}

bool AppendFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = AppendFormatV(out, format, args);
    va_end(args);
    return ok;
}

std::string RoundedScaleText(double value, int decimals) {
    if (std::isnan(value)) return kMissingText;
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string text;
    if (decimals <= 0) {
        const double t = std::trunc(value) + 0.0;  // no "-0"
        (void)AppendFormat(text, "%.0f", t);
    } else {
        (void)AppendFormat(text, "%.*f", decimals, value + 0.0);
    }
    return text;
}

}  // namespace moldanix
