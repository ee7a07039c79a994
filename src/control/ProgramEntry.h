// The program's life up to and after the analysis run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace moldanix {

// Runs the program with the command-line arguments `args` (without the
// program name), reading the prompt answer from `in` and writing every console
// message (and a report without a file name) to `out`. Returns the process
// exit status: 0 after a completed run, 1 after any failure.
int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out);

}  // namespace moldanix
