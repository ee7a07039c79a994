// The method columns of every phase, typed, for the writers and the bootstrap.
#pragma once

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

enum class Phase { kPostsmoothing, kPresmoothing, kPairs, kKernel };
// The kernel equating columns are named by their kernel.
enum class Method { kUnsmoothed, kCubicSpline, kLinear, kLogLinear, kBeta4, kGaussian, kLogistic, kUniform };

// The names of the machine-readable outputs: "postsmoothing", "presmoothing",
// "pairs", "kernel"; "unsmoothed", "cubic_spline", "linear", "loglinear",
// "beta4", "gaussian", "logistic", "uniform".
const char* PhaseName(Phase phase);
const char* MethodName(Method method);

// One method column: where its numbers live in AnalysisResults and what it is.
struct ColumnLabel {
    Phase phase = Phase::kPostsmoothing;
    Method method = Method::kUnsmoothed;
    std::string parameter;  // S value ("%g"), degree C, "new,old", "none" (kernel), or empty
    const ColumnSet* set = nullptr;  // the phase's columns in the results
    std::size_t row = 0;             // the column's row in that set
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
// presmoothing "none", then each pair "new,old").
std::vector<ColumnLabel> DescribeColumns(const RunData& run, const AnalysisResults& res);

}  // namespace moldanix
