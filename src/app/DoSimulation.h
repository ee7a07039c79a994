// The analysis run: checks, data, methods, report and graph files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "export/Outputs.h"
#include "control/SimOptions.h"
#include "text/Diagnostics.h"

namespace moldanix {

// Runs the whole analysis and writes the report to outputFile (to `console`
// when it is empty) and the four graph programs to the working directory.
// Once the report is complete, writes the CSV tables, SVG plots and
// bootstrap files that options.outputs and options.nrep ask for; they never
// change the report or the graph programs. Console messages go to `console`.
// Returns 0, or the failure code (30: the report is complete but a CSV or
// SVG file could not be written). A failure that is no code (memory, a fault
// in a method) is thrown to the program's error boundary.
int16_t DoSimulation(const SimOptions& options, const std::string& inputFile,
                     const std::string& outputFile, std::FILE* console,
                     Diagnostics* diag = nullptr);

}  // namespace moldanix
