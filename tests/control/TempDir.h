// Test helpers: a fresh temporary directory per test, files written into it,
// and FILE streams over strings.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace moldanix::testing {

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

}  // namespace moldanix::testing
