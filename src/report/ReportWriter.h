// Checked formatted output to the report, the graph programs and the other
// output files.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "report/Format.h"
#include "report/OutputFile.h"

namespace moldanix {

// Formatted text to one destination, remembering whether any write failed.
// Every formatted write is a printf-style call checked by the compiler's
// format checking. Without a destination nothing is written.
class ReportWriter {
public:
    ReportWriter() = default;
    explicit ReportWriter(TextSink* sink) : sink_(sink) {}
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    bool is_open() const { return sink_ != nullptr; }
    bool failed() const { return failed_; }

    [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);
    void write(std::string_view bytes);

    // print() of a format with one %f or %d conversion, read at compile
    // time: field("%10.5f", x) writes what print("%10.5f", x) writes.
    void field(const OneField<'f'>& format, double value);
    void field(const OneField<'d'>& format, int value);
    template <class T>
        requires(!std::same_as<T, double> && !std::same_as<T, int>)
    void field(const OneField<'f'>& format, T value) = delete;
    template <class T>
        requires(!std::same_as<T, double> && !std::same_as<T, int>)
    void field(const OneField<'d'>& format, T value) = delete;

    // "%7d"-style field for a double: the truncation toward zero of a finite
    // value (beyond the int range too), kMissingText for NaN, "inf" or "-inf"
    // otherwise, right-aligned in `width`.
    void int_field(int width, double value);

    // `text` right-aligned in `width`, a field of the columns like a number.
    void text_field(int width, std::string_view text);

    // Hands the text written so far to the destination.
    void flush();

    // Completes the destination (once), after handing it the text still
    // held. Returns false when any write or the completion failed.
    bool close();

private:
    TextSink* sink_ = nullptr;
    bool failed_ = false;
    // Formatted text not yet handed to the destination: the sinks get a few
    // large pieces instead of one call per number.
    static constexpr std::size_t kFlushBytes = 32 * 1024;
    std::string pending_;
    // Where the last number of the columns ended, so that none runs into
    // the next (see ColumnState).
    ColumnState columns_;
};

}  // namespace moldanix
