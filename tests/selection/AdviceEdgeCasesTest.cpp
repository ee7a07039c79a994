// The advice on S where standard errors are small, as in a large sample
// (0.1 and below), and where a smoothed column equals the unsmoothed one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "selection/Advice.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;

struct Column {
    double s;
    Vec shift;  // e_S(x) - e(x) at each of the five scores
};

struct Expected {
    double max_ratio;
    long at;
    long in_band;
    bool all;
};

// Five Form X scores, 1..3 inside the limits, with the standard errors of a
// large sample; the unsmoothed equivalents are 0, 1, 2, 3, 4.
PostsmoothingAdvice Advise(const Vec& se, const std::vector<Column>& columns) {
    const Vec e = {0, 1, 2, 3, 4};
    Vec s;
    std::vector<Vec> smoothed, rounded;
    std::vector<std::array<double, 4>> moments;
    for (const Column& c : columns) {
        s.push_back(c.s);
        Vec es(5);
        for (std::size_t i = 0; i < 5; ++i) es[i] = e[i] + c.shift[i];
        smoothed.push_back(es);
        rounded.push_back({1, 2, 3, 4, 5});
        moments.push_back({0, 0, 0, 0});
    }
    const Vec rounded_unsmoothed = {1, 2, 3, 4, 5};
    PostsmoothingInput in;
    in.score_points = 5;
    in.unsmoothed = e;
    in.se = se;
    in.s_values = s;
    in.smoothed = smoothed;
    in.inside = ScoreRange{1, 3};
    in.smoothed_moments = moments;
    in.rounded_unsmoothed = rounded_unsmoothed;
    in.rounded_smoothed = rounded;
    PostsmoothingAdvice a;
    EXPECT_EQ(AdvisePostsmoothing(in, a), SelectionStatus::kOk);
    return a;
}

// Ratios |e_S - e| / SE worked by hand. The differences are exact halves,
// quarters... of the standard errors (0.05 is exactly half of the double
// 0.1), so each ratio is an exact double. Scores 0 and 4 lie outside the
// limits and count for nothing, however far off.
TEST(AdviceEdgeCases, RatiosWithStandardErrorsOfOneTenthAndBelow) {
    const Vec se = {0.1, 0.1, 0.05, 0.0625, 0.1};
    struct Case {
        Column column;
        Expected expected;
    };
    const Case cases[] = {
        // 0.05/0.1, 0.025/0.05, 0.03125/0.0625: 0.5 everywhere, first at 1.
        {{0.1, {3, 0.05, 0.025, -0.03125, 3}}, {0.5, 1, 3, true}},
        // 0.01/0.1 = 0.1, 0.1/0.05 = 2, 0.0625/0.0625 = 1 (on the edge: in).
        {{0.5, {0, 0.01, 0.1, 0.0625, 0}}, {2.0, 2, 2, false}},
        // 0.2/0.1 = 2 at score 1, nothing elsewhere.
        {{0.3, {0, -0.2, 0, 0, 0}}, {2.0, 1, 2, false}},
        // 2^-13 / 2^-4 = 2^-9 at score 3 alone.
        {{0.05, {0, 0, 0, 0.0001220703125, 0}}, {0.001953125, 3, 3, true}},
    };
    std::vector<Column> columns;
    for (const Case& c : cases) columns.push_back(c.column);
    const PostsmoothingAdvice a = Advise(se, columns);
    ASSERT_EQ(a.checks.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Expected& x = cases[k].expected;
        const SmoothingCheck& c = a.checks[k];
        SCOPED_TRACE(c.s);
        EXPECT_DOUBLE_EQ(c.max_ratio, x.max_ratio);
        EXPECT_EQ(c.max_ratio_score, x.at);
        EXPECT_EQ(c.scores_inside, 3);
        EXPECT_EQ(c.inside_band, x.in_band);
        EXPECT_DOUBLE_EQ(c.share_inside, static_cast<double>(x.in_band) / 3.0);
        EXPECT_EQ(c.all_inside, x.all);
    }
    // S = 0.1 and 0.05 stay inside the band: the larger is recommended.
    EXPECT_FALSE(a.none_inside);
    EXPECT_EQ(a.recommended, 0u);
}

TEST(AdviceEdgeCases, TinyStandardErrorsOfAVeryLargeSample) {
    // SE 0.001 at every score inside: a difference of 0.002 is 2 SEs, one of
    // 0.0005 half of one; none is inside everywhere, so the smallest largest
    // ratio wins.
    const Vec se(5, 0.001);
    const PostsmoothingAdvice a =
        Advise(se, {{0.25, {0, 0.002, 0.0005, 0, 0}}, {0.75, {0, 0, 0.0015, -0.0015, 0}}});
    ASSERT_EQ(a.checks.size(), 2u);
    EXPECT_NEAR(a.checks[0].max_ratio, 2.0, 1e-9);
    EXPECT_EQ(a.checks[0].max_ratio_score, 1);
    EXPECT_NEAR(a.checks[1].max_ratio, 1.5, 1e-9);
    EXPECT_EQ(a.checks[1].max_ratio_score, 2);
    EXPECT_EQ(a.checks[1].inside_band, 1);
    EXPECT_TRUE(a.none_inside);
    EXPECT_EQ(a.recommended, 1u);
}

// A smoothed column equal to the unsmoothed one has every ratio exactly 0:
// its largest ratio is 0, found first at the first score inside.
TEST(AdviceEdgeCases, AColumnEqualToTheUnsmoothedOneHasRatioZeroAtTheFirstScoreInside) {
    const Vec se = {0.1, 0.1, 0.05, 0.0625, 0.1};
    const PostsmoothingAdvice a = Advise(se, {{0.1, {0, 0.05, 0, 0, 0}}, {0.2, {1, 0, 0, 0, 1}}});
    const SmoothingCheck& c = a.checks[1];
    EXPECT_EQ(c.max_ratio, 0.0);
    EXPECT_EQ(c.max_ratio_score, 1);
    EXPECT_EQ(c.inside_band, 3);
    EXPECT_TRUE(c.all_inside);
    EXPECT_EQ(a.recommended, 1u);
}

}  // namespace
}  // namespace moldanix
