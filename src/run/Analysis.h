// Every equating and smoothing result of one run, computed before any output.
#pragma once

#include <array>
#include <vector>

#include "run/Moments.h"
#include "run/RunSetup.h"

namespace moldanix {

// Raw equivalents of the columns of one phase, with their scale conversions.
// Each row has mtot entries (0 past the Form X score range).
struct ColumnSet {
    std::vector<std::vector<double>> raw;     // equated raw scores per column
    std::vector<std::vector<double>> scale;   // unrounded scale scores
    std::vector<std::vector<double>> rscale;  // rounded scale scores
};

// One form's presmoothing fits.
struct FormFits {
    // Beta4: fitted moments (0-based: mean, sd, skewness, kurtosis), the
    // likelihood-ratio chi-square, fit code, items, parameters.
    std::array<double, 4> beta_fmoments{};
    double beta_lrchisq = 0.0;
    int beta_momentsfit = 0;
    long beta_num_items = 0;
    std::array<double, 4> beta_para{};
    std::vector<double> beta_density;  // mtot entries, proportions
    // Log-linear fit of degree d at index d - 1: deviance and the fitted
    // distribution as proportions (mtot entries).
    std::vector<double> deviance;
    std::vector<std::vector<double>> loglin;
};

struct AnalysisResults {
    std::vector<double> seX;  // standard errors of the unsmoothed equivalents
    // Postsmoothing columns: unsmoothed, each S, linear.
    ColumnSet post;
    FormFits fitsY, fitsX;
    // Smoothed distributions by row: d - 1 log-linear degree d, degreenum Beta4.
    std::vector<std::vector<double>> presmooth_x, presmooth_y;
    // Presmoothing columns: unsmoothed (row 0, as in post), degrees 1.., Beta4.
    ColumnSet pre;
    // Paired-degree columns: unsmoothed (row 0), pairs 1..npairs.
    ColumnSet pairs;
    // Moments and the other statistics the writers print (run/Moments.h).
    SummaryStatistics summary;
};

// Computes the postsmoothing results only (unsmoothed, each S, linear, and
// the standard errors), with their scale conversions.
void ComputePostsmoothing(const RunData& run, AnalysisResults* out);

// Computes the presmoothing fits and the equating through them, and the
// paired degrees. Needs ComputePostsmoothing's row 0.
void ComputePresmoothing(const RunData& run, AnalysisResults* out);

// Both of the above.
void ComputeAnalysis(const RunData& run, AnalysisResults* out);

}  // namespace moldanix
