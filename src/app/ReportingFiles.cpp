#include "app/ReportingFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace moldanix {

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "reason unknown"; }

std::string OpenFailureText(const std::string& name, const OpenFailure& f) {
    const std::filesystem::path parent = std::filesystem::path(name).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (f.kept_existing) {
        return "cannot be replaced safely: no temporary file can be created in its folder " + folder + " (" +
               Reason(f.error) + "); the existing file is left as it was (make the folder writable or name " +
               "another file)";
    }
    std::string text = "cannot create the file: " + Reason(f.error);
    std::error_code ec;
    if (f.error == ENOENT && !std::filesystem::is_directory(folder, ec)) {
        text += " (the folder " + folder + " does not exist; it is not created)";
    }
    return text;
}

}  // namespace moldanix
