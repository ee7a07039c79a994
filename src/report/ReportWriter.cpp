#include "report/ReportWriter.h"

#include <cmath>
#include <cstdarg>
#include <utility>

namespace moldanix {

ReportWriter::ReportWriter(ReportWriter&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)),
      owned_(std::exchange(other.owned_, false)),
      failed_(std::exchange(other.failed_, false)) {}

ReportWriter& ReportWriter::operator=(ReportWriter&& other) noexcept {
    if (this != &other) {
        close();
        stream_ = std::exchange(other.stream_, nullptr);
        owned_ = std::exchange(other.owned_, false);
        failed_ = std::exchange(other.failed_, false);
    }
    return *this;
}

ReportWriter::~ReportWriter() { close(); }

bool ReportWriter::create(const std::string& name) {
    close();
    failed_ = false;
    stream_ = std::fopen(name.c_str(), "w");
    owned_ = stream_ != nullptr;
    return stream_ != nullptr;
}

void ReportWriter::print(const char* format, ...) {
    if (!stream_) return;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(stream_, format, args);
    va_end(args);
    if (n < 0) failed_ = true;
}

void ReportWriter::write(std::string_view bytes) {
    if (!stream_ || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
}

void ReportWriter::int_field(int width, double value) {
    if (std::isnan(value)) {
        print("%*s", width, "nan");
    } else if (std::isinf(value)) {
        print("%*s", width, value > 0 ? "inf" : "-inf");
    } else {
        double t = std::trunc(value);
        if (t == 0.0) t = 0.0;  // no "-0"
        print("%*.0f", width, t);
    }
}

void AppendFormat(std::string* out, const char* format, ...) {
    char buf[128];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) {
        out->append(buf, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        const std::size_t at = out->size();
        out->resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out->data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out->resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

bool ReportWriter::close() {
    if (!stream_) return !failed_;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) failed_ = true;
    if (owned_ && std::fclose(stream_) != 0) failed_ = true;
    stream_ = nullptr;
    owned_ = false;
    return !failed_;
}

}  // namespace moldanix
