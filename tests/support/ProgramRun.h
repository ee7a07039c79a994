// The program entry called in-process, with its console input given and its
// output and diagnostics captured.
#pragma once

#include <string>
#include <vector>

#include "app/ProgramEntry.h"
#include "support/TestSupport.h"

namespace moldanix::testing {

struct RunOutcome {
    int status = -1;
    std::string console;
    std::string errors;  // standard error: the diagnostics
};

// ProgramMain(args) reading `input` as the console's input; with `run`, that
// analysis run in place of the real one.
inline RunOutcome CallProgramMain(const std::vector<std::string>& args, const std::string& input = "",
                                  const RunFunction& run = {}) {
    CaptureFile in(input);
    CaptureFile out;
    CaptureFile err;
    RunOutcome r;
    r.status = run ? ProgramMain(args, in.get(), out.get(), err.get(), run)
                   : ProgramMain(args, in.get(), out.get(), err.get());
    r.console = out.Contents();
    r.errors = err.Contents();
    return r;
}

}  // namespace moldanix::testing
