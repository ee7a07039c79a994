#include "report/ReportWriter.h"

#include <cmath>
#include <cstdarg>

#include "report/Format.h"

namespace moldanix {

void ReportWriter::print(const char* format, ...) {
    if (!sink_) return;
    buf_.clear();
    std::va_list args;
    va_start(args, format);
    AppendFormatV(&buf_, format, args);
    va_end(args);
    write(buf_);
}

void ReportWriter::write(std::string_view bytes) {
    if (!sink_ || bytes.empty()) return;
    if (!sink_->Put(bytes)) failed_ = true;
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

bool ReportWriter::close() {
    if (!sink_) return !failed_;
    if (!sink_->Finish()) failed_ = true;
    sink_ = nullptr;
    return !failed_;
}

}  // namespace moldanix
