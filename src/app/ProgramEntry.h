// The program's life up to and after the analysis run, and its one error
// boundary.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/DoSimulation.h"
#include "control/CommandLineOptions.h"
#include "control/ReadControlFile.h"
#include "control/SimOptions.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix {

// The process exit statuses: a completed run, and every failure.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// Runs the program with the command-line arguments `args` (without the
// program name), reading the prompt answer from `in` and writing every console
// message (and a report without a file name) to `out`, and the diagnostics
// (where an input file is wrong, warnings) to `err`. Returns the process exit
// status: 0 after a completed run, 1 after any failure.
//
// The error boundary of the program: whatever is thrown below ends the run
// here with exit status 1. Memory that cannot be had prints
// "\n \a ERROR-->Allocating memory failed" and "\n (code 5)(simulation)\n" on
// `out` and "moldanix: not enough memory: ..." on `err` (a size beyond what
// can be asked for, std::length_error, counts as memory too); any other fault
// one line "moldanix: internal error: ..." on `err`.
int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err);

// The analysis run as ProgramMain calls it: DoSimulation's shape.
using RunFunction = std::function<Outcome(const RunRequest& request, Diagnostics* diag)>;

// ProgramMain with another analysis run in place of DoSimulation.
int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err, const RunFunction& run);

// The out-of-memory outcome's console text and code line on `out`, and its
// line on `err`, asking for no memory.
void PrintOutOfMemory(std::FILE* out, std::FILE* err);

// What the command line asks for.
struct CommandLine {
    enum class Action { kRun, kHelp, kVersion };
    Action action = Action::kRun;
    bool has_cfile = false;  // a control-file name was given
    std::string cfile;       // the first argument that is neither an option nor a value
    std::vector<std::string> cfiles;        // every such argument, in order: one run each
    std::vector<CommandSetting> settings;   // --set, --input, --output, in order
    // The record with the entries the options set (the option table's rows
    // say which); the control file sets the others.
    SimOptions options;
    std::array<bool, kOptionCount> given{};  // by OptionId: the option was given

    bool Given(OptionId id) const { return given[static_cast<std::size_t>(id)]; }
};

// Interprets the arguments (program name excluded). Options are "--name",
// "--name VALUE" (the value is the next argument, whatever it looks like) or
// "--name=VALUE", and "-h" (--help) and "-V" (--version); they may stand
// anywhere, and a repeated option keeps its last value; after "--" every
// argument is a name, even one that begins with "-". Every argument that is
// not an option names a control file (one run each); --set, --input and
// --output are kept in order with their positions. Returns false with a
// one-line message (no line feed) in `error` for an unknown option, an option
// without its value or with a value it does not take, or a value out of range.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* cl, std::string* error);

}  // namespace moldanix
