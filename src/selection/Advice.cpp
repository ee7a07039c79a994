/*
 * Compares each smoothed equating function with the unsmoothed one, score by score, and recommends
 * one smoothing parameter. AdvisePostsmoothing lets CheckInput reject unusable input first,
 * because Check then indexes the arrays without bounds tests; Check fills one SmoothingCheck per
 * S, and the choice is made from those records alone. FindScoresInsideLimits is a separate entry
 * point that yields a ScoreRange, the type that the input's inside field takes. Both entry points
 * reset their output before anything can fail.
 */
#include "selection/Advice.h"

#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "postsmoothing/eqsmooth.h"

namespace moldanix {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The cast needs n to be non-negative: a negative n would turn into a huge size. CheckInput
// therefore rejects score_points below 1 before calling this.
bool Covers(std::span<const double> v, long n) { return v.size() >= static_cast<std::size_t>(n); }

SelectionStatus CheckInput(const PostsmoothingInput& in) {
    const std::size_t ns = in.s_values.size();
    if (ns == 0 || in.score_points < 1) return SelectionStatus::kEmpty;
    if (in.smoothed.size() != ns || in.smoothed_moments.size() != ns ||
        in.rounded_smoothed.size() != ns)
        return SelectionStatus::kSizeMismatch;
    const long n = in.score_points;
    if (!Covers(in.unsmoothed, n) || !Covers(in.se, n) || !Covers(in.rounded_unsmoothed, n))
        return SelectionStatus::kSizeMismatch;
    for (std::size_t k = 0; k < ns; ++k)
        if (!Covers(in.smoothed[k], n) || !Covers(in.rounded_smoothed[k], n))
            return SelectionStatus::kSizeMismatch;
    if (in.inside.empty()) return SelectionStatus::kNoScoresInside;
    if (in.inside.first < 0 || in.inside.last >= n) return SelectionStatus::kSizeMismatch;
    for (double s : in.s_values)
        if (!std::isfinite(s)) return SelectionStatus::kNotFinite;
    // Only scores inside the range are tested, since Check reads the equivalents and standard
    // errors nowhere else; values outside it may be NaN.
    for (long x = in.inside.first; x <= in.inside.last; ++x) {
        const auto i = static_cast<std::size_t>(x);
        if (!std::isfinite(in.unsmoothed[i]) || !std::isfinite(in.se[i]))
            return SelectionStatus::kNotFinite;
        if (in.se[i] < 0.0) return SelectionStatus::kInvalidCount;
        for (const std::vector<double>& row : in.smoothed)
            if (!std::isfinite(row[i])) return SelectionStatus::kNotFinite;
    }
    return SelectionStatus::kOk;
}

SmoothingCheck Check(const PostsmoothingInput& in, std::size_t k) {
    SmoothingCheck c;
    c.s = in.s_values[k];
    const std::vector<double>& es = in.smoothed[k];
    // Every ratio is at least 0, so starting at -1 makes the first score inside replace it, and
    // max_ratio_score is set even when all ratios are 0.
    c.max_ratio = -1.0;
    for (long x = in.inside.first; x <= in.inside.last; ++x) {
        const auto i = static_cast<std::size_t>(x);
        const double diff = std::fabs(es[i] - in.unsmoothed[i]);
        const double se = in.se[i];
        // A difference of 0.3 with a standard error of 0.2 gives 1.5. The zero case is split off
        // because 0/0 would be NaN, which loses every comparison below.
        const double ratio = se > 0.0 ? diff / se : (diff == 0.0 ? 0.0 : kInf);
        if (ratio > c.max_ratio) {
            c.max_ratio = ratio;
            c.max_ratio_score = x;
        }
        if (diff <= se) ++c.inside_band;
    }
    c.scores_inside = in.inside.size();
    // CheckInput has refused an empty range, so the divisor is at least 1.
    c.share_inside = static_cast<double>(c.inside_band) / static_cast<double>(c.scores_inside);
    c.all_inside = c.inside_band == c.scores_inside;
    for (std::size_t j = 0; j < 4; ++j)
        c.moment_difference[j] = in.smoothed_moments[k][j] - in.form_y_moments[j];
    const std::vector<double>& rs = in.rounded_smoothed[k];
    for (long x = 0; x < in.score_points; ++x) {
        const auto i = static_cast<std::size_t>(x);
        if (rs[i] != in.rounded_unsmoothed[i]) ++c.rounded_changes;
    }
    return c;
}

}  // namespace

SelectionStatus FindScoresInsideLimits(std::span<const double> prop, double sample_size, double slim,
                                       ScoreRange& out) {
    out = ScoreRange{};
    if (prop.empty()) return SelectionStatus::kEmpty;
    // The top index is passed to freq as an int, so the number of scores has to fit one.
    if (prop.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - 1))
        return SelectionStatus::kSizeMismatch;
    if (!std::isfinite(sample_size) || !std::isfinite(slim)) return SelectionStatus::kNotFinite;
    if (!(sample_size > 0.0)) return SelectionStatus::kInvalidSampleSize;
    for (double p : prop) {
        if (!std::isfinite(p)) return SelectionStatus::kNotFinite;
        if (p < 0.0) return SelectionStatus::kInvalidCount;
    }
    const std::size_t n = prop.size();
    std::vector<double> f, rf, rcf, pr;
    try {
        f.resize(n);
        rf.resize(n);
        rcf.resize(n);
        pr.resize(n);
    } catch (const std::bad_alloc&) {
        return SelectionStatus::kNoMemory;
    }
    for (std::size_t i = 0; i < n; ++i) f[i] = sample_size * prop[i];
    double total = 0.0;
    const int top = static_cast<int>(n) - 1;
    freq(f, rf, rcf, pr, &total, 0, top);
    // Products of finite inputs can still overflow, so the total is tested before the ranks are
    // used.
    if (!std::isfinite(total)) return SelectionStatus::kNotFinite;

    // Stays at n when no rank exceeds slim; last is at most n - 1, so the range then comes out
    // empty.
    long first = static_cast<long>(n);
    for (int i = 0; i <= top; ++i) {
        if (pr[static_cast<std::size_t>(i)] > slim) {
            first = i;
            break;
        }
    }
    long high = 0;
    // Counts the unbroken run of high ranks from the top. With ranks 0.02, 0.2, 0.5, 0.8, 0.98 and
    // slim 0.05, first is 1, high is 1 and last is 4 - 1 = 3.
    for (int i = top; i >= 0 && pr[static_cast<std::size_t>(i)] >= 1.0 - slim; --i) ++high;
    out.first = first;
    out.last = top - high;
    return SelectionStatus::kOk;
}

SelectionStatus AdvisePostsmoothing(const PostsmoothingInput& in, PostsmoothingAdvice& out) {
    out = PostsmoothingAdvice{};
    const SelectionStatus status = CheckInput(in);
    if (status != SelectionStatus::kOk) return status;

    PostsmoothingAdvice a;
    const std::size_t ns = in.s_values.size();
    try {
        // Reserving here keeps the push_back calls below, which are outside the try block, from
        // having to allocate.
        a.checks.reserve(ns);
    } catch (const std::bad_alloc&) {
        return SelectionStatus::kNoMemory;
    }
    for (std::size_t k = 0; k < ns; ++k) a.checks.push_back(Check(in, k));

    // The largest S with every score inside the band.
    bool found = false;
    for (std::size_t k = 0; k < ns; ++k) {
        if (!a.checks[k].all_inside) continue;
        // Until found is set, recommended is just the default index, so it must not be compared
        // against. The strict comparison keeps the first listed of equal S values.
        if (!found || a.checks[k].s > a.checks[a.recommended].s) a.recommended = k;
        found = true;
    }
    if (!found) {
        a.none_inside = true;
        a.recommended = 0;
        // Index 0 is the starting best. Largest ratios 1.4, 1.2, 1.2 for S = 0.1, 0.2, 0.3 lead to
        // index 2: the second wins on ratio, the third on the tie. Infinite ratios compare equal
        // and so tie too.
        for (std::size_t k = 1; k < ns; ++k) {
            const SmoothingCheck& c = a.checks[k];
            const SmoothingCheck& best = a.checks[a.recommended];
            if (c.max_ratio < best.max_ratio || (c.max_ratio == best.max_ratio && c.s > best.s))
                a.recommended = k;
        }
    }
    out = std::move(a);
    return SelectionStatus::kOk;
}

}  // namespace moldanix
