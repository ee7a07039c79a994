// The kernel equating files: STEM_kernel.csv, STEM_kernel_summary.csv,
// STEM_kernel.txt and, with --svg, STEM_kernel.svg.
#pragma once

#include <string>
#include <vector>

#include "export/SvgPlots.h"
#include "export/CsvTable.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// STEM_kernel.csv: one record per presmoothing and Form X score 0..ncat1-1:
// kernel,presmoothing,x_score,equivalent,see,linear_equivalent,see_linear,
// seed,scale_unrounded,scale_rounded (presmoothing "none" or "new,old";
// numbers "%.17g", "nan", "inf", "-inf").
// The table of STEM_kernel.csv.
CsvTable KernelTable(const RunData& run, const KernelResults& kernel);

// STEM_kernel_summary.csv: one record per presmoothing:
// kernel,presmoothing,h_x,h_y,h_x_linear,h_y_linear,pre_1,...,pre_10.
// The table of STEM_kernel_summary.csv.
CsvTable KernelSummaryTable(const KernelResults& kernel);

// STEM_kernel.txt: the kernel and penalty, the bandwidths, then by Form X
// score ("%10d") for each presmoothing the equivalent, SEE and SEED
// ("%10.4f"), a '*' after an equivalent that differs from the linear kernel
// equivalent by more than 2 SEED, then the PRE table.
void WriteKernelText(const RunData& run, const KernelResults& kernel, ReportWriter& out);

// STEM_kernel.svg: each presmoothing's kernel equivalents minus the Form X
// raw score, with the band of plus and minus one SEE around the first.
SvgPlot KernelPlot(const RunData& run, const KernelResults& kernel);

}  // namespace moldanix
