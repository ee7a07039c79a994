/*
 * Checks two calculations with hand-worked numbers: the choice of a postsmoothing S from a set of
 * smoothed columns, and the range of scores whose percentile ranks lie inside given limits. The
 * advice tests fill a fixture one column at a time, turn it into an input, and compare the
 * per-column checks and the recommended index with the expected values. A column is judged by its
 * largest |smoothed - unsmoothed| / SE over the scores inside the limits. The range tests call the
 * range function directly, and the last one compares it with the range that equiv reports for the
 * same frequencies.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "loglinear/Fixtures.h"
#include "postsmoothing/eqsmooth.h"
#include "selection/Advice.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;
using Moments = std::array<double, 4>;

// Five Form X scores, 1..3 inside the limits. All values are exact binary
// fractions, so a difference equal to SE is exactly at the band's edge.
struct Fixture {
    Vec e = {0.25, 1.0, 2.0, 3.0, 4.5};
    // The SEs differ between scores, so the same difference gives different ratios: 0.0625 is 0.25
    // SE at score 1 but 0.5 SE at score 2.
    Vec se = {0.5, 0.25, 0.125, 0.25, 0.5};
    Vec s;
    std::vector<Vec> smoothed;
    std::vector<Moments> moments;
    Vec rounded = {1, 2, 3, 4, 5};
    std::vector<Vec> rounded_smoothed;
    ScoreRange inside{1, 3};

    // The four lists grow together, one entry per S, so index k in checks, and the value of
    // recommended, refer to the k-th call of Add.
    void Add(double sv, Vec es, Vec rs = {1, 2, 3, 4, 5}, Moments m = {0, 0, 0, 0}) {
        s.push_back(sv);
        smoothed.push_back(std::move(es));
        rounded_smoothed.push_back(std::move(rs));
        moments.push_back(m);
    }
    PostsmoothingInput Input() const {
        PostsmoothingInput in;
        in.score_points = 5;
        in.unsmoothed = e;
        in.se = se;
        in.s_values = s;
        in.smoothed = smoothed;
        in.inside = inside;
        // Chosen as exact binary fractions too, so that the moment differences can be compared
        // with ==.
        in.form_y_moments = {10.0, 2.0, 0.125, 2.875};
        in.smoothed_moments = moments;
        in.rounded_unsmoothed = rounded;
        in.rounded_smoothed = rounded_smoothed;
        return in;
    }
    PostsmoothingAdvice Advise() const {
        PostsmoothingAdvice a;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(AdvisePostsmoothing(Input(), a), SelectionStatus::kOk);
        return a;
    }
};

TEST(PostsmoothingAdvice, LargestSInsideTheBand) {
    Fixture f;
    // Ratios 0.25, 0.5, 0.25; score 0 is far off but outside the limits.
    f.Add(0.1, {5.0, 1.0625, 2.0625, 2.9375, 4.5});
    // Ratios exactly 1 at every score inside: on the band's edge, inside.
    f.Add(0.5, {0.25, 1.25, 2.125, 3.25, 4.5});
    // Ratio 2 at score 1.
    f.Add(1.0, {0.25, 1.5, 2.0, 3.0, 4.5});
    const PostsmoothingAdvice a = f.Advise();
    ASSERT_EQ(a.checks.size(), 3u);
    EXPECT_FALSE(a.none_inside);
    // S = 1.0 is larger but leaves the band at score 1, so the choice falls back to S = 0.5 at
    // index 1.
    EXPECT_EQ(a.recommended, 1u);

    const SmoothingCheck& c0 = a.checks[0];
    EXPECT_EQ(c0.s, 0.1);
    EXPECT_EQ(c0.max_ratio, 0.5);
    // Score 2 holds the maximum, 0.0625 / 0.125 = 0.5; scores 1 and 3 differ by the same 0.0625
    // but have SE 0.25, giving 0.25.
    EXPECT_EQ(c0.max_ratio_score, 2);
    EXPECT_EQ(c0.scores_inside, 3);
    EXPECT_EQ(c0.inside_band, 3);
    EXPECT_EQ(c0.share_inside, 1.0);
    EXPECT_TRUE(c0.all_inside);

    EXPECT_EQ(a.checks[1].max_ratio, 1.0);
    EXPECT_EQ(a.checks[1].max_ratio_score, 1);  // the first of three equal ratios
    EXPECT_TRUE(a.checks[1].all_inside);

    EXPECT_EQ(a.checks[2].max_ratio, 2.0);
    // Only score 1 fails, with 0.5 / 0.25 = 2; scores 2 and 3 equal the unsmoothed values.
    EXPECT_EQ(a.checks[2].inside_band, 2);
    EXPECT_DOUBLE_EQ(a.checks[2].share_inside, 2.0 / 3.0);
    EXPECT_FALSE(a.checks[2].all_inside);

    // Order in the control file does not matter: the largest S wins.
    Fixture r;
    // The test comes before the decrement, so the body sees k = 2, 1, 0 and the unsigned index is
    // never used after it wraps.
    for (std::size_t k = 3; k-- > 0;) r.Add(f.s[k], f.smoothed[k]);
    EXPECT_EQ(r.Advise().recommended, 1u);  // S = 0.5, now in the middle again
    Fixture all;
    all.Add(0.3, f.smoothed[1]);
    all.Add(0.2, f.smoothed[0]);
    // Both columns are inside the band and the larger S comes first, so a rule that took the last
    // column inside would give 1 here.
    EXPECT_EQ(all.Advise().recommended, 0u);
}

TEST(PostsmoothingAdvice, NoneInsideTakesTheSmallestLargestRatio) {
    Fixture f;
    f.Add(0.1, {0.25, 1.375, 2.0, 3.0, 4.5});    // largest ratio 1.5
    f.Add(0.5, {0.25, 1.0, 2.375, 3.0, 4.5});    // 3
    f.Add(0.2, {0.25, 1.0, 2.0, 2.625, 4.5});    // 1.5, the larger S of the tie
    const PostsmoothingAdvice a = f.Advise();
    EXPECT_TRUE(a.none_inside);
    // Every column has a difference of 0.375, but its SE is 0.125 at score 2 and 0.25 at scores 1
    // and 3. S = 0.5 is the largest S and still loses, since the ratio is compared before S.
    EXPECT_EQ(a.recommended, 2u);
    EXPECT_EQ(a.checks[0].max_ratio, 1.5);
    EXPECT_EQ(a.checks[1].max_ratio, 3.0);
    EXPECT_EQ(a.checks[2].max_ratio, 1.5);
    EXPECT_EQ(a.checks[2].max_ratio_score, 3);
    // Just outside the edge: the difference one step above SE.
    Fixture edge;
    // The edge is 2 + 0.125 = 2.125. One step above it the ratio is 1 + 2^-48, so even a tiny
    // tolerance in the band test would let this score in.
    edge.Add(0.1, {0.25, 1.0, std::nextafter(2.125, 3.0), 3.0, 4.5});
    const PostsmoothingAdvice e = edge.Advise();
    EXPECT_TRUE(e.none_inside);
    EXPECT_EQ(e.checks[0].inside_band, 2);
    EXPECT_GT(e.checks[0].max_ratio, 1.0);
}

TEST(PostsmoothingAdvice, ZeroStandardError) {
    Fixture f;
    f.se[2] = 0.0;
    f.Add(0.1, {0.25, 1.0, 2.0, 3.0, 4.5});                         // equal there: inside
    f.Add(0.2, {0.25, 1.0, std::nextafter(2.0, 3.0), 3.0, 4.5});     // any difference: outside
    const PostsmoothingAdvice a = f.Advise();
    EXPECT_TRUE(a.checks[0].all_inside);
    // A plain division would be 0/0, which is NaN; equal values with no standard error must count
    // as ratio 0.
    EXPECT_EQ(a.checks[0].max_ratio, 0.0);
    EXPECT_FALSE(a.checks[1].all_inside);
    EXPECT_EQ(a.checks[1].max_ratio, std::numeric_limits<double>::infinity());
    EXPECT_EQ(a.checks[1].max_ratio_score, 2);
    EXPECT_EQ(a.recommended, 0u);
    EXPECT_FALSE(a.none_inside);
    // Both infinite: the tie goes to the larger S.
    Fixture g;
    g.se[2] = 0.0;
    g.Add(0.3, {0.25, 1.0, 2.5, 3.0, 4.5});
    // This column lies 0.5 below the unsmoothed value and the one before it 0.5 above; both ratios
    // are positive infinity because the size of the difference counts, not its sign.
    g.Add(0.4, {0.25, 1.0, 1.5, 3.0, 4.5});
    const PostsmoothingAdvice b = g.Advise();
    EXPECT_TRUE(b.none_inside);
    EXPECT_EQ(b.recommended, 1u);
}

TEST(PostsmoothingAdvice, MomentsAndRoundedChanges) {
    Fixture f;
    // Rounded scale scores differ at score 1 (inside) and score 4 (outside
    // the limits, still counted).
    f.Add(0.1, f.e, {1, 3, 3, 4, 6}, {10.5, 1.75, -0.25, 3.0});
    const PostsmoothingAdvice a = f.Advise();
    const SmoothingCheck& c = a.checks[0];
    EXPECT_EQ(c.rounded_changes, 2);
    // Each difference is smoothed minus Form Y: 10.5 - 10, 1.75 - 2, -0.25 - 0.125 and 3 - 2.875.
    EXPECT_EQ(c.moment_difference[0], 0.5);
    EXPECT_EQ(c.moment_difference[1], -0.25);
    EXPECT_EQ(c.moment_difference[2], -0.375);
    EXPECT_EQ(c.moment_difference[3], 0.125);
}

TEST(PostsmoothingAdvice, RejectsUnusableInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Fixture base;
    base.Add(0.1, base.e);
    // Applies one change to an otherwise valid input. The 9 put into recommended beforehand shows
    // that a failed call resets the result instead of leaving old contents in it.
    auto status = [](const Fixture& f, auto change) {
        PostsmoothingInput in = f.Input();
        change(in);
        PostsmoothingAdvice a;
        a.recommended = 9;
        const SelectionStatus s = AdvisePostsmoothing(in, a);
        if (s != SelectionStatus::kOk) {
            EXPECT_EQ(a.recommended, 0u);
            EXPECT_TRUE(a.checks.empty());
        }
        return s;
    };
    const Vec shortv = {1, 2};
    const std::vector<Vec> two = {base.e, base.e};
    EXPECT_EQ(status(base, [](PostsmoothingInput& in) { in.s_values = {}; }), SelectionStatus::kEmpty);
    EXPECT_EQ(status(base, [](PostsmoothingInput& in) { in.score_points = 0; }), SelectionStatus::kEmpty);
    // Two smoothed columns against a single S value.
    EXPECT_EQ(status(base, [&](PostsmoothingInput& in) { in.smoothed = two; }),
              SelectionStatus::kSizeMismatch);
    EXPECT_EQ(status(base, [&](PostsmoothingInput& in) { in.se = shortv; }),
              SelectionStatus::kSizeMismatch);
    // First above last is how an empty range is written.
    EXPECT_EQ(status(base, [](PostsmoothingInput& in) { in.inside = {3, 2}; }),
              SelectionStatus::kNoScoresInside);
    // Five score points have indices 0 to 4, so a last score of 5 runs past the arrays.
    EXPECT_EQ(status(base, [](PostsmoothingInput& in) { in.inside = {2, 5}; }),
              SelectionStatus::kSizeMismatch);
    Fixture f = base;
    f.se[2] = -0.125;
    EXPECT_EQ(status(f, [](PostsmoothingInput&) {}), SelectionStatus::kInvalidCount);
    f = base;
    f.smoothed[0][3] = nan;
    EXPECT_EQ(status(f, [](PostsmoothingInput&) {}), SelectionStatus::kNotFinite);
    f = base;
    f.s[0] = nan;
    EXPECT_EQ(status(f, [](PostsmoothingInput&) {}), SelectionStatus::kNotFinite);
    // Outside the limits the equivalents are not examined.
    f = base;
    // Scores 0 and 4 lie outside the range 1..3, so a NaN in either the equivalents or the
    // standard errors there does not matter.
    f.e[0] = nan;
    f.se[4] = nan;
    EXPECT_EQ(status(f, [](PostsmoothingInput&) {}), SelectionStatus::kOk);
}

TEST(FindScoresInsideLimits, HandWorkedRanges) {
    // Percentile ranks 0.05, 0.2, 0.5, 0.8, 0.95; limits as the run passes
    // them (the option plus 1e-09).
    const Vec prop = {0.1, 0.2, 0.4, 0.2, 0.1};
    const struct {
        double slim;
        // A score is inside when its rank is between slim and 1 - slim. The added 1e-09 excludes
        // ranks equal to the limit: at 0.2 both 0.2 and 0.8 drop out, leaving score 2. At 0.5 the
        // first rank high enough is at score 3 and the last one low enough at score 1, so the
        // range is empty.
        long first, last;
    } cases[] = {{0.0, 0, 4}, {0.06 + 1e-9, 1, 3}, {0.2 + 1e-9, 2, 2}, {0.5 + 1e-9, 3, 1}};
    for (const auto& c : cases) {
        ScoreRange r;
        ASSERT_EQ(FindScoresInsideLimits(prop, 100.0, c.slim, r), SelectionStatus::kOk);
        EXPECT_EQ(r.first, c.first) << c.slim;
        EXPECT_EQ(r.last, c.last) << c.slim;
    }
    ScoreRange r;
    EXPECT_EQ(FindScoresInsideLimits({}, 100.0, 0.1, r), SelectionStatus::kEmpty);
    EXPECT_EQ(FindScoresInsideLimits(prop, 0.0, 0.1, r), SelectionStatus::kInvalidSampleSize);
    // The proportions sum to zero, but the negative entry is what the status reports.
    EXPECT_EQ(FindScoresInsideLimits(Vec{0.5, -0.5}, 10.0, 0.1, r), SelectionStatus::kInvalidCount);
    EXPECT_EQ(FindScoresInsideLimits(prop, 100.0, std::nan(""), r), SelectionStatus::kNotFinite);
    EXPECT_TRUE(r.empty());
}

TEST(FindScoresInsideLimits, AgreesWithTheSplineRange) {
    // The range the postsmoothing fits its Form X spline over, from the same
    // frequencies: a skewed form with empty bottom score points.
    const Vec counts = testing::Counts41();
    const double total = 4002.0;
    Vec prop(counts);
    for (double& v : prop) v /= total;
    const int top = static_cast<int>(prop.size()) - 1;
    for (double limit : {0.0, 0.001, 0.005, 0.01, 0.05, 0.25}) {
        const double slim = limit + 1e-9;
        Vec f(prop.size()), rf(prop.size()), rcf(prop.size()), pr(prop.size());
        // Turns the proportions back into counts, since freq takes frequencies while
        // FindScoresInsideLimits takes proportions and the total.
        for (std::size_t i = 0; i < prop.size(); ++i) f[i] = total * prop[i];
        double tn = 0.0;
        freq(f, rf, rcf, pr, &tn, 0, top);
        Vec xprime(prop.size()), se(prop.size());
        // -1 is no valid score index, so a range that equiv failed to set could not match by
        // accident.
        int low = -1, high = -1;
        // The same form stands on both sides, with tn and top passed twice. Only low and high are
        // examined afterwards; xprime and se just receive output.
        equiv(pr, testing::Scores(prop.size()), rf, rcf, tn, tn, 0, 0, top, top, xprime, se, slim,
              &low, &high);
        ScoreRange r;
        ASSERT_EQ(FindScoresInsideLimits(prop, total, slim, r), SelectionStatus::kOk);
        EXPECT_EQ(r.first, low) << limit;
        // equiv gives high as a distance down from the top score, not as an index: with top = 40,
        // a high of 3 means the last score inside is 37.
        EXPECT_EQ(r.last, top - high) << limit;
    }
}

}  // namespace
}  // namespace moldanix
