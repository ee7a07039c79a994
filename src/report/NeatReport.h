// The report of a common-item run.
#pragma once

#include <string>

#include "report/ReportWriter.h"
#include "run/NeatRun.h"

namespace moldanix {

// Writes the report of a common-item run from its complete results: the run
// and its files, both groups' moments with the anchor correlations and the
// standardized anchor mean difference, the synthetic weight, the linear
// methods' gammas and synthetic moments, every column's raw-to-raw,
// unrounded and rounded raw-to-scale conversions with the moments of the
// equated scores, the bivariate fits and, when they ran, the bootstrap
// standard errors. `report_name` is the Output file ("" for standard output).
void WriteNeatReport(const NeatRunData& run, const NeatRunResults& res, const std::string& report_name,
                     ReportWriter& out);

}  // namespace moldanix
