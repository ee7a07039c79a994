/*
 * Turns the data of one run into tables of equated scores, one row for a method column and one
 * entry for a Form X score, and converts those rows to the reporting scale. Postsmoothing has to
 * come first, because the presmoothing and paired-degree tables copy its unsmoothed row instead of
 * computing it again. The presmoothing step fits smoothed distributions to both forms and then
 * equates through them. Refused arguments and lack of memory end the run by exception, while a fit
 * that merely goes badly keeps its numbers and status and leads to a warning if diagnostics were
 * passed.
 */
#include "run/Analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>

#include "equating/epequate.h"
#include "equating/linequate.h"
#include "equating/scale.h"
#include "numeric/GetMoments.h"
#include "postsmoothing/EquateSpline2.h"
#include "presmoothing/loglinear/MLLogLin.h"
#include "run/Columns.h"
#include "run/KernelRun.h"
#include "text/NumberFormat.h"

namespace moldanix {

namespace {

using Vec = std::vector<double>;

// A method's refusal of the run's own arguments is a fault of the run.
[[noreturn]] void RunFault(const char* method) {
    throw std::logic_error(std::string(method) + " refused the arguments of the run");
}

// Lack of memory is tested first so that it reaches the caller as std::bad_alloc; any other status
// but kOk counts as refused arguments.
void Require(EquateStatus status, const char* method) {
    if (status == EquateStatus::kNoMemory) throw std::bad_alloc();
    if (status != EquateStatus::kOk) RunFault(method);
}

// The spline counterpart: any status other than kOk ends in std::logic_error under the given
// method name.
void Require(SplineStatus status, const char* method) {
    if (status != SplineStatus::kOk) RunFault(method);
}

// Converts every raw row of `cols` from `first` on to the scale.
void ScaleRows(const RunData& run, ColumnSet* cols, std::size_t first) {
    const auto m = static_cast<std::size_t>(run.mtot);
    // Both tables are rebuilt with zeros, so rows before `first` hold no conversion on return. A
    // caller that passes 1 must fill row 0 afterwards, not before.
    cols->scale.assign(cols->raw.size(), Vec(m, 0.0));
    cols->rscale.assign(cols->raw.size(), Vec(m, 0.0));
    for (std::size_t k = first; k < cols->raw.size(); ++k) {
        Require(EquatedScale(run.ncat1, run.ncat2, run.scaleprop, 0, cols->raw[k], run.oldscale,
                             cols->scale[k], cols->rscale[k]),
                "EquatedScale");
    }
}

// Equipercentile equivalents under two (smoothed) distributions.
Vec Equate(const RunData& run, const Vec& dist1, const Vec& dist2) {
    // Sized by mtot, not ncat1, so that the row fits a ColumnSet; it starts as zeros.
    Vec r(static_cast<std::size_t>(run.mtot), 0.0);
    Require(RawEquate(run.ncat1, run.ncat2, dist1, dist2, r), "RawEquate");
    return r;
}

// Puts the statuses that FitForm stored into words. Nothing is lost without diagnostics, since the
// statuses stay in `fits`.
void WarnAboutFits(const FormFits& fits, const char* form, Diagnostics* diag) {
    if (diag == nullptr) return;
    const BetaStatus beta = fits.beta_status.status;
    if (beta == BetaStatus::kUniformStandIn || beta == BetaStatus::kNoTotal) {
        diag->Warning("", 0,
                      std::string("the Beta4 fit of ") + form +
                          " could not be formed; the uniform distribution stands in");
    }
    // Index k holds degree k + 1, so the entry at index 2 is reported as degree 3.
    for (std::size_t k = 0; k < fits.loglin_status.size(); ++k) {
        const std::string fit =
            "the log-linear fit of degree " + std::to_string(k + 1) + " of " + form;
        switch (fits.loglin_status[k].status) {
            case LogLinStatus::kNotConverged:
                diag->Warning("", 0,
                              fit + " did not converge in " +
                                  std::to_string(kLogLinMaxIterations) +
                                  " iterations; its last iterate is reported");
                break;
            case LogLinStatus::kFailed:
                diag->Warning("", 0,
                              fit + " broke down (a singular or negative fit); "
                                    "its numbers are not a fit");
                break;
            // Ends such as converged or saturated need no warning. Lack of memory and refused
            // arguments cannot show up here, because FitForm throws before it stores such a
            // status.
            default: break;
        }
    }
}

// Fits one form twice over: Beta4 on the frequencies `freq` with `psamp` persons, then the
// log-linear models on counts rebuilt from `sprop` and `ssamp`. `sprop` must have at least mtot
// entries and `freq` at least ncat, since both are read to those lengths without a check.
void FitForm(const RunData& run, int ncat, double psamp, long ssamp, const Vec& freq,
             const Vec& sprop, FormFits* fits) {
    const auto m = static_cast<std::size_t>(run.mtot);
    // Beta4 on the frequencies as read.
    fits->beta_density.assign(m, 0.0);
    BetaCBinoDist beta;
    // With ncat score categories the top score is ncat - 1, so 41 categories make 40 items.
    beta.num_items = ncat - 1;
    beta.num_persons = psamp;
    beta.lordk = 0.0;
    // Goes in as 4 and is read back after the fit, when it serves as the fit code in the results.
    beta.momentsfit = 4;
    // The span points into fits->beta_density, so that vector must have its full size before this
    // line and must not be resized until Beta4Smooth has returned.
    beta.density = std::span<double>(fits->beta_density);
    double obs[5] = {0, 0, 0, 0, 0};
    GetMoments(ncat, run.scores, sprop, 4, obs);
    // GetMoments counts its moments from 1 and the beta structure from 0: obs[1], the mean, goes
    // to rmoments[0] and obs[4] to rmoments[3].
    for (int j = 0; j < 4; ++j) beta.rmoments[j] = obs[j + 1];
    fits->beta_status =
        Beta4Smooth(std::span<const double>(freq.data(), static_cast<std::size_t>(ncat)), &beta);
    // Only these two statuses stop the run. With the uniform distribution standing in, the code
    // goes on and copies the numbers as they are, and WarnAboutFits reports it later.
    if (fits->beta_status.status == BetaStatus::kNoMemory) throw std::bad_alloc();
    if (fits->beta_status.status == BetaStatus::kInvalidArguments) RunFault("Beta4Smooth");
    for (std::size_t j = 0; j < 4; ++j) {
        fits->beta_fmoments[j] = beta.fmoments[j];
        fits->beta_para[j] = beta.beta[j];
    }
    fits->beta_lrchisq = beta.lrchisq;
    fits->beta_momentsfit = beta.momentsfit;
    fits->beta_num_items = beta.num_items;

    // Log-linear fits of every degree on the proportions scaled to the
    // rounded sample size.
    Vec raw(m, 0.0);
    // Turns proportions back into counts: a proportion of 0.05 with ssamp 200 becomes 10.
    for (std::size_t i = 0; i < m; ++i) raw[i] = static_cast<double>(ssamp) * sprop[i];
    const int degreenum = run.degreenum;
    // The three result tables are indexed by degree minus 1. With degreenum 0 they stay empty, the
    // loop below does not run and the form has its Beta4 fit alone.
    fits->deviance.assign(static_cast<std::size_t>(degreenum), 0.0);
    fits->loglin.assign(static_cast<std::size_t>(degreenum), Vec(m, 0.0));
    fits->loglin_status.assign(static_cast<std::size_t>(degreenum), LogLinResult{});
    Vec fitcounts(m, 0.0);
    // Sized once for the highest degree, with one entry more than the degree, and reused for the
    // lower ones.
    Vec para(static_cast<std::size_t>(degreenum) + 1, 0.0);
    const auto n = static_cast<std::size_t>(ncat);
    // The degrees run downwards, but results are stored by degree, so their place does not depend
    // on this order. `fitcounts` is shared by all passes, so the fitted distribution has to be
    // copied out before the next call.
    for (int d = degreenum; d >= 1; --d) {
        double deviance = 0.0;
        const LogLinResult result =
            UnivPolyLL(ncat, static_cast<int16_t>(d), run.scores, raw, fitcounts, &deviance, para);
        // As with Beta4, a fit that did not converge or broke down passes these checks and keeps
        // its numbers beside its status.
        if (result.status == LogLinStatus::kNoMemory) throw std::bad_alloc();
        if (result.status == LogLinStatus::kInvalidArguments) RunFault("UnivPolyLL");
        double sum_fit = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum_fit += fitcounts[i];
        Vec& row = fits->loglin[static_cast<std::size_t>(d - 1)];
        // Divides by the sum of the fitted counts, not by the sample size, so the proportions add
        // up to 1 even if the fit does not reproduce the total: counts 2, 3 and 5 give 0.2, 0.3
        // and 0.5. A sum of 0 gives values that are not finite. Entries from ncat on keep their 0.
        for (std::size_t i = 0; i < n; ++i) row[i] = fitcounts[i] / sum_fit;
        fits->deviance[static_cast<std::size_t>(d - 1)] = deviance;
        fits->loglin_status[static_cast<std::size_t>(d - 1)] = result;
    }
}

// The one score that holds every examinee of a form, or -1 when the scores
// are spread over more than one.
int OnlyScore(int ncat, const Vec& freq) {
    // Stays -1 if no score has a frequency, so a form without examinees is not taken for one with
    // a single score.
    int only = -1;
    for (int i = 0; i < ncat && static_cast<std::size_t>(i) < freq.size(); ++i) {
        if (freq[static_cast<std::size_t>(i)] == 0.0) continue;
        // A second occupied score settles the answer: frequencies 0, 3, 9 find score 1 first and
        // then return -1 at score 2, while 0, 0, 12 return 2.
        if (only >= 0) return -1;
        only = i;
    }
    return only;
}

// What the report calls a method column, for a warning.
std::string ColumnName(const ColumnLabel& c) {
    switch (c.method) {
        case Method::kUnsmoothed: return "unsmoothed equipercentile equating";
        case Method::kCubicSpline: return "cubic-spline postsmoothing with S=" + c.parameter;
        case Method::kLinear: return "linear equating";
        case Method::kLogLinear:
            // Paired and equal degrees share one method value, so the phase tells them apart:
            // parameter "2,3" reads as a pair, parameter "3" as one degree used for both forms.
            return c.phase == Phase::kPairs ? "equating through the log-linear pair (" + c.parameter + ")"
                                            : "equating through the log-linear fits of degree " + c.parameter;
        case Method::kBeta4: return "equating through the Beta4 fits";
        case Method::kIdentity: return "identity equating";
        case Method::kMean: return "mean equating";
        case Method::kCircleArc: return "circle-arc equating";
        case Method::kCircleArcSymmetric: return "symmetric circle-arc equating";
        case Method::kKernel: break;
    }
    return MethodName(c);
}

// A warning for each method column of the report that holds a value that is
// not a number at a Form X score: the method could not be computed there, and
// its cells are printed as the missing value. The kernel columns have their
// own warnings.
void WarnAboutMissing(const RunData& run, const AnalysisResults& res, Diagnostics* diag) {
    if (diag == nullptr) return;
    bool any = false;
    for (const ColumnSet* set : {&res.post, &res.pre, &res.pairs}) {
        for (const Vec& raw : set->raw) {
            // Testing `any` in the loop condition ends the scan at the first NaN; later rows then
            // cost a single test.
            for (int i = 0; !any && i < run.ncat1 && static_cast<std::size_t>(i) < raw.size(); ++i) {
                any = std::isnan(raw[static_cast<std::size_t>(i)]);
            }
        }
    }
    if (!any) return;
    // Collects the likely cause once for all warnings. It may name neither form, one, or both
    // joined by a semicolon.
    std::string why;
    // The tuples hold pointers to the frequencies so that the vectors are not copied.
    for (const auto& [form, ncat, freq] : {std::tuple{"Form X", run.ncat1, &run.freq_pop1},
                                           std::tuple{"Form Y", run.ncat2, &run.freq_pop2}}) {
        const int only = OnlyScore(ncat, *freq);
        if (only >= 0) {
            why += std::string(why.empty() ? "" : "; ") + "every " + form + " examinee has the score " +
                   std::to_string(only) + ", so its scores have no spread";
        }
    }
    for (const ColumnLabel& c : DescribeColumns(run, res)) {
        const ColumnSet& table = TableOf(res, c.phase);
        // The row is checked against the table before it is used as an index just below.
        if (c.phase == Phase::kKernel || c.row >= table.raw.size()) continue;
        const Vec& raw = table.raw[c.row];
        int missing = 0;
        for (int i = 0; i < run.ncat1 && static_cast<std::size_t>(i) < raw.size(); ++i) {
            if (std::isnan(raw[static_cast<std::size_t>(i)])) ++missing;
        }
        if (missing == 0) continue;
        // The unsmoothed column is listed in every phase; it is named once.
        if (c.method == Method::kUnsmoothed && c.phase != Phase::kPostsmoothing) continue;
        // With ncat1 at 41, a column with 41 NaN entries is said to fail for "any Form X score",
        // and one with 3 for "3 of the Form X scores".
        diag->Warning("", 0,
                      ColumnName(c) + " could not be computed for " +
                          (missing == run.ncat1 ? std::string("any Form X score")
                                                : std::to_string(missing) + " of the Form X scores") +
                          (why.empty() ? std::string() : " (" + why + ")") +
                          "; its cells are printed as \"" + kMissingText + "\" (nan in the CSV tables)");
    }
}

// A warning for a circle-arc whose arc turns back beyond an end point: its
// equivalents follow the half of its circle through the means, which misses
// that end point.
void WarnAboutArc(const SmallSampleResults& fit, SmallSampleMethod method, Diagnostics* diag) {
    const bool symmetric = method == SmallSampleMethod::kCircleArcSymmetric;
    const CircleArc& arc = symmetric ? fit.circle_arc_symmetric : fit.circle_arc;
    if (diag == nullptr || arc.through_end_points) return;
    // front() and back() below need at least one equivalent; ComputeSmallSample calls here only
    // after SmallSampleEquate has returned kOk.
    const std::vector<double>& e = symmetric ? fit.circle_arc_symmetric_equivalents : fit.circle_arc_equivalents;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "the %s through (0, 0), the means (%.5f, %.5f) and (%d, %d) turns back beyond an end "
                  "point, as when a mean lies near an end of its form's scores: its equivalents follow the half "
                  "of its circle through the means and run from %.5f at Form X score 0 to %.5f at %d",
                  symmetric ? "symmetric circle-arc" : "circle-arc", fit.mean_x, fit.mean_y, fit.max_x, fit.max_y,
                  e.front(), e.back(), fit.max_x);
    diag->Warning("", 0, buf);
}

}  // namespace

void ComputeSmallSample(const RunData& run, SmallSampleRun* out, Diagnostics* diag) {
    *out = SmallSampleRun{};
    // `out` has already been reset, so a reused structure does not keep the columns of an earlier
    // run.
    if (run.small_sample.empty()) return;
    // A negative category count is raised to 0 before the cast, which would otherwise wrap it to a
    // huge size.
    const auto nx = static_cast<std::size_t>(std::max(run.ncat1, 0));
    const auto ny = static_cast<std::size_t>(std::max(run.ncat2, 0));
    // The spans below take their lengths from nx and ny, so the vectors must be at least that long
    // before the spans are formed.
    if (nx > run.sprop1.size() || ny > run.sprop2.size()) RunFault("SmallSampleEquate");
    const SmallSampleStatus status = SmallSampleEquate(std::span<const double>(run.sprop1.data(), nx),
                                                       std::span<const double>(run.sprop2.data(), ny), out->fit);
    if (status != SmallSampleStatus::kOk) RunFault("SmallSampleEquate");
    // Row k of the columns belongs to methods[k]; the loop keeps this by adding exactly one row
    // for each method, in order.
    out->methods = run.small_sample;
    const auto m = static_cast<std::size_t>(run.mtot);
    for (const SmallSampleMethod method : out->methods) {
        // One call has filled the equivalents of all methods, so the loop only selects; identity
        // is the preset choice.
        const std::vector<double>* e = &out->fit.identity;
        switch (method) {
            case SmallSampleMethod::kIdentity: break;
            case SmallSampleMethod::kMean: e = &out->fit.mean; break;
            case SmallSampleMethod::kCircleArc: e = &out->fit.circle_arc_equivalents; break;
            case SmallSampleMethod::kCircleArcSymmetric: e = &out->fit.circle_arc_symmetric_equivalents; break;
        }
        Vec row(m, 0.0);
        // Copies no more than either side holds. With mtot 51 and 41 equivalents, entries 41 to 50
        // stay 0.
        std::copy(e->begin(), e->begin() + static_cast<std::ptrdiff_t>(std::min(m, e->size())), row.begin());
        out->columns.raw.push_back(std::move(row));
        if (method == SmallSampleMethod::kCircleArc || method == SmallSampleMethod::kCircleArcSymmetric) {
            WarnAboutArc(out->fit, method, diag);
        }
    }
    ScaleRows(run, &out->columns, 0);
}

void ComputePostsmoothing(const RunData& run, AnalysisResults* out) {
    const auto m = static_cast<std::size_t>(run.mtot);
    const int smoothnum = run.smoothnum();
    const double nsamp1 = static_cast<double>(run.ssamp1);
    const double nsamp2 = static_cast<double>(run.ssamp2);
    out->seX.assign(m, 0.0);
    // Computed apart from the S loop, so seX is filled even when the run has no S values.
    Require(ComputeUnsmoothedStandardErrors(run.ncat1 - 1, run.ncat2 - 1, nsamp1, nsamp2, run.sprop1,
                                            run.sprop2, run.smoothlimit, out->seX),
            "EquateSpline2");
    ColumnSet& post = out->post;
    // Two rows more than there are S values: with two of them, row 0 is unsmoothed, rows 1 and 2
    // are the splines and row 3 is linear. DescribeColumns relies on this layout.
    post.raw.assign(static_cast<std::size_t>(smoothnum) + 2, Vec(m, 0.0));
    post.raw[0] = Equate(run, run.sprop1, run.sprop2);
    Vec se(m, 0.0);  // the same standard errors again, not needed here
    for (int k = 1; k <= smoothnum; ++k) {
        Vec& row = post.raw[static_cast<std::size_t>(k)];
        // EquateSpline2 takes a list of output rows. Here it gets one row and one S per call, and
        // writes straight into the table.
        std::span<double> eqv[1] = {std::span<double>(row)};
        const double s[1] = {run.smooth_para[static_cast<std::size_t>(k - 1)]};
        Require(EquateSpline2(0, run.ncat1 - 1, 0, run.ncat2 - 1, nsamp1, nsamp2, run.sprop1,
                              run.sprop2, eqv, s, 1, run.smoothlimit, se),
                "EquateSpline2");
    }
    Require(LinearEquate(run.ncat1, run.ncat2, run.sprop1, run.sprop2, 0,
                         post.raw[static_cast<std::size_t>(smoothnum) + 1]),
            "LinearEquate");
    ScaleRows(run, &post, 0);
}

void ComputePresmoothing(const RunData& run, AnalysisResults* out, Diagnostics* diag) {
    const auto m = static_cast<std::size_t>(run.mtot);
    const auto degreenum = static_cast<std::size_t>(run.degreenum);
    FitForm(run, run.ncat2, run.psamp2, run.ssamp2, run.freq_pop2, run.sprop2, &out->fitsY);
    FitForm(run, run.ncat1, run.psamp1, run.ssamp1, run.freq_pop1, run.sprop1, &out->fitsX);
    WarnAboutFits(out->fitsY, "Form Y", diag);
    WarnAboutFits(out->fitsX, "Form X", diag);

    // Assigning the log-linear rows replaces any earlier content, so the Beta4 row added next
    // lands at index degreenum. With degreenum 3, indexes 0 to 2 are degrees 1 to 3 and index 3 is
    // Beta4.
    out->presmooth_x = out->fitsX.loglin;
    out->presmooth_x.push_back(out->fitsX.beta_density);
    out->presmooth_y = out->fitsY.loglin;
    out->presmooth_y.push_back(out->fitsY.beta_density);

    ColumnSet& pre = out->pre;
    pre.raw.assign(degreenum + 2, Vec(m, 0.0));
    pre.raw[0] = out->post.raw[0];
    // The last pass, k = degreenum + 1, reads index degreenum and so equates through the Beta4
    // densities.
    for (std::size_t k = 1; k <= degreenum + 1; ++k) {
        pre.raw[k] = Equate(run, out->presmooth_x[k - 1], out->presmooth_y[k - 1]);
    }
    ScaleRows(run, &pre, 1);
    // Row 0 was converted with the postsmoothing columns. The copy must follow ScaleRows, which
    // resets both tables to zeros.
    pre.scale[0] = out->post.scale[0];
    pre.rscale[0] = out->post.rscale[0];

    ColumnSet& pairs = out->pairs;
    const auto npairs = static_cast<std::size_t>(run.npairs());
    pairs.raw.assign(npairs + 1, Vec(m, 0.0));
    pairs.raw[0] = out->post.raw[0];
    for (std::size_t p = 1; p <= npairs; ++p) {
        // The parameters count from 1 and the rows from 0: the pair (2,3) takes row 1 for Form X
        // and row 2 for Form Y. Both must name an existing row, as the index is not checked here.
        const auto rx = static_cast<std::size_t>(run.newpara[p - 1] - 1);
        const auto ry = static_cast<std::size_t>(run.oldpara[p - 1] - 1);
        pairs.raw[p] = Equate(run, out->presmooth_x[rx], out->presmooth_y[ry]);
    }
    ScaleRows(run, &pairs, 1);
    pairs.scale[0] = out->post.scale[0];
    pairs.rscale[0] = out->post.rscale[0];
}

void ComputeAnalysis(const RunData& run, AnalysisResults* out, Diagnostics* diag,
                     const OutputOptions& outputs, std::FILE* progress) {
    ComputePostsmoothing(run, out);
    ComputePresmoothing(run, out, diag);
    ComputeSmallSample(run, &out->small_sample, diag);
    ComputeSummaryStatistics(run, out);
    // Comes after the small-sample step because DescribeColumns reads the list of methods that
    // step stores.
    WarnAboutMissing(run, *out, diag);
    if (outputs.select) ComputeSelection(run, out);
    if (run.kernel.on()) ComputeKernel(run, &out->kernel, diag, progress);
}

}  // namespace moldanix
