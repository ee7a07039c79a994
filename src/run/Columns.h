// Names of the method columns of every phase, for machine-readable outputs.
#pragma once

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// One method column: where its numbers live in AnalysisResults and what it is.
struct ColumnLabel {
    std::string phase;      // "postsmoothing", "presmoothing", "pairs"
    std::string method;     // "unsmoothed", "cubic_spline", "linear", "loglinear", "beta4"
    std::string parameter;  // S value ("%g"), degree C, "new,old", or empty
    const ColumnSet* set = nullptr;  // the phase's columns in the results
    std::size_t row = 0;             // the column's row in that set
};

// Every column of every phase in report order: postsmoothing (unsmoothed,
// each S, linear), presmoothing (each degree, Beta4), pairs (each pair).
std::vector<ColumnLabel> DescribeColumns(const RunData& run, const AnalysisResults& res);

}  // namespace moldanix
