/*
 * Gives the fuzz targets real files to read: the folder is made on first use, and each write
 * replaces the file of that name.
 */
#include "FuzzUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace moldanix_fuzz {

const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "moldanix-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data())) std::abort();
        if (chdir(templ.c_str()) != 0) std::abort();
        return templ;
    }();
    return dir;
}

std::string WriteScratch(const std::string& name, const uint8_t* data, std::size_t size) {
    const std::string path = ScratchDir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    // An empty input skips fwrite and still leaves an empty file, since "wb" truncates.
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace moldanix_fuzz
