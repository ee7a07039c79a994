// Descriptive statistics of the results, computed once after the methods:
// the moments of every column of every phase and of both forms, the degrees
// of freedom and deviance steps of the log-linear fits, and the cumulative
// distributions of the data. The writers print these and compute nothing.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace moldanix {

struct RunData;
struct AnalysisResults;

// Entries 1..4: mean, standard deviation, skewness, kurtosis; entry 0 unused.
using MomentRow = std::array<double, 5>;

// The moments of the columns of one phase, one entry per row of its
// ColumnSet. Raw equivalents are weighted by the observed Form X
// distribution for the unsmoothed column and throughout postsmoothing, and
// by the smoothed Form X distribution behind each presmoothed column (a
// pair: the fit of its new-form degree). Scale scores are weighted by the
// observed Form X distribution.
struct ColumnMoments {
    std::vector<MomentRow> raw, scale, rscale;
    // The "*" marks: for moment j (1..4), the row whose moment is closest to
    // Form Y's among the phase's candidate columns (ColumnLabel), the first
    // such row on a tie; -1 where no row is marked. Raw moments are compared
    // with Form Y's raw moments, both scale rows with Form Y's unrounded
    // scale moments.
    std::array<int, 5> closest_raw{-1, -1, -1, -1, -1};
    std::array<int, 5> closest_scale{-1, -1, -1, -1, -1};
    std::array<int, 5> closest_rscale{-1, -1, -1, -1, -1};
};

// One form: its observed raw-score moments, its fits and its data table.
struct FormSummary {
    MomentRow raw{};
    std::vector<MomentRow> loglin;      // the fitted distribution of degree d at d - 1
    std::vector<int> loglin_df;         // the form's score points - 1 - d, at d - 1
    std::vector<double> deviance_step;  // deviance(d) - deviance(d + 1) at d - 1 (0 for the highest d)
    long beta_df = 0;                   // items - moments fitted
    // Per score 0..mtot-1: the frequency as read and the running sum of the
    // frequencies, the cumulative proportion and the percentile rank
    // 100 * (cumulative proportion - half the proportion).
    std::vector<double> freq, cum_freq;
    std::vector<double> cum_prop, percentile;
};

struct SummaryStatistics {
    FormSummary x, y;
    // The decimals the data table prints the frequencies of both forms with:
    // 0 when every frequency is a whole number, else the fewest that write
    // every one exactly (at most 6).
    int freq_decimals = 0;
    // Form Y's scale scores under its observed distribution, as in the table
    // and rounded to the scale (increment and limits of the Scale line).
    MomentRow y_scale{}, y_rscale{};
    std::vector<double> y_rounded_scale;  // the rounded table, mtot entries
    ColumnMoments post, pre, pairs;
    // The small-sample columns (empty without them), every one weighted by
    // the observed Form X distribution.
    ColumnMoments small_sample;
};

// The moment marker rule: for each of the four moments, the index (into
// `candidates`) of the candidate closest to `target`, a tie keeping the
// earlier one; the search starts at candidate 0. Moment vectors are indexed
// from 1 (entries 1..4).
struct MomentMarks {
    int winner[5] = {0, 0, 0, 0, 0};
};
template <class Rows>
MomentMarks MarkClosest(const double* target, const Rows& candidates) {
    MomentMarks m;
    for (std::size_t j = 1; j <= 4; ++j) {
        std::size_t best = 0;
        for (std::size_t c = 1; c < candidates.size(); ++c) {
            const double d = candidates[c][j] - target[j];
            const double dbest = candidates[best][j] - target[j];
            if ((d < 0 ? -d : d) < (dbest < 0 ? -dbest : dbest)) best = c;
        }
        m.winner[j] = static_cast<int>(best);
    }
    return m;
}

// Fills res->summary from the run and the rest of the results, and the
// change marks (ColumnSet::changed) of the postsmoothing, presmoothing,
// paired-degree and small-sample columns.
void ComputeSummaryStatistics(const RunData& run, AnalysisResults* res);

}  // namespace moldanix
