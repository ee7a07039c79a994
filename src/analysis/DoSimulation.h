// The analysis run: checks, data, methods, report and graph files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "control/SimOptions.h"

namespace moldanix {

// Runs the whole analysis and writes the report to outputFile (to `console`
// when it is empty) and the four graph programs to the working directory.
// Console messages go to `console`. Returns 0, or the failure code.
int16_t DoSimulation(const SimOptions& options, const std::string& inputFile,
                     const std::string& outputFile, std::FILE* console);

}  // namespace moldanix
