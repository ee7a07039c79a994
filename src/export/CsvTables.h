// The machine-readable tables: conversions, distributions and fit statistics.
#pragma once

#include "export/Csv.h"
#include "export/CsvTable.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// The three tables, and their CSV files' contents (the tables' CSV text).
CsvTable ConversionsTable(const RunData& run, const AnalysisResults& res);
CsvTable DistributionsTable(const RunData& run, const AnalysisResults& res);
CsvTable FitTable(const RunData& run, const AnalysisResults& res);
void WriteConversionsCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out);
void WriteDistributionsCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out);
void WriteFitCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out);

}  // namespace moldanix
