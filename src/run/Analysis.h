// Every equating and smoothing result of one run, computed before any output.
#pragma once

#include <cstdio>

#include <array>
#include <string>
#include <vector>

#include "equating/SmallSample.h"
#include "equating/kernel/Kernel.h"
#include "presmoothing/beta4/BetaCBinomial.h"
#include "presmoothing/loglinear/UnivPolyLL.h"
#include "run/Moments.h"
#include "run/RunSetup.h"
#include "run/SelectionRun.h"
#include "text/Diagnostics.h"

namespace moldanix {

// Raw equivalents of the columns of one phase, with their scale conversions.
// Each row has mtot entries (0 past the Form X score range).
struct ColumnSet {
    std::vector<std::vector<double>> raw;     // equated raw scores per column
    std::vector<std::vector<double>> scale;   // unrounded scale scores
    std::vector<std::vector<double>> rscale;  // rounded scale scores
    // The "***" marks, filled with the summary statistics: changed[k][i] is
    // true where column k is compared with the next (ColumnLabel) and its
    // rounded scale score at Form X score i prints, with the scale's
    // decimals, other than the next column's. One row per column, one entry
    // per Form X score.
    std::vector<std::vector<bool>> changed;

    // changed[k][i], false outside the table.
    bool Changed(std::size_t k, std::size_t i) const { return k < changed.size() && i < changed[k].size() && changed[k][i]; }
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
    // How the Beta4 fit ended: fitted, or the uniform distribution standing
    // in (with the fit code of the parameter step either way).
    BetaResult beta_status;
    // Log-linear fit of degree d at index d - 1: deviance, the fitted
    // distribution as proportions (mtot entries), and how the fit ended
    // (converged, saturated, not converged, failed) with its iterations.
    std::vector<double> deviance;
    std::vector<std::vector<double>> loglin;
    std::vector<LogLinResult> loglin_status;
};

// Kernel equating (run/KernelRun.h): one equating of Form X to Form Y per
// presmoothing, the unsmoothed distributions first, then each (new, old)
// degree pair in control-file order.
struct KernelEquating {
    int degree_x = 0, degree_y = 0;  // log-linear degrees; 0 0: no presmoothing
    std::string presmoothing;        // "none" or "new,old"
    // Its name in the page's kernel tables ("No presmoothing", "C=(2,3)")
    // and in the kernel plot's legend ("No presmoothing", "C=2,3").
    std::string head, plot_label;
    KernelStatus status = KernelStatus::kOk;
    // The method's result; when status is not Ok, every number in it is NaN
    // (equivalents, standard errors and PRE with ncat1 and 10 entries).
    KernelResult result;
    // The "*" of the kernel files and page, per Form X score: the equivalent
    // differs from the linear kernel equivalent by more than 2 SEED (never
    // where a number is missing).
    std::vector<bool> differs;
};

struct KernelResults {
    KernelChoice choice;                  // kernel and penalty; off: nothing computed
    std::vector<KernelEquating> equatings;
    // The equivalents as method columns, one row per equating, with their
    // scale conversions (mtot entries, 0 past the Form X score range).
    ColumnSet columns;
};

// Identity, mean and circle-arc equating (equating/SmallSample.h) of the
// observed distributions, when the run's Methods line names them.
struct SmallSampleRun {
    // The methods computed, one column each, in the fixed order identity,
    // mean, circle-arc, symmetric circle-arc; empty: none asked for.
    std::vector<SmallSampleMethod> methods;
    // The means, the arcs and the equivalents of every method.
    SmallSampleResults fit;
    // The equivalents of `methods` as method columns (row k: methods[k]),
    // with their scale conversions (mtot entries, 0 past the Form X score
    // range). Not held inside Form Y's score range: the scale conversion
    // continues Form Y's table past its ends as for every other column.
    ColumnSet columns;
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
    // --select: the model selection (run/SelectionRun.h); computed is false without it.
    SelectionResults selection;
    // Kernel equating, when RunData::kernel asks for it; empty otherwise.
    KernelResults kernel;
    // The small-sample methods RunData::small_sample names; empty otherwise.
    SmallSampleRun small_sample;
};

// Failures. A fit that ends short of a fit (a Beta4 density that cannot be
// formed, a log-linear fit that did not converge or broke down) keeps its
// numbers, records its status in the results and, when `diag` is not null,
// adds a warning that names the form and the fit. Memory that cannot be had
// throws std::bad_alloc; a method that refuses the arguments the run gives it
// (a fault of the run) throws std::logic_error. Both are for the program's
// error boundary. The bootstrap passes no diagnostics: its replications
// carry their statuses in their results only.

// Computes the postsmoothing results only (the standard errors of the
// unsmoothed equivalents, unsmoothed, each S, linear), with their scale
// conversions. The standard errors do not depend on the S values.
void ComputePostsmoothing(const RunData& run, AnalysisResults* out);

// Computes the presmoothing fits (Form Y, then Form X) and the equating
// through them, and the paired degrees. Needs ComputePostsmoothing's row 0.
void ComputePresmoothing(const RunData& run, AnalysisResults* out, Diagnostics* diag = nullptr);

// The small-sample methods run.small_sample names (none: `out` is emptied),
// from the observed distributions, with their scale conversions. When
// `diag` is not null, a circle-arc whose arc turns back beyond an end point
// (CircleArc::through_end_points false) adds a warning.
void ComputeSmallSample(const RunData& run, SmallSampleRun* out, Diagnostics* diag = nullptr);

// All of the above, the summary statistics, what `outputs` asks for
// beside them (select: the model selection) and, when run.kernel is on,
// kernel equating (ComputeKernel, with its progress line on `progress`).
void ComputeAnalysis(const RunData& run, AnalysisResults* out, Diagnostics* diag = nullptr,
                     const OutputOptions& outputs = OutputOptions{}, std::FILE* progress = nullptr);

}  // namespace moldanix
