/*
 * Fills the model selection part of the results from fits and columns that are already computed.
 * ComputeSelection first asks AdviseS for a recommended S, then lets SelectForm gather fit
 * statistics and choose degrees for each form, and last equates through the two AIC degrees.
 * Refusals that the data can cause are kept as statuses beside the results, while a lack of memory
 * or refused equating arguments are thrown. Everything gathers in a local SelectionResults that is
 * moved into the results at the end, so an exception leaves the earlier selection as it was.
 */
#include "run/SelectionRun.h"

#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "equating/epequate.h"
#include "equating/scale.h"
#include "run/Analysis.h"

namespace moldanix {

namespace {

using Vec = std::vector<double>;

// Stands for the G^2 of a degree that has no statistics.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Turns one status into an exception; any other refusal passes through and stays readable in the
// results.
void RequireMemory(SelectionStatus status) {
    if (status == SelectionStatus::kNoMemory) throw std::bad_alloc();
}

// Stricter than RequireMemory: the arguments come from the run itself, so any refusal means a
// programming error and not bad data.
void Require(EquateStatus status, const char* method) {
    if (status == EquateStatus::kNoMemory) throw std::bad_alloc();
    if (status != EquateStatus::kOk) {
        throw std::logic_error(std::string(method) + " refused the arguments of the run");
    }
}

// The statistics of `fitted` against `observed`, both counts over the form's
// score points.
FitSelection Statistics(const Vec& observed, const Vec& fitted, long sample_size, int parameters) {
    FitSelection f;
    f.status = ComputeFitStatistics(observed, fitted, sample_size, parameters, f.stats);
    RequireMemory(f.status);
    // Readers must test available before they use stats, because a refused computation still
    // returns a FitSelection.
    f.available = f.status == SelectionStatus::kOk;
    return f;
}

void SelectForm(const RunData& run, int ncat, long ssamp, double psamp, const Vec& freq, const Vec& sprop,
                const FormFits& fits, FormSelection* form) {
    const auto n = static_cast<std::size_t>(ncat);
    form->score_points = ncat;
    form->sample_size = ssamp;

    // Log-linear: the fit's own counts, the proportions times the rounded
    // sample size, against the fitted proportions times the same size.
    Vec observed(n), fitted(n);
    for (std::size_t i = 0; i < n; ++i) observed[i] = static_cast<double>(ssamp) * sprop[i];
    // degreenum is the highest degree named, so all degrees up to it are examined. With 2 and 4 on
    // the control lines, degrees 1, 2, 3 and 4 take part in the choice.
    const auto degrees = static_cast<std::size_t>(run.degreenum);
    form->loglin.assign(degrees, FitSelection{});
    for (std::size_t di = 0; di < degrees; ++di) {
        FitSelection& f = form->loglin[di];
        const LogLinStatus fit = fits.loglin_status[di].status;
        if (ssamp < 1) {
            // No counts to fit: every fit of the form has this one reason.
            f.status = SelectionStatus::kInvalidSampleSize;
            continue;
        }
        if (fit == LogLinStatus::kFailed) {
            // The status stays kOk here, so a broken fit is told apart by fit_failed alone; the
            // search for a refusal reason below tests both.
            f.fit_failed = true;
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) fitted[i] = fits.loglin[di][i] * static_cast<double>(ssamp);
        f = Statistics(observed, fitted, ssamp, LogLinearParameters(static_cast<int>(di) + 1, ncat));
        // Set after the assignment above, which replaces the whole entry. A fit that ran out of
        // iterations keeps its statistics and stays among the candidates.
        f.not_converged = fit == LogLinStatus::kNotConverged;
    }
    for (std::size_t di = 1; di < degrees; ++di) {
        // A test needs both neighbours. If degree 3 has no statistics, degrees 3 and 4 both go
        // without a test, and degree 2 can still have one.
        if (form->loglin[di - 1].available && form->loglin[di].available) {
            form->loglin[di].test = TestNested(form->loglin[di - 1].stats.g2, form->loglin[di].stats.g2);
            form->loglin[di].p_value_in_exponent = PValueInExponent(form->loglin[di].test->p_value);
        }
    }

    // Beta4: the frequencies as read against the fitted proportions times
    // their total. The uniform distribution standing in has the total only.
    form->beta4_fit_code = fits.beta_momentsfit;
    // Any status other than kFitted counts as the uniform case, which then enters the statistics
    // with 1 parameter.
    form->beta4_uniform = fits.beta_status.status != BetaStatus::kFitted;
    for (std::size_t i = 0; i < n; ++i) {
        observed[i] = freq[i];
        // Uses the unrounded total because the observed side is the frequencies as read. The two
        // vectors are reused from the log-linear part, so this must follow that loop.
        fitted[i] = fits.beta_density[i] * psamp;
    }
    form->beta4 = Statistics(observed, fitted, ssamp, form->beta4_uniform ? 1 : Beta4Parameters(form->beta4_fit_code));

    // The choices. A degree without statistics takes part with G^2 = +inf:
    // it is never chosen over one with statistics, and the stepwise tests
    // stop before it.
    Vec g2(degrees, kInf);
    bool any = false;
    for (std::size_t di = 0; di < degrees; ++di) {
        if (!form->loglin[di].available) continue;
        g2[di] = form->loglin[di].stats.g2;
        any = true;
    }
    if (!any) {
        // Every fit failed or was refused: the first refusal says why.
        form->choice_status = SelectionStatus::kEmpty;
        // Failed fits are passed over, so if every fit failed the status stays kEmpty. The choices
        // are left at their defaults.
        for (const FitSelection& f : form->loglin) {
            if (!f.fit_failed && f.status != SelectionStatus::kOk) {
                form->choice_status = f.status;
                break;
            }
        }
        return;
    }
    std::optional<double> beta4_aic;
    // Without Beta4 statistics the optional stays empty, and the degrees are chosen without that
    // AIC.
    if (form->beta4.available) beta4_aic = form->beta4.stats.criteria.aic;
    form->choice_status = ChooseDegrees(g2, ncat, ssamp, beta4_aic, form->choices);
    RequireMemory(form->choice_status);
}

// Equivalents through a row of raw equivalents, converted to the scale as
// the report converts them.
ConversionRows Convert(const RunData& run, const Vec& raw) {
    const auto m = static_cast<std::size_t>(run.mtot);
    ConversionRows c;
    c.raw = raw;
    // Both scale rows are sized to mtot before the call, which fills them in place.
    c.scale.assign(m, 0.0);
    c.rscale.assign(m, 0.0);
    Require(EquatedScale(run.ncat1, run.ncat2, run.scaleprop, 0, c.raw, run.oldscale, c.scale, c.rscale),
            "EquatedScale");
    return c;
}

void AdviseS(const RunData& run, const AnalysisResults& res, SelectionResults* sel) {
    const auto n1 = static_cast<std::size_t>(run.ncat1);
    // sprop1 has mtot entries, so the span is cut to Form X's own ncat1 score points.
    sel->inside_status = FindScoresInsideLimits(std::span<const double>(run.sprop1.data(), n1),
                                                static_cast<double>(run.ssamp1), run.smoothlimit, sel->inside);
    RequireMemory(sel->inside_status);
    if (sel->inside_status != SelectionStatus::kOk) {
        // Copied so that a reader who looks at advice_status alone still learns that there is no
        // advice.
        sel->advice_status = sel->inside_status;
        return;
    }
    const auto ns = static_cast<std::size_t>(run.smoothnum());
    const ColumnSet& post = res.post;
    std::vector<Vec> smoothed, rounded;
    std::vector<std::array<double, 4>> moments;
    // Row 0 holds the unsmoothed equivalents, so row k belongs to the S at index k - 1.
    for (std::size_t k = 1; k <= ns; ++k) {
        smoothed.push_back(post.raw[k]);
        rounded.push_back(post.rscale[k]);
        const MomentRow& m = res.summary.post.raw[k];
        // Entries 1 to 4 of the row are taken and entry 0 is left out; the Form Y moments below
        // must use the same entries to be comparable.
        moments.push_back({m[1], m[2], m[3], m[4]});
    }
    PostsmoothingInput in;
    in.score_points = run.ncat1;
    in.unsmoothed = post.raw[0];
    in.se = res.seX;
    in.s_values = run.smooth_para;
    in.smoothed = smoothed;
    in.inside = sel->inside;
    const MomentRow& y = res.summary.y.raw;
    in.form_y_moments = {y[1], y[2], y[3], y[4]};
    in.smoothed_moments = moments;
    in.rounded_unsmoothed = post.rscale[0];
    in.rounded_smoothed = rounded;
    sel->advice_status = AdvisePostsmoothing(in, sel->advice);
    RequireMemory(sel->advice_status);
    if (sel->advice_status != SelectionStatus::kOk) return;

    // The recommendation is an index into the S values, counted from 0, and the table has the
    // unsmoothed row in front: index 2 means row 3.
    sel->post_row = sel->advice.recommended + 1;
    sel->recommended_s = sel->advice.checks[sel->advice.recommended].s;
    sel->through_s = ConversionRows{post.raw[sel->post_row], post.scale[sel->post_row], post.rscale[sel->post_row]};
}

}  // namespace

// Four decimals would show 0.00003 as 0.0000, so it takes exponent form. Exactly 0 and 1e-4 do
// not, nor does a NaN or an infinity.
bool PValueInExponent(double p) { return std::isfinite(p) && p != 0.0 && p < 1e-4; }

void ComputeSelection(const RunData& run, AnalysisResults* res) {
    SelectionResults sel;
    sel.computed = true;
    const int scale_decimals = ScaleDecimals(run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]);
    sel.rounded_decimals = scale_decimals == 0 ? 4 : scale_decimals;
    AdviseS(run, *res, &sel);

    sel.has_degrees = run.degreenum >= 1;
    if (sel.has_degrees) {
        SelectForm(run, run.ncat1, run.ssamp1, run.psamp1, run.freq_pop1, run.sprop1, res->fitsX, &sel.x);
        SelectForm(run, run.ncat2, run.ssamp2, run.psamp2, run.freq_pop2, run.sprop2, res->fitsY, &sel.y);
        // A pair needs a degree from each form, so if either form has no choice there is no
        // conversion through AIC degrees.
        if (sel.x.choice_status == SelectionStatus::kOk && sel.y.choice_status == SelectionStatus::kOk) {
            sel.aic_degree_x = sel.x.choices.aic;
            sel.aic_degree_y = sel.y.choices.aic;
            Vec raw(static_cast<std::size_t>(run.mtot), 0.0);
            // Degree d is stored at index d - 1 in the presmoothed rows of both forms.
            Require(RawEquate(run.ncat1, run.ncat2, res->presmooth_x[static_cast<std::size_t>(sel.aic_degree_x - 1)],
                              res->presmooth_y[static_cast<std::size_t>(sel.aic_degree_y - 1)], raw),
                    "RawEquate");
            sel.through_aic = Convert(run, raw);
            for (int p = 1; p <= run.npairs(); ++p) {
                const auto i = static_cast<std::size_t>(p - 1);
                // With pairs 2/2 and 3/4 and AIC degrees 3 and 4, the column is 2. The search
                // stops at the first match, and 0 remains when no pair matches.
                if (run.newpara[i] == sel.aic_degree_x && run.oldpara[i] == sel.aic_degree_y) {
                    sel.aic_pair_column = p;
                    break;
                }
            }
        }
    }
    res->selection = std::move(sel);
}

}  // namespace moldanix
