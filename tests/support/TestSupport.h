// Test helpers shared by the suites: a fresh temporary directory per test,
// files written into it, a scoped working directory, captured FILE streams,
// whole-file reads and printf into a string.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "text/Outcome.h"

namespace moldanix::testing {

// The outcome's text printed on `console` after what the run printed there,
// as the program entry prints it; returns the outcome's code.
inline int Printed(const Outcome& outcome, std::FILE* console) {
    std::fputs(outcome.text.c_str(), console);
    return outcome.code();
}

// A uniquely named directory under the system temp path, removed with its
// contents on destruction.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = "moldanix-test-" + std::to_string(rd()) + std::to_string(rd());
            const auto candidate = base / name;
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                return;
            }
        }
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` unchanged (binary) to `name` in the directory; returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const auto p = path_ / name;
        std::ofstream f(p, std::ios::binary);
        f << bytes;
        return p.string();
    }

private:
    std::filesystem::path path_;
};

// Makes `dir` the working directory for the scope and restores the old one.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedChdir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::filesystem::path old_;
};

// A temporary read/write stream; Contents() returns everything written so far.
class CaptureFile {
public:
    CaptureFile() : f_(std::tmpfile()) {}
    explicit CaptureFile(const std::string& initial) : f_(std::tmpfile()) {
        std::fwrite(initial.data(), 1, initial.size(), f_);
        std::rewind(f_);
    }
    ~CaptureFile() {
        if (f_) std::fclose(f_);
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    std::FILE* get() const { return f_; }

    std::string Contents() const {
        std::fflush(f_);
        const long pos = std::ftell(f_);
        std::rewind(f_);
        std::string s;
        int c;
        while ((c = std::getc(f_)) != EOF) s.push_back(static_cast<char>(c));
        std::fseek(f_, pos, SEEK_SET);
        return s;
    }

private:
    std::FILE* f_;
};

// The whole content of a file, or "<missing>" when it cannot be read.
// The blank-separated words of a line.
inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// printf into a string: expected text is built from the report's own format
// strings with values the tests derive independently.
__attribute__((format(printf, 1, 2))) inline std::string Fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), format, args);
    va_end(args);
    s.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return s;
}

// A data file of two frequency columns, "-" past the shorter form, and the
// scale scores 1, 2, ... in the third.
inline std::string FrequencyColumns(const std::vector<double>& fx, const std::vector<double>& fy) {
    std::string data;
    const std::size_t n = std::max(fx.size(), fy.size());
    for (std::size_t i = 0; i < n; ++i) {
        data += (i < fx.size() ? Fmt("%.17g", fx[i]) : std::string("-")) + " " +
                (i < fy.size() ? Fmt("%.17g", fy[i]) : std::string("-")) + " " + std::to_string(i + 1) + "\n";
    }
    return data;
}

// Mean, standard deviation, skewness, kurtosis (entries 1..4) of score[i]
// weighted by prop[i], i < n, by the two-pass route: the mean first, then the
// central moments by repeated multiplication. A different computation from
// the program's (raw second moment, powers), so agreement is a real check.
inline std::array<double, 5> RefMoments(const std::vector<double>& score,
                                        const std::vector<double>& prop, int n) {
    double mean = 0.0;
    for (int i = 0; i < n; ++i) mean += score[static_cast<std::size_t>(i)] * prop[static_cast<std::size_t>(i)];
    double c2 = 0.0, c3 = 0.0, c4 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = score[static_cast<std::size_t>(i)] - mean;
        const double w = prop[static_cast<std::size_t>(i)];
        c2 += d * d * w;
        c3 += d * d * d * w;
        c4 += d * d * d * d * w;
    }
    const double sd = std::sqrt(c2);
    return {0.0, mean, sd, c3 / (sd * sd * sd), c4 / (c2 * c2)};
}

}  // namespace moldanix::testing
