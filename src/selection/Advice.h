// Advice on the postsmoothing parameter S: how far each smoothed equating
// function strays from the unsmoothed one, measured in standard errors, and
// how well its moments match Form Y's.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "selection/Status.h"

namespace moldanix {

// Form X scores first..last (inclusive); empty when first > last.
struct ScoreRange {
    long first = 0;
    long last = -1;
    bool empty() const { return first > last; }
    long size() const { return empty() ? 0 : last - first + 1; }
};

// The Form X scores the postsmoothing spline is fitted over: with the
// frequencies sample_size * prop[i] each raised by 1e-09 and their percentile
// ranks P(i) (proportions), from the first score with P > slim to the last
// score below the top run of scores with P >= 1 - slim. slim is the limit as
// the spline receives it. The range is empty when no score lies inside (for
// instance slim >= 0.5). Fails (out empty) with kEmpty for no scores,
// kNotFinite for a value that is not finite, kInvalidCount for a negative
// proportion, kInvalidSampleSize for a sample size that is not positive,
// kNoMemory.
[[nodiscard]] SelectionStatus FindScoresInsideLimits(std::span<const double> prop, double sample_size,
                                                     double slim, ScoreRange& out);

struct PostsmoothingInput {
    long score_points = 0;                   // Form X score points; every array covers them
    std::span<const double> unsmoothed;      // e(x), the unsmoothed equivalents
    std::span<const double> se;              // SE(x), their standard errors
    std::span<const double> s_values;        // one smoothing parameter per smoothed column
    std::span<const std::vector<double>> smoothed;  // e_S(x), one vector per S
    ScoreRange inside;                       // the scores inside the percentile-rank limits
    std::array<double, 4> form_y_moments{};  // mean, sd, skewness, kurtosis of Form Y
    std::span<const std::array<double, 4>> smoothed_moments;  // of the equated scores, per S
    std::span<const double> rounded_unsmoothed;               // rounded scale scores
    std::span<const std::vector<double>> rounded_smoothed;    // one vector per S
};

struct SmoothingCheck {
    double s = 0.0;
    double max_ratio = 0.0;     // largest |e_S - e| / SE over the scores inside
    long max_ratio_score = 0;   // the first Form X score where it occurs
    long scores_inside = 0;     // scores inside the limits
    long inside_band = 0;       // of those, the ones with |e_S - e| <= SE
    double share_inside = 0.0;  // inside_band / scores_inside
    bool all_inside = false;
    std::array<double, 4> moment_difference{};  // smoothed moment - Form Y moment
    long rounded_changes = 0;   // Form X scores whose rounded scale score differs
};

struct PostsmoothingAdvice {
    std::vector<SmoothingCheck> checks;  // one per S, in the order given
    std::size_t recommended = 0;         // index into checks
    bool none_inside = false;            // no S stays inside the band everywhere
};

// For each S, over the Form X scores in `inside`:
//   ratio(x) = |e_S(x) - e(x)| / SE(x); a score with SE(x) = 0 has ratio 0
//   when the two are equal and +infinity otherwise;
//   a score is inside the band when |e_S(x) - e(x)| <= SE(x);
// the moment differences are smoothed_moments[k][j] - form_y_moments[j] (NaN
// moments give NaN differences); rounded_changes counts every Form X score
// (inside the limits or not) whose rounded scale score differs from the
// unsmoothed one. The recommended S is the largest S whose scores inside are
// all inside the band (equal S values: the first listed); when there is none,
// none_inside is set and the S with the smallest largest ratio is recommended
// (a tie: the larger S, then the first listed).
// Fails (out reset) with kEmpty when there are no S values or no score
// points, kSizeMismatch when the per-S lists differ in length from s_values
// or an array covers fewer than score_points, kNoScoresInside when `inside`
// is empty, kSizeMismatch when it reaches outside 0..score_points-1,
// kNotFinite when an S, an equivalent or a standard error inside is not
// finite, kInvalidCount when a standard error inside is negative, kNoMemory.
[[nodiscard]] SelectionStatus AdvisePostsmoothing(const PostsmoothingInput& in,
                                                  PostsmoothingAdvice& out);

}  // namespace moldanix
