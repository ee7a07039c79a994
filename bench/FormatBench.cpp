// The printf-style formatter against vsnprintf, appending to a string as the
// writers do: single conversions, and rows shaped like the report's tables.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text/NumberFormat.h"

namespace {

// vsnprintf into a stack buffer, appended: the writers' way before the formatter.
__attribute__((format(printf, 2, 3))) void AppendPrintf(std::string& out, const char* format, ...) {
    // 128 bytes hold any one conversion or table row used below, the longest being a newline and
    // six cells of ten characters.
    char buf[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need, not what it wrote, so n can exceed
    // the buffer. The cap is 127, the last byte being the terminator; a negative n marks an error
    // and appends nothing.
    if (n > 0) out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

// The two ways share one Append signature, so each benchmark template can take either as Way and
// time the same loop around it.
struct ViaPrintf {
    template <class... T>
    static void Append(std::string& out, const char* format, T... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The format arrives as a parameter, so the compiler cannot check it against the arguments
        // here; each caller must match them itself.
        AppendPrintf(out, format, args...);
#pragma GCC diagnostic pop
    }
};

struct ViaFormatter {
    template <class... T>
    static void Append(std::string& out, const char* format, T... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // A false return ends the program, so a format the formatter does not take can never be
        // reported as a fast one.
        if (!moldanix::AppendFormat(out, format, args...)) std::abort();
#pragma GCC diagnostic pop
    }
};

std::vector<double> Values(int n, double lo, double hi) {
    // The fixed seed gives both ways the same numbers, so their times differ by the formatting and
    // not by the data.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = u(rng);
    return v;
}

template <class Way>
void BM_Conversion(benchmark::State& state, const char* format) {
    // The count must stay a power of two: the index is wrapped with & 1023, which costs less than
    // a remainder inside the timed loop.
    const std::vector<double> v = Values(1024, -50.0, 50.0);
    std::string out;
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        // Clearing keeps the string's storage in practice, so after the first iterations the loop
        // times formatting and not allocation.
        out.clear();
        Way::Append(out, format, v[i++ & 1023]);
        bytes += out.size();
        // Makes the text count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(out.data());
    }
    // The total over all iterations; the library divides it by the time to report throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

template <class Way>
void BM_IntConversion(benchmark::State& state) {
    std::string out;
    int i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        // The values run from 0 to 1023, so one to four digits are padded to ten characters.
        Way::Append(out, "%10d", i++ & 1023);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

template <class Way>
void BM_TextConversion(benchmark::State& state) {
    std::string out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        // Eight letters in a field of ten, so the padding path is timed as well as the copy.
        Way::Append(out, "%10s", "NoSmooth");
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// One score table of 41 rows in the report's formats, call by call as the
// report writer makes them: the raw-to-raw table (a score, a standard error,
// eight equivalents), the data table, and a moments block.
template <class Way>
void BM_ReportTables(benchmark::State& state) {
    // Row by row, eight equivalents to a score: score 2, column 3 is element 2 * 8 + 3 = 19.
    const std::vector<double> eq = Values(41 * 8, 0.0, 40.0);
    const std::vector<double> se = Values(41, 0.0, 1.5);
    const std::vector<double> prop = Values(41, 0.0, 1.0);
    std::string out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < 41; ++i) {
            const std::size_t r = static_cast<std::size_t>(i);
            Way::Append(out, "\n%10d", i);
            Way::Append(out, "%10.4f", se[r]);
            for (std::size_t k = 0; k < 8; ++k) Way::Append(out, "%10.3f", eq[r * 8 + k]);
        }
        for (int i = 0; i < 41; ++i) {
            const std::size_t r = static_cast<std::size_t>(i);
            Way::Append(out, "\n%10d%10ld%10ld%10.4lf%10.4lf%10.2f", i, 100L * i, 4100L * i, prop[r],
                        prop[r] * 0.5, prop[r] * 100.0);
        }
        for (int k = 0; k < 8; ++k) {
            Way::Append(out, "\n%-10s", "S=0.05");
            // Reuses the first 32 equivalents, four to a row; the last index is 7 * 4 + 3 = 31.
            for (int j = 0; j < 4; ++j) Way::Append(out, "%9.4f%s", eq[static_cast<std::size_t>(k * 4 + j)], "   ");
        }
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The CSV and bootstrap files' round-trip numbers.
template <class Way>
void BM_RoundTrip(benchmark::State& state) {
    const std::vector<double> v = Values(1024, -50.0, 50.0);
    std::string out;
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        out.clear();
        // 17 significant digits are enough to read any double back unchanged.
        Way::Append(out, "%.17g", v[i++ & 1023]);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The report's cells whose directive is read at compile time: "%10.4f".
void BM_FixedField(benchmark::State& state) {
    const std::vector<double> v = Values(1024, -50.0, 50.0);
    std::string out;
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        out.clear();
        // Width and precision go in as numbers, so no format string is parsed. The values are
        // those of BM_Conversion, from the same seed and range, so this time compares directly
        // with the 10_4f cases.
        moldanix::AppendFixed(out, 10, 4, false, v[i++ & 1023]);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FixedField);

// Plain functions for BENCHMARK_CAPTURE, one for each way, so the way shows in the reported name.
void BM_PrintfConversion(benchmark::State& state, const char* format) {
    BM_Conversion<ViaPrintf>(state, format);
}
void BM_FormatterConversion(benchmark::State& state, const char* format) {
    BM_Conversion<ViaFormatter>(state, format);
}

// The second argument becomes the case's name after a slash, as in BM_PrintfConversion/10_4f. The
// two ways are registered in turn so that their results print next to each other.
BENCHMARK_CAPTURE(BM_PrintfConversion, 10_4f, "%10.4f");
BENCHMARK_CAPTURE(BM_FormatterConversion, 10_4f, "%10.4f");
BENCHMARK_CAPTURE(BM_PrintfConversion, 5_2f, "%5.2f");
BENCHMARK_CAPTURE(BM_FormatterConversion, 5_2f, "%5.2f");
BENCHMARK_CAPTURE(BM_PrintfConversion, g, "%g");
BENCHMARK_CAPTURE(BM_FormatterConversion, g, "%g");
BENCHMARK_TEMPLATE(BM_RoundTrip, ViaPrintf);
BENCHMARK_TEMPLATE(BM_RoundTrip, ViaFormatter);
BENCHMARK_TEMPLATE(BM_IntConversion, ViaPrintf);
BENCHMARK_TEMPLATE(BM_IntConversion, ViaFormatter);
BENCHMARK_TEMPLATE(BM_TextConversion, ViaPrintf);
BENCHMARK_TEMPLATE(BM_TextConversion, ViaFormatter);
BENCHMARK_TEMPLATE(BM_ReportTables, ViaPrintf);
BENCHMARK_TEMPLATE(BM_ReportTables, ViaFormatter);

}  // namespace

BENCHMARK_MAIN();
