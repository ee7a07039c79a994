/*
 * Computes the statistics the writers print: moments of both forms and of the method columns, fit
 * statistics, cumulative distributions, and the "*" and "***" marks. ComputeSummaryStatistics
 * drives it in a fixed order. The forms come first, since the closest-moment marks compare against
 * Form Y's raw and scale moments; the column moments follow, and only then the marks, which look
 * up columns through DescribeColumns. Missing data flows through the moments as NaN rather than as
 * an error. Results go to res->summary, except the change marks, which are written into the column
 * sets themselves.
 */
#include "run/Moments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "equating/equate.h"
#include "equating/scale.h"
#include "numeric/GetMoments.h"
#include "text/NumberFormat.h"
#include "run/Analysis.h"
#include "run/Columns.h"

namespace moldanix {

namespace {

using Vec = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Moments of score[i] weighted by prop[i], i < n; NaN when either vector is
// shorter than n.
MomentRow MomentsOf(int n, const Vec& score, const Vec& prop) {
    MomentRow m{};
    const auto len = static_cast<std::size_t>(std::max(n, 0));
    if (score.size() < len || prop.size() < len) {
        m.fill(kNaN);
        return m;
    }
    GetMoments(n, score, prop, 4, m);
    return m;
}

// Returns a reference, so the fallback must outlive the use of the result; an empty fallback makes
// MomentsOf return NaN for a form with score points.
const Vec& RowOr(const std::vector<Vec>& rows, std::size_t i, const Vec& fallback) {
    return i < rows.size() ? rows[i] : fallback;
}

// `weight(k)` is the Form X distribution behind the raw equivalents of row k.
template <class Weight>
ColumnMoments MomentsOfColumns(const RunData& run, const ColumnSet& cols, Weight weight) {
    ColumnMoments m;
    for (std::size_t k = 0; k < cols.raw.size(); ++k) {
        m.raw.push_back(MomentsOf(run.ncat1, cols.raw[k], weight(k)));
    }
    for (const Vec& s : cols.scale) m.scale.push_back(MomentsOf(run.ncat1, s, run.sprop1));
    for (const Vec& s : cols.rscale) m.rscale.push_back(MomentsOf(run.ncat1, s, run.sprop1));
    return m;
}

void SummariseForm(const RunData& run, int ncat, const Vec& sprop, const Vec& freq, const FormFits& fits,
                   FormSummary* f) {
    f->raw = MomentsOf(ncat, run.scores, sprop);
    const std::size_t nfits = fits.loglin.size();
    f->loglin.clear();
    f->loglin_df.clear();
    f->deviance_step.assign(nfits, 0.0);
    for (std::size_t di = 0; di < nfits; ++di) {
        const int d = static_cast<int>(di) + 1;
        f->loglin.push_back(MomentsOf(ncat, run.scores, fits.loglin[di]));
        // Degree d costs d parameters and the fixed total one more: 41 score points at degree 3
        // leave 37.
        f->loglin_df.push_back(ncat - 1 - d);
        if (di + 1 < nfits && di + 1 < fits.deviance.size()) {
            // Deviances 50, 20 and 18 for degrees 1 to 3 give steps 30, 2 and 0; the highest
            // degree has no successor and keeps its 0.
            f->deviance_step[di] = fits.deviance[di] - fits.deviance[di + 1];
        }
    }
    f->beta_df = fits.beta_num_items - fits.beta_momentsfit;

    const auto m = static_cast<std::size_t>(std::max<long>(run.mtot, 0));
    f->freq.assign(m, 0.0);
    f->cum_freq.assign(m, 0.0);
    f->cum_prop.assign(m, 0.0);
    f->percentile.assign(m, 0.0);
    double cum_freq = 0.0;
    double cum_prop = 0.0;
    // Stops at the shortest vector; entries beyond it stay 0, the running sums included, so they
    // do not repeat the final total.
    for (std::size_t i = 0; i < m && i < freq.size() && i < sprop.size(); ++i) {
        f->freq[i] = freq[i];
        cum_freq += freq[i];
        cum_prop += sprop[i];
        f->cum_freq[i] = cum_freq;
        f->cum_prop[i] = cum_prop;
        // Proportions 0.1 and 0.2 for the first two scores give score 1 the rank 100 * (0.3 - 0.1)
        // = 20.
        f->percentile[i] = 100 * (cum_prop - 0.5 * sprop[i]);
    }
}

// A row of moments that is not in the results: NaN throughout.
const MomentRow& RowAt(const std::vector<MomentRow>& rows, std::size_t k) {
    // Static, because the caller gets a reference that must stay valid after the return.
    static const MomentRow kMissing = {kNaN, kNaN, kNaN, kNaN, kNaN};
    return k < rows.size() ? rows[k] : kMissing;
}

// For each moment, the row among `rows` (rows of `moments`) closest to `target`.
std::array<int, 5> ClosestRows(const MomentRow& target, const std::vector<MomentRow>& moments,
                               const std::vector<std::size_t>& rows) {
    std::array<int, 5> closest{-1, -1, -1, -1, -1};
    if (rows.empty()) return closest;
    std::vector<MomentRow> candidates;
    for (std::size_t r : rows) candidates.push_back(RowAt(moments, r));
    const MomentMarks marks = MarkClosest(target.data(), candidates);
    // The winner is a position among the candidates and is mapped back to its table row: with rows
    // 1, 2 and 3, winner 0 means row 1. Entry 0 stays -1, as moments count from 1.
    for (int j = 1; j <= 4; ++j) closest[static_cast<std::size_t>(j)] = static_cast<int>(rows[static_cast<std::size_t>(marks.winner[j])]);
    return closest;
}

void MarkClosestMoments(const std::vector<ColumnLabel>& columns, Phase phase, const SummaryStatistics& s,
                        ColumnMoments* cm) {
    std::vector<std::size_t> raw_rows, scale_rows;
    for (const ColumnLabel& c : columns) {
        if (c.phase != phase) continue;
        if (c.raw_candidate) raw_rows.push_back(c.row);
        if (c.scale_candidate) scale_rows.push_back(c.row);
    }
    cm->closest_raw = ClosestRows(s.y.raw, cm->raw, raw_rows);
    cm->closest_scale = ClosestRows(s.y_scale, cm->scale, scale_rows);
    cm->closest_rscale = ClosestRows(s.y_scale, cm->rscale, scale_rows);
}

double ValueAt(const std::vector<Vec>& rows, std::size_t k, std::size_t i) {
    return k < rows.size() && i < rows[k].size() ? rows[k][i] : kNaN;
}

// The "***" marks of one phase: a compared column's rounded scale score
// against the next column's, both as printed with the scale's decimals.
void MarkChangedScores(const RunData& run, const std::vector<ColumnLabel>& columns, Phase phase, ColumnSet* set) {
    const int decimals = ScaleDecimals(run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]);
    const std::size_t n = run.formx_points();
    set->changed.assign(set->rscale.size(), std::vector<bool>(n, false));
    for (const ColumnLabel& c : columns) {
        if (c.phase != phase || !c.compared_with_next || c.row >= set->changed.size()) continue;
        for (std::size_t i = 0; i < n; ++i) {
            // For the last row, row + 1 lies outside the table and ValueAt yields NaN instead of
            // reading past the end.
            set->changed[c.row][i] = RoundedScaleText(ValueAt(set->rscale, c.row, i), decimals) !=
                                     RoundedScaleText(ValueAt(set->rscale, c.row + 1, i), decimals);
        }
    }
}

}  // namespace

void ComputeSummaryStatistics(const RunData& run, AnalysisResults* res) {
    SummaryStatistics& s = res->summary;
    SummariseForm(run, run.ncat1, run.sprop1, run.freq_pop1, res->fitsX, &s.x);
    SummariseForm(run, run.ncat2, run.sprop2, run.freq_pop2, res->fitsY, &s.y);
    s.freq_decimals = 0;
    for (const Vec* f : {&s.x.freq, &s.y.freq}) {
        // The larger need wins, so that both forms print with the same number of decimals.
        for (double v : *f) s.freq_decimals = std::max(s.freq_decimals, DecimalsOf(v));
    }

    s.y_scale = MomentsOf(run.ncat2, run.oldscale, run.sprop2);
    s.y_rounded_scale.assign(run.oldscale.size(), 0.0);
    const std::size_t ny = std::min(static_cast<std::size_t>(std::max(run.ncat2, 0)), run.oldscale.size());
    for (std::size_t i = 0; i < ny; ++i) {
        s.y_rounded_scale[i] =
            RoundToScale(run.oldscale[i], run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]);
    }
    s.y_rscale = MomentsOf(run.ncat2, s.y_rounded_scale, run.sprop2);

    // The weight lambdas return references to it, so it has to live until the last
    // MomentsOfColumns call.
    const Vec none;
    s.post = MomentsOfColumns(run, res->post, [&](std::size_t) -> const Vec& { return run.sprop1; });
    s.pre = MomentsOfColumns(run, res->pre, [&](std::size_t k) -> const Vec& {
        // Row 0 is the unsmoothed column and row k the fit of degree k, stored at k - 1.
        return k == 0 ? run.sprop1 : RowOr(res->presmooth_x, k - 1, none);
    });
    s.pairs = MomentsOfColumns(run, res->pairs, [&](std::size_t k) -> const Vec& {
        if (k == 0) return run.sprop1;
        // A degree below 1 is caught before the subtraction, whose cast would make a huge index.
        // With new degree 4 in the second pair, k = 2 reads newpara[1] = 4 and takes
        // presmooth_x[3].
        if (k > run.newpara.size() || run.newpara[k - 1] < 1) return none;
        return RowOr(res->presmooth_x, static_cast<std::size_t>(run.newpara[k - 1] - 1), none);
    });
    s.small_sample =
        MomentsOfColumns(run, res->small_sample.columns, [&](std::size_t) -> const Vec& { return run.sprop1; });
    const std::vector<ColumnLabel> columns = DescribeColumns(run, *res);
    MarkClosestMoments(columns, Phase::kPostsmoothing, s, &s.post);
    MarkClosestMoments(columns, Phase::kPresmoothing, s, &s.pre);
    MarkClosestMoments(columns, Phase::kPairs, s, &s.pairs);
    MarkClosestMoments(columns, Phase::kSmallSample, s, &s.small_sample);
    MarkChangedScores(run, columns, Phase::kPostsmoothing, &res->post);
    MarkChangedScores(run, columns, Phase::kPresmoothing, &res->pre);
    MarkChangedScores(run, columns, Phase::kPairs, &res->pairs);
    MarkChangedScores(run, columns, Phase::kSmallSample, &res->small_sample.columns);
}

}  // namespace moldanix
