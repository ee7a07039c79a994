// The machine-readable tables: conversions, distributions and fit statistics.
#pragma once

#include "export/Csv.h"
#include "export/CsvTable.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// The three tables; their CSV files hold the tables' CSV text (a run's
// tables: RunTables in export/Outputs.h).
CsvTable ConversionsTable(const RunData& run, const AnalysisResults& res);
CsvTable DistributionsTable(const RunData& run, const AnalysisResults& res);
CsvTable FitTable(const RunData& run, const AnalysisResults& res);

}  // namespace moldanix
