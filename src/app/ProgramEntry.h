// The program's life up to and after the analysis run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "export/Outputs.h"

namespace moldanix {

// Runs the program with the command-line arguments `args` (without the
// program name), reading the prompt answer from `in` and writing every console
// message (and a report without a file name) to `out`, and the diagnostics
// (where an input file is wrong, warnings) to `err`. Returns the process exit
// status: 0 after a completed run, 1 after any failure.
int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err);

// Limits of the option values.
inline constexpr int kMinBootstrap = 2;
inline constexpr int kMaxBootstrap = 100000;
inline constexpr int kMinThreads = 1;
inline constexpr int kMaxThreads = 1024;

// What the command line asks for.
struct CommandLine {
    enum class Action { kRun, kHelp, kVersion };
    Action action = Action::kRun;
    bool has_cfile = false;  // a control-file name was given
    std::string cfile;       // the first argument that is neither an option nor a value
    OutputOptions outputs;   // --csv, --svg, --bootstrap N, --threads T
    int32_t seed = 0;        // --seed S
};

// Interprets the arguments (program name excluded). Options are "--name" or
// "--name VALUE" (the value is the next argument, whatever it looks like) and
// may stand anywhere; a repeated option keeps its last value. Arguments after
// the control-file name that are not options are ignored. Returns false with
// a one-line message (no line feed) in `error` for an unknown option, an
// option without its value, or a value out of range.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* cl, std::string* error);

}  // namespace moldanix
