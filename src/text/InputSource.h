// Where the readers' inputs come from: the file system, or bytes in memory
// (for tests), the mirror of the destinations of the outputs.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace moldanix {

// Closes a file a reader opened.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the inputs a reader reads by name.
class InputSource {
public:
    virtual ~InputSource() = default;
    // The input `name` open for reading; null, with errno set to the reason,
    // when it cannot be opened.
    virtual InputFile Open(const std::string& name) = 0;
};

// The files of the file system, names taken relative to the working
// directory.
class FileSource final : public InputSource {
public:
    InputFile Open(const std::string& name) override;
};

// The source every reader uses unless it is handed another.
InputSource& FileSystem();

// Inputs held in memory, by name; any other name cannot be opened (ENOENT).
class MemorySource final : public InputSource {
public:
    InputFile Open(const std::string& name) override;
    std::map<std::string, std::string> files;
};

}  // namespace moldanix
