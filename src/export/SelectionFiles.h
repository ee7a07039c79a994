// The model-selection files: STEM_selection.txt (tables of the fit
// statistics, the choices, the postsmoothing advice, the recommended
// conversions and a paragraph that states the choices) and
// STEM_selection.csv (the recommended conversions), and the fit-statistics
// columns the CSV tables gain with them.
#pragma once

#include <string>
#include <vector>

#include "export/CsvTable.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// The two files' contents from results with res.selection computed.
void WriteSelectionText(const RunData& run, const AnalysisResults& res, const std::string& inputFile,
                        ReportWriter& out);
// The table of STEM_selection.csv.
CsvTable SelectionTable(const RunData& run, const AnalysisResults& res);

// The columns appended to STEM_fit.csv: their heads, then one fit's cells
// (blank where the fit has no statistics, and lr_delta and lr_p blank
// without a test).
std::vector<CsvHead> SelectionFitHeads();
std::vector<CsvCell> SelectionFitCells(const FitSelection& fit);

// The one column appended to STEM_distributions.csv ("ft_residual"), and a
// fit's residual at score i (blank without statistics).
std::vector<CsvHead> SelectionResidualHeads();
std::vector<CsvCell> SelectionResidualCells(const FitSelection* fit, std::size_t i);

}  // namespace moldanix
