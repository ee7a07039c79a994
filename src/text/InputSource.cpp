#include "text/InputSource.h"

#include <cerrno>

namespace moldanix {

InputFile FileSource::Open(const std::string& name) { return InputFile(std::fopen(name.c_str(), "r")); }

InputSource& FileSystem() {
    static FileSource files;
    return files;
}

InputFile MemorySource::Open(const std::string& name) {
    const auto it = files.find(name);
    if (it == files.end()) {
        errno = ENOENT;
        return nullptr;
    }
    // Read only: the bytes are not written through the stream.
    std::string& bytes = it->second;
    return InputFile(fmemopen(bytes.data(), bytes.size(), "r"));
}

}  // namespace moldanix
