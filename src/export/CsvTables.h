// The machine-readable tables: conversions, distributions and fit statistics,
// and the arcs of the circle-arc methods.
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

// STEM_small_sample.csv: method, centre_x, centre_y, radius of each
// circle-arc method of the run (circle_arc, then circle_arc_symmetric); the
// three numbers are blank where the arc is a straight line. The simplified
// arc's circle lies in the plane of x and e - l, the symmetric one's in the
// plane of x and e.
CsvTable SmallSampleTable(const AnalysisResults& res);

}  // namespace moldanix
