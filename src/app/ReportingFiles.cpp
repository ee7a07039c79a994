/*
 * Words the refusals and failures of a run's outputs. The two refusal functions report one line
 * through `diag` when there is one and hand back an Outcome, while the two text functions only
 * build strings for the caller to report.
 */
#include "app/ReportingFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace moldanix {

// A null `diag` counts as no warnings, so the run goes on.
std::optional<Outcome> RefuseStrictWarnings(Diagnostics* diag) {
    if (diag == nullptr || diag->warnings() == 0) return std::nullopt;
    const long n = diag->warnings();
    diag->Error("", 0,
                "--strict: " + std::to_string(n) +
                    (n == 1 ? " warning (above) counts as an error" : " warnings (above) count as errors") +
                    "; no file was written");
    return Outcome::Of(OutcomeId::kStrictWarnings);
}

Outcome SameFileRefusal(const std::string& output, const std::string& other, const std::string& input_kind,
                        bool at_start, std::string before, Diagnostics* diag) {
    // Only the diagnostic line depends on `diag`; the refusal itself is returned either way.
    if (diag != nullptr) {
        const std::string what =
            !input_kind.empty() ? input_kind + " " + other : "another output of this run, " + other;
        diag->Error(output, 0,
                    "the output is the same file as " + what +
                        (at_start ? "; nothing was written (name another output file)"
                                  : ": its name was changed during the run to lead there; it was not written "
                                    "and " + other + " is as it was"));
    }
    return {OutcomeId::kSameFile, before + MessageOf(OutcomeId::kSameFile, {output, other})};
}

// Zero is kept from strerror, whose text for it would read like success.
std::string Reason(int error) { return error != 0 ? std::strerror(error) : "reason unknown"; }

std::string OpenFailureText(const std::string& name, const OpenFailure& f) {
    // A bare "out.txt" has an empty parent path, so its folder becomes "."; "res/out.txt" gives
    // "res".
    const std::filesystem::path parent = std::filesystem::path(name).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (f.kept_existing) {
        return "cannot be replaced safely: no temporary file can be created in its folder " + folder + " (" +
               Reason(f.error) + "); the existing file is left as it was (make the folder writable or name " +
               "another file)";
    }
    std::string text = "cannot create the file: " + Reason(f.error);
    std::error_code ec;
    // The folder is blamed only after a check; passing `ec` keeps a failed check from throwing.
    if (f.error == ENOENT && !std::filesystem::is_directory(folder, ec)) {
        text += " (the folder " + folder + " does not exist; it is not created)";
    }
    return text;
}

}  // namespace moldanix
