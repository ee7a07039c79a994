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
    bool strict = false;  // a warning that --strict makes an error

    // "moldanix: FILE:LINE: TEXT", "moldanix: FILE: TEXT", "moldanix: TEXT",
    // with "warning: " before TEXT for a warning ("warning, an error under
    // --strict: " for a strict one).
    std::string Format() const;
};

// The diagnostics of one run, in the order they arose. With an echo stream
// each one is also printed there, one line, as it arises (so a long run shows
// its warnings at once). Strict diagnostics make every warning an error:
// each is marked so as it arises, and warnings() tells the run, which then
// writes nothing, whichever reader or stage gave the warning.
class Diagnostics {
public:
    Diagnostics() = default;
    explicit Diagnostics(std::FILE* echo) : echo_(echo) {}

    void set_strict(bool strict) { strict_ = strict; }
    bool strict() const { return strict_; }
    // The number of warnings so far.
    long warnings() const { return warnings_; }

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
    bool strict_ = false;
    long warnings_ = 0;
    std::vector<Diagnostic> items_;
};

}  // namespace moldanix
