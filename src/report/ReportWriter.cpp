/*
 * Gathers formatted text in pending_ and hands it to the sink once it reaches kFlushBytes, on
 * flush() or on close(). A failure only sets failed_, so callers can write on and check once at
 * the end. The column state refers to positions in pending_ and has to be adjusted whenever that
 * buffer is emptied.
 */
#include "report/ReportWriter.h"

#include <cmath>
#include <cstdarg>

#include "text/NumberFormat.h"

namespace moldanix {

void ReportWriter::print(const char* format, ...) {
    if (!sink_) return;
    std::va_list args;
    va_start(args, format);
    if (!AppendColumnsV(pending_, columns_, format, args)) failed_ = true;
    va_end(args);
    if (pending_.size() >= kFlushBytes) flush();
}

void ReportWriter::write(std::string_view bytes) {
    if (!sink_ || bytes.empty()) return;
    pending_.append(bytes);
    if (pending_.size() >= kFlushBytes) flush();
}

void ReportWriter::field(const OneField<'f'>& format, double value) {
    if (!sink_) return;
    AppendField(&pending_, format, value, &columns_);
    if (pending_.size() >= kFlushBytes) flush();
}

void ReportWriter::field(const OneField<'d'>& format, int value) {
    if (!sink_) return;
    AppendField(&pending_, format, value, &columns_);
    if (pending_.size() >= kFlushBytes) flush();
}

void ReportWriter::text_field(int width, std::string_view text) {
    if (!sink_) return;
    // Taken before the padding, so that SeparateField is given the whole field.
    const std::size_t start = pending_.size();
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (text.size() < w) pending_.append(w - text.size(), ' ');
    pending_.append(text);
    SeparateField(pending_, columns_, start, width);
    if (pending_.size() >= kFlushBytes) flush();
}

void ReportWriter::flush() {
    if (!sink_ || pending_.empty()) return;
    // The buffer is emptied even when this fails; the text is not tried again.
    if (!sink_->Put(pending_)) failed_ = true;
    // What the column rule needs of the text handed on: its last character
    // and whether a number ended it.
    columns_.field_end = columns_.field_end == pending_.size() ? 0 : std::string::npos;
    // Must come before clear(), which leaves no last character to read.
    columns_.before = pending_.back();
    pending_.clear();
}

void ReportWriter::int_field(int width, double value) {
    if (std::isnan(value)) {
        text_field(width, kMissingText);
    } else if (std::isinf(value)) {
        text_field(width, value > 0 ? "inf" : "-inf");
    } else {
        // Drops the fraction: 12.9 gives 12 and -0.5 gives zero.
        double t = std::trunc(value);
        if (t == 0.0) t = 0.0;  // no "-0"
        // An integral value below 2^63 in magnitude prints as its integer.
        if (!sink_ || width < -4096 || width > 4096 || !(std::fabs(t) < 9223372036854775808.0)) {
            print("%*.0f", width, t);
            return;
        }
        const std::size_t start = pending_.size();
        AppendDecimal(pending_, width < 0 ? -width : width, width < 0, static_cast<long long>(t));
        SeparateField(pending_, columns_, start, width < 0 ? -width : width);
        if (pending_.size() >= kFlushBytes) flush();
    }
}

bool ReportWriter::close() {
    if (!sink_) return !failed_;
    flush();
    if (!sink_->Finish()) failed_ = true;
    // Turns later writes into no-ops and makes a second close() just return the recorded result.
    sink_ = nullptr;
    return !failed_;
}

}  // namespace moldanix
