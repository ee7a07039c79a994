// Model selection for one run: the fit statistics of every presmoothing fit,
// the log-linear degrees they choose, the advice on the postsmoothing S, and
// the conversions through the recommended S and the AIC-chosen degrees.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "selection/Advice.h"
#include "selection/DegreeChoice.h"
#include "selection/FitStatistics.h"
#include "selection/Status.h"

namespace moldanix {

struct RunData;
struct AnalysisResults;

// The statistics of one fit, or why there are none.
struct FitSelection {
    bool available = false;  // stats hold the statistics
    // Why they are missing: the fit broke down (its numbers are not a fit),
    // or the statistics routine refused the counts (status).
    bool fit_failed = false;
    SelectionStatus status = SelectionStatus::kOk;
    bool not_converged = false;  // a log-linear fit that ran out of iterations
    FitStatistics stats;
    // Log-linear degree d >= 2 with its and degree d - 1's statistics: the
    // test of d - 1 against d.
    std::optional<NestedTest> test;
    // How the files and the page write the test's p-value: in exponent
    // form ("%.3e") where four decimals would not show it (PValueInExponent),
    // else with four decimals.
    bool p_value_in_exponent = false;
};

// Whether a p-value is written in exponent form: a finite p-value above 0
// and below 1e-4.
bool PValueInExponent(double p);

// One form's fits and the choices among its degrees.
struct FormSelection {
    long score_points = 0;
    long sample_size = 0;               // N: the rounded sample size
    std::vector<FitSelection> loglin;   // degree d at d - 1
    FitSelection beta4;
    int beta4_fit_code = 0;
    bool beta4_uniform = false;         // the uniform distribution stood in for the Beta4 fit
    // The choices among degrees 1..M; when not kOk there are none.
    SelectionStatus choice_status = SelectionStatus::kEmpty;
    DegreeChoices choices;
};

// Equivalents of Form X scores 0..mtot-1 with their scale conversions.
struct ConversionRows {
    std::vector<double> raw, scale, rscale;
};

struct SelectionResults {
    bool computed = false;    // the run asked for model selection
    bool has_degrees = false; // the run fits log-linear degrees (New and Old lines)
    FormSelection x, y;       // filled only when has_degrees

    // Postsmoothing advice over the Form X scores inside the percentile-rank
    // limits; when advice_status is not kOk there is no advice.
    SelectionStatus inside_status = SelectionStatus::kOk;
    ScoreRange inside;
    SelectionStatus advice_status = SelectionStatus::kOk;
    PostsmoothingAdvice advice;

    // The conversion through the recommended S: the run's own postsmoothing
    // column (row post_row of AnalysisResults::post).
    std::optional<ConversionRows> through_s;
    double recommended_s = 0.0;
    std::size_t post_row = 0;

    // The conversion through the degrees with the smallest AIC of each form,
    // equated as the report equates a pair of degrees.
    std::optional<ConversionRows> through_aic;
    int aic_degree_x = 0, aic_degree_y = 0;
    int aic_pair_column = 0;  // the control file's first pair with these degrees (1..), 0: none

    // The decimals the files and the page write the rounded scale scores of
    // these conversions with: four for a whole-number increment, else the
    // scale's own decimals.
    int rounded_decimals = 4;
};

// Fills res->selection from the run and the complete results (the fits, the
// postsmoothing columns and the summary statistics). Every refusal of a
// selection routine that the data can cause is recorded with its status; a
// lack of memory throws std::bad_alloc, and an equating routine that refuses
// the run's own arguments throws std::logic_error.
void ComputeSelection(const RunData& run, AnalysisResults* res);

}  // namespace moldanix
