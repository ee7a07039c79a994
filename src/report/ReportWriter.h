// Checked formatted output to the report and graph files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace moldanix {

// A text output stream that remembers whether any write failed. Every write
// goes through printf-style calls checked by the compiler's format checking.
class ReportWriter {
public:
    ReportWriter() = default;
    // Wraps an open stream; `owned` streams are closed by close().
    ReportWriter(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;
    ReportWriter(ReportWriter&& other) noexcept;
    ReportWriter& operator=(ReportWriter&& other) noexcept;
    ~ReportWriter();

    // Creates (or empties) the named file for writing as text; false on failure.
    bool create(const std::string& name);

    bool is_open() const { return stream_ != nullptr; }
    bool failed() const { return failed_; }

    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(std::string_view bytes);

    // "%7d"-style field for a double: the truncation toward zero of a finite
    // value (beyond the int range too), "nan", "inf" or "-inf" otherwise,
    // right-aligned in `width`.
    void int_field(int width, double value);

    // Flushes, and closes an owned stream. Returns false when any write,
    // the flush or the close failed.
    bool close();

private:
    std::FILE* stream_ = nullptr;
    bool owned_ = false;
    bool failed_ = false;
};

// printf-style formatting appended to a string, for text that goes to more
// than one stream (a report row that is also a graph program's data row).
void AppendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The moment marker rule: for each of the four moments, the index (into
// `candidates`) of the candidate closest to `target`, a tie keeping the
// earlier one; the search starts at candidate 0. Moment vectors are indexed
// from 1 (entries 1..4).
struct MomentMarks {
    int winner[5] = {0, 0, 0, 0, 0};
};
template <class Rows>
MomentMarks MarkClosest(const double* target, const Rows& candidates) {
    MomentMarks m;
    for (int j = 1; j <= 4; ++j) {
        int best = 0;
        for (int c = 1; c < static_cast<int>(candidates.size()); ++c) {
            const double d = candidates[c][j] - target[j];
            const double dbest = candidates[best][j] - target[j];
            if ((d < 0 ? -d : d) < (dbest < 0 ? -dbest : dbest)) best = c;
        }
        m.winner[j] = best;
    }
    return m;
}

}  // namespace moldanix
