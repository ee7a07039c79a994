// Optional outputs beside the report: CSV tables, SVG plots, bootstrap files.
#pragma once

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// OutputOptions, what the command line asks for beside the report, is part
// of the options record (control/SimOptions.h).

// The path prefix of the machine-readable files: the report file's folder
// and name stem ("out/report.txt" gives "out/report"), or "moldanix" in the
// working directory when the report goes to standard output.
std::string OutputStem(const std::string& outputFile);

// Writes the three CSV tables; returns false and names each file that could
// not be written in `failed`.
bool WriteCsvTables(const RunData& run, const AnalysisResults& res, const std::string& stem,
                    std::vector<std::string>* failed);

// Writes the four SVG plots into the working directory; returns false and
// names each file that could not be written in `failed`.
bool WriteSvgPlots(const RunData& run, const AnalysisResults& res, std::vector<std::string>* failed);

}  // namespace moldanix
