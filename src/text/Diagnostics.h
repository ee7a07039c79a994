// Messages for the user about an input file: errors that say where and what
// to fix, and warnings about legal but suspicious input. Readers and the run
// setup collect them; only the program entry prints them (to standard error).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace moldanix {

struct Diagnostic {
    enum class Kind { kError, kWarning };
    Kind kind = Kind::kError;
    std::string file;  // the file as the user named it; empty: not about a file
    long line = 0;     // 1-based line, 0: the file as a whole
    std::string text;  // what is wrong and how to fix it, no line feed

    // "moldanix: FILE:LINE: TEXT", "moldanix: FILE: TEXT", "moldanix: TEXT",
    // with "warning: " before TEXT for a warning.
    std::string Format() const;
};

// The diagnostics of one run, in the order they arose. With an echo stream
// each one is also printed there, one line, as it arises (so a long run shows
// its warnings at once).
class Diagnostics {
public:
    Diagnostics() = default;
    explicit Diagnostics(std::FILE* echo) : echo_(echo) {}

    void Error(std::string file, long line, std::string text) {
        Add({Diagnostic::Kind::kError, std::move(file), line, std::move(text)});
    }
    void Warning(std::string file, long line, std::string text) {
        Add({Diagnostic::Kind::kWarning, std::move(file), line, std::move(text)});
    }
    void Add(Diagnostic d);
    const std::vector<Diagnostic>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::FILE* echo_ = nullptr;
    std::vector<Diagnostic> items_;
};

}  // namespace moldanix
