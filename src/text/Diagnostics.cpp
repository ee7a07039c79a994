/*
 * Formats a diagnostic as one line of text, and records each one after counting, marking and
 * echoing it.
 */
#include "text/Diagnostics.h"

namespace moldanix {

std::string Diagnostic::Format() const {
    std::string s = "moldanix: ";
    if (!file.empty()) {
        s += file;
        if (line > 0) s += ":" + std::to_string(line);
        s += ": ";
    }
    if (kind == Kind::kWarning) s += strict ? "warning, an error under --strict: " : "warning: ";
    s += text;
    return s;
}

void Diagnostics::Add(Diagnostic d) {
    if (d.kind == Diagnostic::Kind::kWarning) {
        ++warnings_;
        // Set before the echo and the store, so both carry the strict wording; a later set_strict
        // leaves stored items as they are.
        d.strict = strict_;
    }
    if (echo_ != nullptr) {
        std::fprintf(echo_, "%s\n", d.Format().c_str());
        std::fflush(echo_);
    }
    items_.push_back(std::move(d));
}

}  // namespace moldanix
