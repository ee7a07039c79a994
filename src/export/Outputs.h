// Optional outputs beside the report: CSV tables, SVG plots, bootstrap files.
#pragma once

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// What the command line asked for beyond the report.
struct OutputOptions {
    bool csv = false;    // STEM_conversions.csv, STEM_distributions.csv, STEM_fit.csv
    bool svg = false;    // graph_post.svg, graph_pre_eq.svg, graph_pre_x.svg, graph_pre_y.svg
    int bootstrap = 0;   // replications; 0: no bootstrap
    int threads = 0;     // worker threads; 0: the machine's hardware concurrency
};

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
