// The report: its sections from the complete results, and the data rows it
// shares with the graph programs.
#pragma once

#include <string>

#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// The whole report: the header, then sections 1 to 19, then, when the run
// names small-sample methods, their section.
void WriteReport(const RunData& run, const AnalysisResults& res, const std::string& inputFile,
                 const std::string& outputFile, ReportWriter& out);

// The header lines: program line, files, columns, limits, parameters, pairs,
// scale and sample sizes.
void WriteHeader(const RunData& run, const std::string& inputFile,
                 const std::string& outputFile, ReportWriter& out);

// Sections 1 to 6 (postsmoothing). The conversion tables of these and the
// following sections have a row per Form X score point; the data and
// distribution tables a row per line of the data file.
void WritePostsmoothingSections(const RunData& run, const AnalysisResults& res, ReportWriter& out);

// Sections 7 to 14 (presmoothing).
void WritePresmoothingSections(const RunData& run, const AnalysisResults& res, ReportWriter& out);

// Sections 15 to 19 (paired degrees).
void WritePairedSections(const RunData& run, const AnalysisResults& res, ReportWriter& out);

// The section of the small-sample methods (nothing when the results hold
// none): the means and the arcs, the raw-to-raw conversion, the raw score
// moments, the unrounded and rounded raw-to-scale conversions and the scale
// score moments.
void WriteSmallSampleSection(const RunData& run, const AnalysisResults& res, ReportWriter& out);

// A row of section 1 ("graph_post.sas" has the same rows): line feed,
// score, standard error, the postsmoothing columns.
std::string PostsmoothingRawRow(const AnalysisResults& res, std::size_t i);

// A row of sections 13 and 14 (and of "graph_pre_x.sas", "graph_pre_y.sas"):
// line feed, score, observed proportion, each smoothed distribution.
std::string DistributionRow(const std::vector<double>& observed, const std::vector<std::vector<double>>& rows,
                            std::size_t i);

}  // namespace moldanix
