// The model-selection files: STEM_selection.txt (tables of the fit
// statistics, the choices, the postsmoothing advice, the recommended
// conversions and a paragraph that states the choices) and
// STEM_selection.csv (the recommended conversions), and the fit-statistics
// columns the CSV tables gain with them.
#pragma once

#include <string>
#include <vector>

#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// The two files' contents from results with res.selection computed.
void WriteSelectionText(const RunData& run, const AnalysisResults& res, const std::string& inputFile,
                        ReportWriter& out);
void WriteSelectionCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out);

// The columns appended to STEM_fit.csv: the header fields, then one fit's
// fields (empty where the fit has no statistics, and lr_delta and lr_p empty
// without a test), each field led by its comma.
std::string SelectionFitHeader();
std::string SelectionFitFields(const FitSelection& fit);

// The one field appended to STEM_distributions.csv ("ft_residual"), and a
// fit's residual at score i (empty without statistics), led by the comma.
std::string SelectionResidualHeader();
std::string SelectionResidualField(const FitSelection* fit, std::size_t i);

}  // namespace moldanix
