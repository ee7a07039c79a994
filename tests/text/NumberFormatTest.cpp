// The printf-style formatter against the C library's vsnprintf: every
// conversion the writers use, the edges of floating-point rounding and
// representation, the conversions handed to snprintf, and a randomized sweep.
#include "text/NumberFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The formats come from tables: the compiler cannot check them.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace moldanix {
namespace {

// vsnprintf's text, or "<error>" where it fails.
std::string Reference(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string s;
    if (n < 0) {
        s = "<error>";
    } else {
        s.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(s.data(), s.size(), format, again);
        s.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return s;
}

// The formatter's text appended after a prefix (which must survive), or
// "<error>" where it reports a failure (the prefix must then be untouched).
std::string Ours(const char* format, va_list args) {
    std::string out = "prefix";
    const bool ok = AppendFormatV(out, format, args);
    if (out.compare(0, 6, "prefix") != 0) return "<prefix damaged>";
    if (!ok) return out == "prefix" ? "<error>" : "<error, output changed>";
    return out.substr(6);
}

// Both texts for one call; the arguments are read twice.
struct Pair {
    std::string ours, reference;
};
Pair Both(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    Pair p{Ours(format, args), Reference(format, again)};
    va_end(again);
    va_end(args);
    return p;
}

#define EXPECT_LIKE_PRINTF(...)                                  \
    do {                                                         \
        const Pair p_ = Both(__VA_ARGS__);                       \
        EXPECT_EQ(p_.ours, p_.reference) << "format " #__VA_ARGS__; \
    } while (0)

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The floating conversions: those of the report, graph, CSV and bootstrap
// writers first, then the other flags and styles.
const char* const kFloatFormats[] = {
    "%10.4f", "%5.2f", "%-.2lf", "%9.3f", "%9.4f", "%.2f", "%.1f", "%.0f", "%4.2f", "%10.2f",
    "%12.3f", "%10.4lf", "%10.5f", "%10.7f", "%10.6f", "%5.3f", "%-4.2f", "%.17g", "%g",
    "%f", "%F", "%1.2f", "%-12.3f", "%+.2f", "% .2f", "%+ .3f", "%010.3f", "%-010.3f",
    "%+010.2f", "%08.0f", "%e", "%E", "%.3e", "%.0e", "%12.4e", "%-+14.6e", "%G", "%.0g",
    "%.1g", "%.3g", "%10.6g", "%.20g", "%.30f", "%.100f", "%025.17g",
    // handed to snprintf
    "%#.0f", "%#g", "%a", "%A", "%.101f", "%'.2f",
};

const double kFloatValues[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, 2.5, -2.5, 3.5, 0.125, 0.375, -0.125, 0.0625,
    // decimal ties that binary cannot hold: each lies just above or below
    1.0005, 2.675, 1.005, 0.045, 1.115, 0.0005, 99.995, 999.99995, 9.9999995, 0.95, 9.5, 99.5,
    0.15, 0.25, 0.35, 1234.56785, 5e-5, 4.35, 8.345,
    0.1, 1.0 / 3.0, 2.0 / 3.0, 12345.6789, -12345.6789, 100.0, 1e6, 123456789.0,
    4503599627370495.5, 9007199254740993.0, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23, 1e100,
    DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 5e-324, -5e-324, 1e-300, 2.2250738585072009e-308,
    1e-5, 1e-4, 0.0001, 0.00001234, 9.5e-5, 0.000099999, 999999.5, 9999999.5,
    kInf, -kInf, kNan, -kNan,
};

TEST(NumberFormat, FloatingConversionsMatchPrintf) {
    for (const char* format : kFloatFormats) {
        for (double v : kFloatValues) {
            const Pair p = Both(format, v);
            EXPECT_EQ(p.ours, p.reference) << "format " << format << " value " << std::hexfloat << v;
        }
    }
}

TEST(NumberFormat, RoundsTheStoredBinaryValueTiesToEven) {
    // 0.125, 0.375, 0.5, 1.5, 2.5, 3.5, 0.0625 and 0.25 are exact ties: the
    // even digit wins. Decimal ties that binary cannot hold round by the side
    // their stored value lies on (exact expansions):
    //   1.005  = 1.00499999999999989341858963598497...   below
    //   2.675  = 2.67499999999999982236431605997495...   below
    //   0.045  = 0.04499999999999999833466546306226...   below
    //   0.15   = 0.14999999999999999444888487687421...   below
    //   8.345  = 8.34500000000000063948846218409016...   above
    //   99.995 = 99.9950000000000045474735088646411...   above
    //   0.0005 = 0.00050000000000000001040834085586...   above
    struct Case {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"%.2f", 0.125, "0.12"},   {"%.2f", 0.375, "0.38"},     {"%.0f", 2.5, "2"},
        {"%.0f", 3.5, "4"},        {"%.0f", 0.5, "0"},          {"%.0f", -0.5, "-0"},
        {"%.0f", 1.5, "2"},        {"%.3f", 0.0625, "0.062"},   {"%.1f", 0.25, "0.2"},
        {"%.2f", 1.005, "1.00"},   {"%.2f", 2.675, "2.67"},     {"%.2f", 0.045, "0.04"},
        {"%.1f", 0.15, "0.1"},     {"%.2f", 8.345, "8.35"},     {"%.2f", 99.995, "100.00"},
        {"%.3f", 0.0005, "0.001"}, {"%.2f", -0.0, "-0.00"},     {"%5.2f", -0.001, "-0.00"},
        {"%.3e", 8.345, "8.345e+00"},                           {"%.2e", 8.345, "8.35e+00"},
        {"%.17g", 0.1, "0.10000000000000001"},                  {"%g", 1e-5, "1e-05"},
        {"%g", 123456.0, "123456"},                             {"%g", 1234567.0, "1.23457e+06"},
        {"%10.4f", kNan, "       nan"},                         {"%10.4f", -kNan, "      -nan"},
        {"%-6.1f|", -kInf, "-inf  |"},                          {"%06.1f", kInf, "   inf"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(AppendFormat(out, c.format, c.value));
        EXPECT_EQ(out, c.expected) << c.format << " " << c.value;
        EXPECT_LIKE_PRINTF(c.format, c.value);
    }
}

TEST(NumberFormat, IntegerConversionsMatchPrintf) {
    const char* const formats[] = {"%d",  "%10d", "%-4d", "%2d",  "%-10d", "%5d",  "%8d",  "%4d",
                                   "%7d", "%-7d", "%-2d", "%.3d", "%.0d",  "%08d", "%+d",  "% d",
                                   "%-+5d", "%+08d", "%-08d", "%08.3d", "%i", "%u", "%x", "%X",
                                   "%o", "%10.5x", "%#x", "%#o", "%'d"};
    const int values[] = {0, 1, -1, 7, 42, -42, 99999, 123456789, -123456789, INT_MAX, INT_MIN};
    for (const char* format : formats) {
        for (int v : values) {
            const Pair p = Both(format, v);
            EXPECT_EQ(p.ours, p.reference) << "format " << format << " value " << v;
        }
    }
    EXPECT_LIKE_PRINTF("%ld|%10ld|%-12ld|%lu|%lx", LONG_MIN, LONG_MAX, -5L, ULONG_MAX, ULONG_MAX);
    EXPECT_LIKE_PRINTF("%lld|%llu|%jd|%ju|%zu|%zd|%td", LLONG_MIN, ULLONG_MAX, INTMAX_MIN,
                       UINTMAX_MAX, SIZE_MAX, static_cast<std::ptrdiff_t>(-3),
                       static_cast<std::ptrdiff_t>(PTRDIFF_MIN));
    // Values beyond the named type are cut to it, as printf does.
    EXPECT_LIKE_PRINTF("%hd|%hd|%hu|%hhd|%hhu|%hhx", 70000, -32769, 70000, 200, 300, -1);
}

TEST(NumberFormat, TextConversionsAndLiteralsMatchPrintf) {
    EXPECT_LIKE_PRINTF("%s", "");
    EXPECT_LIKE_PRINTF("%10s|%-10s|%12s|%-12s|%4s|%-7s", "X Score", "Y", "Equipercentile",
                       "ab", "toolongtext", "c");
    EXPECT_LIKE_PRINTF("%.3s|%8.2s|%-8.0s|%.10s", "abcdef", "abcdef", "abcdef", "abc");
    EXPECT_LIKE_PRINTF("%c%c|%3c|%-3c|", 'a', 0x7f, 'b', 'c');
    EXPECT_LIKE_PRINTF("no conversion at all");
    EXPECT_LIKE_PRINTF("100%% of %d%%", 7);
    EXPECT_LIKE_PRINTF("\n%10ld%10.4f%10.4f\n", 12L, 0.5, -kNan);
    EXPECT_LIKE_PRINTF("Replications: %ld\nSeed: %ld\n", 10000L, -5L);
    EXPECT_LIKE_PRINTF("S=%4.2f %s=%-.2lf", 0.25, "label", 1.125);
    // * width and precision, negative ones included (left-justify, no precision).
    EXPECT_LIKE_PRINTF("%*s|%*s|%-*s|%*d|%.*f|%*.*f|%.*f|%*.0f", 10, "nan", -6, "inf", 4, "a", -5,
                       12, 2, 0.125, 9, 3, 2.0 / 3.0, -1, 2.5, 7, -3.0);
    // Flags C allows but that are not used here: %s/%c with 0 or + go to snprintf.
    EXPECT_LIKE_PRINTF("%05s|%+s|% c", "ab", "cd", 'e');
    const char* null_text = nullptr;
    EXPECT_LIKE_PRINTF("%s|%.3s|%10s", null_text, null_text, null_text);
}

TEST(NumberFormat, OtherConversionsGoToPrintfWithTheirTypes) {
    int local = 0;
    EXPECT_LIKE_PRINTF("%p|%20p|%d", static_cast<void*>(&local), static_cast<void*>(nullptr), 5);
    EXPECT_LIKE_PRINTF("%Lf|%.3Le|%Lg|%d", 1.25L, -3.5L, LDBL_MAX, 9);
    EXPECT_LIKE_PRINTF("%ls|%lc|%5ls", L"wide", static_cast<std::wint_t>(L'w'), L"ab");
    // Positional conversions make the whole format go to vsnprintf.
    EXPECT_LIKE_PRINTF("%2$s %1$d %2$s", 3, "x");
    EXPECT_LIKE_PRINTF("%*1$d|", 6);
    // A width beyond the fast limit, and results longer than the stack buffers.
    EXPECT_LIKE_PRINTF("%5000d|%.5000f", 1, 1.0);
    EXPECT_LIKE_PRINTF("%.150f|%300s|%-300p", 1e300, "x", static_cast<void*>(&local));
    EXPECT_LIKE_PRINTF("%1$300d", 42);
    // A malformed conversion: vsnprintf decides what it means.
    EXPECT_LIKE_PRINTF("abc%5%");
}

TEST(NumberFormat, AnEncodingErrorLeavesTheStringAsItWas) {
    // A wide character with no encoding in the "C" locale fails in vsnprintf.
    const wchar_t bad[] = {static_cast<wchar_t>(0x263A), 0};
    const Pair p = Both("%d %ls", 1, bad);
    EXPECT_EQ(p.reference, "<error>");
    EXPECT_EQ(p.ours, "<error>");
}

TEST(NumberFormat, SingleFieldEntryPointsMatchPrintf) {
    // The fields whose directive the caller has already read, against
    // snprintf of the same directive: widths around the composition limits,
    // every precision of the fast digit path and beyond, both alignments.
    std::vector<double> values(std::begin(kFloatValues), std::end(kFloatValues));
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> cells(-500.0, 500.0);
    for (int i = 0; i < 300; ++i) values.push_back(cells(rng) / (i % 3 == 0 ? 1000.0 : 1.0));
    const int widths[] = {0, 1, 5, 7, 10, 12, 31, 32, 33, 40};
    const int precisions[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 19, 20, 40};
    for (int width : widths) {
        for (int left = 0; left < 2; ++left) {
            for (int precision : precisions) {
                for (double v : values) {
                    char ref[512];
                    std::snprintf(ref, sizeof ref, left ? "%-*.*f" : "%*.*f", width, precision, v);
                    std::string ours = "prefix";
                    AppendFixed(ours, width, precision, left != 0, v);
                    EXPECT_EQ(ours, std::string("prefix") + ref)
                        << "width " << width << " left " << left << " precision " << precision << " value "
                        << std::hexfloat << v;
                }
            }
            for (long long v : {0LL, 1LL, -1LL, 42LL, -42LL, 99999999LL, -123456789LL, LLONG_MAX, LLONG_MIN}) {
                char ref[64];
                std::snprintf(ref, sizeof ref, left ? "%-*lld" : "%*lld", width, v);
                std::string ours = "prefix";
                AppendDecimal(ours, width, left != 0, v);
                EXPECT_EQ(ours, std::string("prefix") + ref) << "width " << width << " left " << left << " value " << v;
            }
        }
    }
}

// Formats one double the two ways; counts and records mismatches.
struct Sweep {
    long checked = 0;
    long mismatches = 0;
    std::string first;
    void Check(const char* format, double v) {
        char ref[512];
        const int n = std::snprintf(ref, sizeof ref, format, v);
        std::string ours;
        const bool ok = AppendFormat(ours, format, v);
        ++checked;
        if (!ok || n < 0 || ours != std::string(ref, static_cast<std::size_t>(n))) {
            if (mismatches++ == 0) {
                char hex[64];
                std::snprintf(hex, sizeof hex, "%a", v);
                first = std::string(format) + " of " + hex + ": '" + ours + "' vs '" + ref + "'";
            }
        }
    }
};

TEST(NumberFormat, RandomizedSweepMatchesPrintf) {
    std::mt19937_64 rng(20240601);
    Sweep sweep;
    const char* const report[] = {"%10.4f", "%5.2f", "%-.2lf", "%9.3f", "%.1f", "%.0f", "%12.3f",
                                  "%10.7f"};
    const char* const tie_formats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%.6f",
                                       "%.7f", "%.8f", "%.9f", "%.10f"};
    std::uniform_real_distribution<double> moderate(-2e4, 2e4);
    std::uniform_int_distribution<int> places(0, 10);
    std::uniform_int_distribution<int> binary_exponent(-70, 66);
    std::uniform_real_distribution<double> fraction(0.5, 1.0);
    const char* const long_formats[] = {"%.0f",  "%.1f",  "%.2f",  "%.3f",  "%.4f",
                                        "%.5f",  "%.6f",  "%.7f",  "%.8f",  "%.9f",
                                        "%.10f", "%.11f", "%.12f", "%.13f", "%.14f",
                                        "%.15f", "%.16f", "%.17f", "%.18f", "%.19f", "%.20f"};
    for (int i = 0; i < 600000; ++i) {
        // Any bit pattern: every exponent, subnormals, NaN payloads.
        std::uint64_t bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        sweep.Check(i % 2 ? "%.17g" : "%g", any);
        sweep.Check(i % 3 ? "%10.4f" : "%e", any);
        // Values of the report's size, every report conversion.
        const double v = moderate(rng);
        sweep.Check(report[i % 8], v);
        sweep.Check(report[(i + 3) % 8], v / 1024.0);
        // Exact binary ties k/2^(m+1) at m decimals, and decimal ties
        // (x.xxx5 at m places) that binary stores just above or below.
        const int m = places(rng);
        const double k = static_cast<double>(rng() % 200001) - 100000.0;
        sweep.Check(tie_formats[m], std::ldexp(2.0 * k + 1.0, -(m + 1)));
        const double decimal_tie = (k + 0.5) / std::pow(10.0, m);
        sweep.Check(tie_formats[m], decimal_tie);
        sweep.Check(tie_formats[m], std::nextafter(decimal_tie, 0.0));
        // Magnitudes from 2^-71 to 2^66 at up to 20 decimals: around the
        // largest values the 64-bit digit path takes.
        sweep.Check(long_formats[i % 21], std::ldexp(fraction(rng), binary_exponent(rng)));
    }
    EXPECT_EQ(sweep.mismatches, 0) << "of " << sweep.checked << "; first: " << sweep.first;
    EXPECT_EQ(sweep.checked, 600000L * 8);
}

}  // namespace
}  // namespace moldanix
