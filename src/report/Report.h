// The report sections and the data rows of the graph programs.
#pragma once

#include "run/Analysis.h"
#include "report/GraphFiles.h"
#include "report/ReportWriter.h"
#include "run/RunSetup.h"

namespace moldanix {

// The header lines: program line, files, columns, limits, parameters, pairs,
// scale and sample sizes.
void WriteHeader(const RunData& run, const std::string& inputFile,
                 const std::string& outputFile, ReportWriter& out);

// Sections 1 to 6 (postsmoothing) and "graph_post.sas".
void WritePostsmoothingSections(const RunData& run, const AnalysisResults& res,
                                ReportWriter& out, GraphFiles& graphs);

// Sections 7 to 14 (presmoothing) and the three presmoothing graph programs.
void WritePresmoothingSections(const RunData& run, const AnalysisResults& res,
                               ReportWriter& out, GraphFiles& graphs);

// Sections 15 to 19 (paired degrees).
void WritePairedSections(const RunData& run, const AnalysisResults& res, ReportWriter& out);

}  // namespace moldanix
