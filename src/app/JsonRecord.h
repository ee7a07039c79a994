// The machine-readable record of one run (--json): one JSON object on one
// line. Fields are only ever added, never renamed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/Diagnostics.h"

namespace moldanix {

struct JsonRun {
    bool ok = false;
    int exit_status = 0;
    std::string stage;                  // "options", "control", "simulation", "internal"; empty after success
    std::optional<int> code;            // the failure's code; none after success or without one
    std::string message;                // the failure's console message; empty after success
    std::optional<std::string> control_file;  // none: the command line set the run
    std::vector<Diagnostic> diagnostics;      // every standard-error line of the run
    std::vector<std::string> outputs;         // every file the run wrote, in order
    std::optional<std::pair<long, long>> sample_sizes;  // N_X and N_Y once the data are read
};

// The object as one line, with its line feed. Text that is not UTF-8 has
// each faulty byte written as U+FFFD, so that the line is always valid JSON.
std::string JsonRecordLine(const JsonRun& run);

// A console message as the record gives it: without its bells, and without
// the line feeds and blanks around it.
std::string PlainMessage(const std::string& console_text);

}  // namespace moldanix
