// A common-item (nonequivalent groups) run: its data as the control file and
// the command line give them, and every result the writers print, computed
// before any output.
//
// Group 1 took Form X (the new form) and the anchor V; group 2 took Form Y
// (the old form) and V. Every per-score vector of a conversion has KX + 1
// entries, one per Form X score 0..KX.
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <string>
#include <vector>

#include "control/SimOptions.h"
#include "equating/neat/Neat.h"
#include "numeric/ScoreMoments.h"
#include "presmoothing/loglinear/BivariateLogLin.h"
#include "scoredata/BivariateTable.h"
#include "selection/FitStatistics.h"
#include "selection/Status.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

// ---------------------------------------------------------------------------
// The run's data.

// Where a control-file line of a NEAT run is: the file as it was named (or
// "command line" for a --set) and its line number (0: not given).
struct NeatLine {
    std::string file;
    long line = 0;
};

struct NeatRunData {
    std::string control_file;  // as it was named on the command line

    // Xgroup FILE KX KV and Ygroup FILE KY KV: the files as named in the
    // control file (a relative name is opened as named, like Input), the
    // score ranges, and the tables read from them.
    std::string x_file, y_file;
    int kx = 0, ky = 0, kv = 0;
    BivariateTable x_table;  // group 1: Form X by anchor, (kx + 1) x (kv + 1)
    BivariateTable y_table;  // group 2: Form Y by anchor, (ky + 1) x (kv + 1)
    NeatLine x_line, y_line;

    // Anchor internal|external: true when the anchor items count in the
    // form scores (an impossible cell must then be 0).
    bool internal_anchor = true;
    NeatLine anchor_line;

    // The synthetic weight w1 of group 1 (group 2 has 1 - w1): the Weight
    // line's value when weight_given, else N1 / (N1 + N2) of the two tables.
    double weight = 1.0;
    bool weight_given = false;
    NeatLine weight_line;

    // The methods to run, in the order of NeatMethod (the Methods line's
    // names, or all seven without one).
    std::vector<NeatMethod> methods;

    // Bivariate CX CV CXV ...: the presmoothing models, in the line's order
    // (empty: no presmoothing).
    std::vector<BivariateLogLinTerms> models;
    NeatLine bivariate_line;

    // Postsmoothing S ...: the S values of the cubic-spline postsmoothing of
    // frequency estimation and chained equipercentile on the observed tables
    // (empty: no postsmoothing; only with a bootstrap). smoothlimit is the
    // Limit line's value plus kLimitOffset, as in a random-groups run.
    std::vector<double> smooth_para;
    double smoothlimit = 0.0;

    // Form Y's raw-to-scale table, ky + 1 entries: the Rawscale file's scale
    // scores when rawscale_given, else the raw scores 0..ky.
    std::string rawscale_file;  // as named in the control file; empty: none
    bool rawscale_given = false;
    std::vector<double> yscale;
    NeatLine rawscale_line;

    // The Scale line {minimum, maximum, increment}; without one, 0..ky by 1
    // when no Rawscale file is given, else the random-groups default.
    std::array<double, 3> scaleprop{0.0, 0.0, 1.0};
    bool scale_given = false;

    // --bootstrap N, --seed S, --threads T (nrep 0: no bootstrap).
    int nrep = 0;
    int32_t seed = 0;
    int threads = 0;

    // --csv, --svg, --html, --select, --stem as for a random-groups run.
    OutputOptions outputs;
};

// ---------------------------------------------------------------------------
// The results.

// The statistics of one group's bivariate fit, for --select: the fit
// statistics of the fitted counts against the observed ones over the
// possible cells (selection/FitStatistics.h: G^2, df = cells - parameters,
// Pearson, Freeman-Tukey, Cressie-Read, AIC, BIC, CAIC with N the group's
// rounded sample size), or why there are none.
struct NeatFitSelection {
    bool available = false;  // stats hold the statistics
    bool fit_failed = false;  // the fit broke down or was refused: no statistics
    SelectionStatus status = SelectionStatus::kOk;  // the statistics routine's refusal
    FitStatistics stats;
};

// One Bivariate triple: both groups' fits and every method on the fitted
// pair of tables.
struct NeatFitPair {
    BivariateLogLinTerms terms;
    std::string parameter;  // "C=CX,CV,CXV", as the files and the report name it
    BivariateLogLinFit x_fit;  // group 1 (Form X by V)
    BivariateLogLinFit y_fit;  // group 2 (Form Y by V)
    // Both fits converged (a fit that did not keeps its last counts, the
    // methods run on them and a warning names the group and the model).
    bool converged = false;
    NeatFitSelection x_selection, y_selection;  // filled with --select only
    NeatResults results;  // NeatEquate on the fitted tables
};

// Moments of a conversion's equated scores: raw equivalents weighted by the
// Form X distribution of group 1 of the tables the column equated (observed,
// or fitted for a presmoothed column); scale scores weighted by the observed
// Form X distribution of group 1. NaN when the column is not given.
struct NeatColumnMoments {
    ScoreMoments raw, scale, rscale;
};

// One conversion column: a method on the observed tables, on one fitted
// pair, or a postsmoothed equipercentile method with one S.
struct NeatColumn {
    NeatMethod method = NeatMethod::kTucker;
    // Postsmoothed: frequency estimation or chained equipercentile on the
    // observed tables, smoothed by the cubic spline with S = s (spline is
    // false and s NaN for every other column).
    bool spline = false;
    double s = 0.0;
    // The tables: -1 the observed ones, else the index into
    // NeatRunResults::fits of the fitted pair.
    int fit = -1;
    // The method's name in the machine-readable outputs: "tucker",
    // "levine_observed", "levine_true", "braun_holland", "chained_linear",
    // "frequency_estimation", "chained_equipercentile",
    // "frequency_estimation_spline", "chained_equipercentile_spline".
    std::string name;
    // Its parameter there: empty for the observed tables, "C=CX,CV,CXV" for
    // a fitted pair, the S ("%g") for a postsmoothed column.
    std::string parameter;
    // The method's status (a postsmoothed column has the status of the
    // unsmoothed method it smooths); given() when kOk.
    NeatMethodStatus status = NeatMethodStatus::kOk;
    bool given() const { return status == NeatMethodStatus::kOk; }
    // Form Y raw equivalents, unrounded and rounded scale scores of Form X
    // scores 0..KX (NaN everywhere when not given).
    std::vector<double> raw, scale, rscale;
    NeatColumnMoments moments;
};

// The bootstrap standard errors of one column, per Form X score 0..KX
// (standard deviation over replications, n - 1 divisor): raw, unrounded
// and rounded scale equivalents, and the mean raw equivalent minus the
// full-sample one. NaN where a replication had no equivalent, and for a
// column that is not given.
struct NeatColumnSE {
    std::vector<double> se_raw, bias_raw, se_scale, se_rscale;
};

struct NeatBootstrapResults {
    int nrep = 0;          // 0: no bootstrap ran
    int32_t seed = 0;
    int threads = 0;       // asked for, 0 resolved to the hardware's
    int threads_used = 0;  // threads that ran replications, the calling one included
    std::string warning;   // empty, or the one warning (fewer threads could be started)
    std::vector<NeatColumnSE> columns;  // parallel to NeatRunResults::columns
};

struct NeatRunResults {
    // Every method on the observed tables (a method not asked for is still
    // computed here; only the asked ones become columns).
    NeatResults observed;
    // One per Bivariate triple, in the line's order.
    std::vector<NeatFitPair> fits;
    // The conversion columns in report order: the asked methods on the
    // observed tables (in NeatMethod order), then the postsmoothed columns
    // (frequency estimation for each S, then chained equipercentile for
    // each S, when those methods are asked and S values given), then for
    // each fitted pair the asked methods.
    std::vector<NeatColumn> columns;
    // Form Y's own scale scores under group 2's observed Form Y
    // distribution, unrounded and rounded to the scale.
    ScoreMoments y_scale, y_rscale;
    // The decimals of rounded scale scores (ScaleDecimals of the Scale line).
    int scale_decimals = 0;
    // The warnings of the run, in order, also given to the diagnostics
    // (undefined conditional distributions, fits that did not converge).
    std::vector<std::string> warnings;
    NeatBootstrapResults bootstrap;  // nrep 0 without --bootstrap
    // The counts the observed columns equated (the tables read, or a
    // bootstrap replication's), group 1 and group 2.
    std::vector<double> observed_x_counts, observed_y_counts;
};

// ---------------------------------------------------------------------------
// The run.

// The name of a method in the machine-readable outputs ("levine_observed").
const char* NeatMethodName(NeatMethod method);
// Its name in the report ("Levine observed score").
const char* NeatMethodTitle(NeatMethod method);
// The method of a Methods-line name ("levine-observed"), if any.
bool NeatMethodOfName(const std::string& name, NeatMethod* method);

// Checks the options of a common-item run (--kernel is refused, code 56;
// a Postsmoothing line without --bootstrap, code 55) and reads both tables
// (codes 57, 58) and the Rawscale file (59, 60) into `run`. Diagnostics name
// FILE:LINE. The files are opened through `source`.
Outcome SetupNeatRun(const SimOptions& options, const std::string& control_file, NeatRunData* run,
                     Diagnostics* diag = nullptr, InputSource& source = FileSystem());

// The standard errors that weight the splines of the postsmoothed columns:
// for frequency estimation [0] and chained equipercentile [1], those of the
// unsmoothed Form X to Form Y equivalents (KX + 1) and of the unsmoothed
// Form Y to Form X equivalents (KY + 1).
struct NeatSplineWeights {
    std::array<std::vector<double>, 2> x_to_y, y_to_x;
};

// The unsmoothed Form Y to Form X equivalents of frequency estimation [0]
// and chained equipercentile [1] on the tables x, y (the groups' roles
// swapped, the weight 1 - w1), KY + 1 entries each.
std::array<std::vector<double>, 2> NeatInverseEquivalents(const NeatRunData& run, std::span<const double> x_counts,
                                                          std::span<const double> y_counts);

// Every result but the postsmoothed columns and the bootstrap: the methods
// on the observed tables, each Bivariate model's fits (with their --select
// statistics when run.outputs.select) and the methods on them, the
// conversion columns with their scale scores and moments. Warnings (an
// undefined conditional distribution, a fit that did not converge) go to
// out->warnings and to `diag`. Memory that cannot be had throws
// std::bad_alloc.
void ComputeNeatRun(const NeatRunData& run, NeatRunResults* out, Diagnostics* diag = nullptr);

// The same on other tables of the same shape (a bootstrap replication):
// the columns only, without fit statistics, warnings or moments; with
// `weights`, the postsmoothed columns as well.
void ComputeNeatColumns(const NeatRunData& run, std::span<const double> x_counts, std::span<const double> y_counts,
                        const NeatSplineWeights* weights, NeatRunResults* out);

// Puts the postsmoothed columns (frequency estimation for each S, then
// chained equipercentile for each S, of the methods asked for) after the
// observed tables' columns, smoothed by splines weighted by `weights`.
void AddNeatSplineColumns(const NeatRunData& run, const NeatSplineWeights& weights, NeatRunResults* out);

// The moments of the postsmoothed columns (as ComputeNeatRun gives the
// others), once AddNeatSplineColumns has put them in.
void NeatSplineMoments(const NeatRunData& run, NeatRunResults* out);

}  // namespace moldanix
