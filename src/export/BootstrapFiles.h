// Bootstrap result files beside the CSV tables.
#pragma once

#include <string>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "export/CsvTable.h"
#include "report/ReportWriter.h"
#include "run/RunSetup.h"

namespace moldanix {

// STEM_bootstrap.csv: one record per column and Form X score:
// phase,method,parameter,x_score,estimate,se_raw,bias_raw,
// se_scale_unrounded,se_scale_rounded (RFC 4180 quoting, numbers "%.17g",
// "nan", "inf", "-inf").
// The table of STEM_bootstrap.csv.
CsvTable BootstrapTable(const BootstrapResults& res);

// STEM_bootstrap.txt: a header with the replication count, the seed and, on
// its own line, the thread count; then per phase a table of the raw and one
// of the rounded-scale SEs by Form X score. Only the thread count line
// depends on the thread count.
void WriteBootstrapText(const RunData& run, const BootstrapResults& res, ReportWriter& out);

}  // namespace moldanix
