// Bivariate log-linear presmoothing of a table of form and anchor scores.
#pragma once

#include <span>
#include <vector>

#include "numeric/ScoreMoments.h"

namespace moldanix {

// The model: log m(s, v) = b0 + sum_{i=1..cx} a_i s^i + sum_{j=1..cv} c_j v^j
//                         + sum_{i,j=1..cxv} d_ij s^i v^j
// over the possible cells of the (k_form + 1) x (k_anchor + 1) table.
struct BivariateLogLinTerms {
    int cx = 0;
    int cv = 0;
    int cxv = 0;
};

enum class BivariateFitStatus {
    kConverged,
    kNotConverged,  // the steps ran out (kBivariateMaxSteps); the last fit is kept
    // The fit broke down (a cross-product matrix that is not positive
    // definite, a step that no halving makes better than the last fit); the
    // last fit is kept.
    kFailed,
    // Unusable arguments: a table that is not (k_form + 1) x (k_anchor + 1)
    // of non-negative finite counts with a positive total, cx or cv below 1
    // or above k_form or k_anchor, cxv below 0 or above either, no fewer
    // possible cells than parameters, or design columns that are linearly
    // dependent over the possible cells. Nothing is fitted (NaN).
    kInvalidArguments,
    kNoMemory,
};

// A short English description of the status, for messages.
const char* Describe(BivariateFitStatus status);

// At most this many Newton steps.
inline constexpr int kBivariateMaxSteps = 100;
// The fit has converged when a full Newton step changes no fitted log count
// by more than this (the fitted counts then move by less than 1e-10 of
// themselves; the steps converge quadratically, so the fit is then as close
// to the maximum as double precision allows).
inline constexpr double kBivariateLogStep = 1e-10;

struct BivariateLogLinFit {
    BivariateFitStatus status = BivariateFitStatus::kInvalidArguments;
    BivariateLogLinTerms terms;
    int k_form = 0;
    int k_anchor = 0;
    // Fitted counts in the layout of the input (cell (s, v) at
    // s * (k_anchor + 1) + v); 0 at the impossible cells.
    std::vector<double> fitted;
    double deviance = 0.0;  // 2 sum n ln(n / m) over the possible cells
    int cells = 0;          // possible cells
    int parameters = 0;     // 1 + cx + cv + cxv^2
    int df = 0;             // cells - parameters
    int iterations = 0;     // Newton steps taken
    // Moments of the fitted marginal distributions and the fitted
    // correlation of form and anchor scores.
    ScoreMoments form_moments;
    ScoreMoments anchor_moments;
    double correlation = 0.0;

    bool fitted_ok() const { return status == BivariateFitStatus::kConverged; }
};

// Maximum-likelihood fit (Poisson, equivalently multinomial with the total
// kept) of the model to counts[(k_form + 1) * (k_anchor + 1)]. With
// internal_anchor the impossible cells (v > s or s - v > k_form - k_anchor)
// are structural zeros: not fitted, not counted in cells or df, their fitted
// count 0 (their observed count must be 0 too; a count there is unusable).
// The powers are of s / k_form and v / k_anchor, orthonormalised over the
// possible cells (the same model, better conditioned); the fit starts from a
// weighted least-squares fit to ln(n + 1/2) and takes Newton steps, each
// halved until the likelihood does not fall. Prints nothing.
[[nodiscard]] BivariateLogLinFit FitBivariateLogLin(int k_form, int k_anchor,
                                                    bool internal_anchor,
                                                    std::span<const double> counts,
                                                    const BivariateLogLinTerms& terms);

}  // namespace moldanix
