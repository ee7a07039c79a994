// The method columns of every phase, typed, for the writers and the bootstrap:
// which table holds a column, its labels, and the groups its markers are
// decided over.
#pragma once

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

enum class Phase { kPostsmoothing, kPresmoothing, kPairs, kKernel, kSmallSample };
// A kernel equating column is a kKernel column with its kernel (ColumnLabel).
enum class Method {
    kUnsmoothed, kCubicSpline, kLinear, kLogLinear, kBeta4, kKernel,
    kIdentity, kMean, kCircleArc, kCircleArcSymmetric,
};

// The names of the machine-readable outputs: "postsmoothing", "presmoothing",
// "pairs", "kernel", "small_sample"; "unsmoothed", "cubic_spline", "linear",
// "loglinear", "beta4", "kernel", "identity", "mean", "circle_arc",
// "circle_arc_symmetric".
const char* PhaseName(Phase phase);
const char* MethodName(Method method);

// Every phase, in the order of the outputs.
inline constexpr Phase kPhases[] = {Phase::kPostsmoothing, Phase::kPresmoothing, Phase::kPairs, Phase::kKernel,
                                    Phase::kSmallSample};

// True for the phases whose tables hold the unsmoothed column at row 0
// (postsmoothing, presmoothing, pairs); the kernel and small-sample tables
// hold their own columns only.
bool HoldsUnsmoothed(Phase phase);

// The labels of a phase's tables in the writers.
struct PhaseLabels {
    const char* name;        // in the machine-readable outputs (PhaseName)
    const char* id;          // the page's ids: "post", "pre", "pairs", "kernel", "small"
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
    // "NoSmooth", the circle-arcs "CircleArc" and "CircleSym", the others as
    // `head`.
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
    // (scale); every pair; every small-sample method. Linear stands as the
    // scale candidate when there is no S.
    bool raw_candidate = false;
    bool scale_candidate = false;
    // Its rounded scale scores are compared with the next column's ("***"):
    // the unsmoothed column and each S but the last; each degree but the
    // last; each pair but the last; each small-sample method but the last.
    bool compared_with_next = false;
};

// Every column of every phase in report order: postsmoothing (unsmoothed,
// each S, linear), presmoothing (each degree, Beta4), pairs (each pair);
// then, when the results hold kernel equating, the kernel phase (without
// presmoothing "none", then each pair "new,old"); then, when the results hold
// small-sample equating, its methods in the order identity, mean,
// circle_arc, circle_arc_symmetric (those the run names). The unsmoothed column is
// listed once, in postsmoothing; the tables of the other phases hold it at
// row 0 too.
std::vector<ColumnLabel> DescribeColumns(const RunData& run, const AnalysisResults& res);

// A column's method in the machine-readable outputs: MethodName, but a kernel
// column is named by its kernel ("gaussian", "logistic", "uniform").
const char* MethodName(const ColumnLabel& column);

// The column method of a small-sample method.
Method SmallSampleColumnMethod(SmallSampleMethod method);

// The columns of one phase, in order.
std::vector<ColumnLabel> PhaseColumns(const std::vector<ColumnLabel>& columns, Phase phase);

// The table of a phase in `res`: post, pre, pairs, kernel.columns or
// small_sample.columns.
const ColumnSet& TableOf(const AnalysisResults& res, Phase phase);

// The moments of a phase's table (none for the kernel phase: empty).
const ColumnMoments& MomentsOf(const SummaryStatistics& summary, Phase phase);

}  // namespace moldanix
