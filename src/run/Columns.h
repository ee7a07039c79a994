// The method columns of every phase, typed, for the writers and the bootstrap:
// which table holds a column, its labels, and the groups its markers are
// decided over.
#pragma once

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

enum class Phase { kPostsmoothing, kPresmoothing, kPairs, kKernel };
// A kernel equating column is a kKernel column with its kernel (ColumnLabel).
enum class Method { kUnsmoothed, kCubicSpline, kLinear, kLogLinear, kBeta4, kKernel };

// The names of the machine-readable outputs: "postsmoothing", "presmoothing",
// "pairs", "kernel"; "unsmoothed", "cubic_spline", "linear", "loglinear",
// "beta4", "kernel".
const char* PhaseName(Phase phase);
const char* MethodName(Method method);

// Every phase, in the order of the outputs.
inline constexpr Phase kPhases[] = {Phase::kPostsmoothing, Phase::kPresmoothing, Phase::kPairs, Phase::kKernel};

// The labels of a phase's tables in the writers.
struct PhaseLabels {
    const char* name;        // in the machine-readable outputs (PhaseName)
    const char* id;          // the page's ids: "post", "pre", "pairs", "kernel"
    const char* title;       // the page's headings: "Presmoothing with paired degrees"
    const char* words;       // the page's captions: "... for presmoothing with paired degrees"
    const char* text_title;  // the bootstrap text file: "Paired-Degree Presmoothing"
    const char* plot_title;  // its plot of the equated scores minus the raw scores
};
const PhaseLabels& LabelsOf(Phase phase);

// One method column: where its numbers live in AnalysisResults, what it is
// called, and which markers it takes part in.
struct ColumnLabel {
    Phase phase = Phase::kPostsmoothing;  // the table: TableOf(results, phase)
    Method method = Method::kUnsmoothed;
    KernelMethod kernel = KernelMethod::kNone;  // the kernel of a kKernel column
    std::string parameter;  // S value ("%g"), degree C, "new,old", "none" (kernel), or empty
    std::size_t row = 0;    // the column's row in its table
    // Its head in the page's tables and the bootstrap tables: "Unsmoothed",
    // "S=0.50" (two decimals), "Linear", "C=2", "Beta4", "C=(2,3)"; a kernel
    // column "Kernel" (no presmoothing) or "K=(2,3)".
    std::string head;
    // Its head in the fixed-width text files: the unsmoothed column is
    // "NoSmooth", the others as `head`.
    std::string text_head;
    // Its name in the plots' legends: as `head`, but an S value as written
    // with "%g" ("S=0.5").
    std::string plot_label;
    // The decimals of its raw equivalents in the report and the page: 3 in
    // postsmoothing, 5 in the other phases.
    int raw_decimals = 3;
    // Among the columns whose raw score moments, or scale score moments, are
    // marked where closest to Form Y's ("*"): the S columns (raw and scale);
    // every presmoothed column (raw) but Beta4 only when no degree is fitted
    // (scale); every pair. Linear stands as the scale candidate when there
    // is no S.
    bool raw_candidate = false;
    bool scale_candidate = false;
    // Its rounded scale scores are compared with the next column's ("***"):
    // the unsmoothed column and each S but the last; each degree but the
    // last; each pair but the last.
    bool compared_with_next = false;
};

// Every column of every phase in report order: postsmoothing (unsmoothed,
// each S, linear), presmoothing (each degree, Beta4), pairs (each pair);
// then, when the results hold kernel equating, the kernel phase (without
// presmoothing "none", then each pair "new,old"). The unsmoothed column is
// listed once, in postsmoothing; the tables of the other phases hold it at
// row 0 too.
std::vector<ColumnLabel> DescribeColumns(const RunData& run, const AnalysisResults& res);

// A column's method in the machine-readable outputs: MethodName, but a kernel
// column is named by its kernel ("gaussian", "logistic", "uniform").
const char* MethodName(const ColumnLabel& column);

// The columns of one phase, in order.
std::vector<ColumnLabel> PhaseColumns(const std::vector<ColumnLabel>& columns, Phase phase);

// The table of a phase in `res`: post, pre, pairs or kernel.columns.
const ColumnSet& TableOf(const AnalysisResults& res, Phase phase);

// The moments of a phase's table (none for the kernel phase: empty).
const ColumnMoments& MomentsOf(const SummaryStatistics& summary, Phase phase);

}  // namespace moldanix
