// Identity, mean and circle-arc equating.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "equating/SmallSample.h"
#include "support/ExampleData.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;
using M = SmallSampleMethod;

SmallSampleResults Equate(const Vec& x, const Vec& y) {
    SmallSampleResults out;
    EXPECT_EQ(SmallSampleEquate(x, y, out), SmallSampleStatus::kOk);
    return out;
}

// Frequencies over 0..n-1 that are zero but at the two ends.
Vec Ends(std::size_t n, double low, double high) {
    Vec f(n, 0.0);
    f.front() = low;
    f.back() = high;
    return f;
}

double Line(const SmallSampleResults& r, double x) {
    return static_cast<double>(r.max_y) * x / static_cast<double>(r.max_x);
}

TEST(SmallSample, BundledExampleGivesTheWorkedValues) {
    const auto freq = testing::ReadExampleFrequencies();
    ASSERT_EQ(freq.x.size(), 41u);
    const SmallSampleResults r = Equate(freq.x, freq.y);
    EXPECT_EQ(r.max_x, 40);
    EXPECT_EQ(r.max_y, 40);
    EXPECT_NEAR(r.mean_x, 18.50302, 5e-6);
    EXPECT_NEAR(r.mean_y, 22.09325, 5e-6);

    const std::vector<int> scores = {0, 5, 10, 20, 30, 35, 40};
    const Vec mean = {3.590230, 8.590230, 13.590230, 23.590230, 33.590230, 38.590230, 43.590230};
    const Vec simplified = {0.000000,  6.608346,  12.729056, 23.609819,
                            32.729056, 36.608346, 40.000000};
    const Vec symmetric = {0.000000,  6.815374,  12.942264, 23.562759,
                           32.464603, 36.386857, 40.000000};
    for (std::size_t k = 0; k < scores.size(); ++k) {
        const auto i = static_cast<std::size_t>(scores[k]);
        SCOPED_TRACE("x = " + std::to_string(scores[k]));
        EXPECT_EQ(r.identity[i], static_cast<double>(i));
        EXPECT_NEAR(r.mean[i], mean[k], 1e-6);
        EXPECT_NEAR(r.circle_arc_equivalents[i], simplified[k], 1e-6);
        EXPECT_NEAR(r.circle_arc_symmetric_equivalents[i], symmetric[k], 1e-6);
    }
    EXPECT_FALSE(r.circle_arc.is_line);
    EXPECT_FALSE(r.circle_arc_symmetric.is_line);
    EXPECT_TRUE(r.circle_arc.through_end_points);
    EXPECT_TRUE(r.circle_arc_symmetric.through_end_points);
}

// Small forms of different lengths; the expected values come from the
// centre as the meet of two perpendicular bisectors, in 40-digit arithmetic.
struct LengthCase {
    const char* name;
    Vec x, y;
    double centre_simplified_y, radius_simplified;
    double centre_x, centre_y, radius;
    Vec simplified, symmetric;
};

TEST(SmallSample, FormsOfDifferentLengths) {
    const Vec shorter = {1, 2, 4, 6, 8, 7, 5, 3, 2, 1, 1};
    const Vec longer = {0, 1, 2, 3, 6, 8, 8, 6, 3, 2, 1, 1};
    const std::vector<LengthCase> cases = {
        {"X one point shorter", shorter, longer, -18.535998029008287, 19.198521373569349,
         51.072759348763048, -36.38432668069368, 62.707622945732055,
         {0.0, 1.34120152075, 2.62668171124, 3.85806447564, 5.0364619835, 6.16252334456,
          7.2364619835, 8.25806447564, 9.22668171124, 10.1412015207, 11.0},
         {0.0, 1.36437855147, 2.65552815257, 3.88049399567, 5.04514716098, 6.15444177227,
          7.21260371805, 8.22327198691, 9.18960641255, 10.1143711106, 11.0}},
        {"X one point longer", longer, shorter, 25.023530419292957, 25.620832824974288,
         -36.38432668069368, 51.072759348763048, 62.707622945732055,
         {0.0, 0.710070413671, 1.4610685371, 2.25223309557, 3.0830085016, 3.95303144657,
          4.86212235566, 5.81028122887, 6.79768764103, 7.82470490074, 8.89188859549, 10.0},
         {0.0, 0.727371336202, 1.4855690596, 2.27603007914, 3.1003492149, 3.96030366357,
          4.85788266032, 5.79532375478, 6.77515760098, 7.8002638436, 8.87394166529, 10.0}},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallSampleResults r = Equate(c.x, c.y);
        ASSERT_EQ(r.circle_arc_equivalents.size(), c.x.size());
        EXPECT_EQ(r.max_y, static_cast<int>(c.y.size()) - 1);
        EXPECT_DOUBLE_EQ(r.circle_arc.centre_x, 0.5 * static_cast<double>(r.max_x));
        EXPECT_NEAR(r.circle_arc.centre_y, c.centre_simplified_y, 1e-11);
        EXPECT_NEAR(r.circle_arc.radius, c.radius_simplified, 1e-11);
        EXPECT_NEAR(r.circle_arc_symmetric.centre_x, c.centre_x, 1e-11);
        EXPECT_NEAR(r.circle_arc_symmetric.centre_y, c.centre_y, 1e-11);
        EXPECT_NEAR(r.circle_arc_symmetric.radius, c.radius, 1e-11);
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_NEAR(r.circle_arc_equivalents[i], c.simplified[i], 1e-10) << "score " << i;
            EXPECT_NEAR(r.circle_arc_symmetric_equivalents[i], c.symmetric[i], 1e-10)
                << "score " << i;
            EXPECT_DOUBLE_EQ(r.mean[i], static_cast<double>(i) - r.mean_x + r.mean_y);
        }
        // The upper end point is exactly (KX, KY).
        EXPECT_EQ(r.circle_arc_equivalents.back(), static_cast<double>(r.max_y));
    }
}

// Every arc passes through its three points, its centre is as far from each
// of them as the radius says, and the equivalents at the scores are the
// arc's points there. Counts and proportions give the same equating.
TEST(SmallSample, ArcsPassThroughTheirThreePoints) {
    const auto example = testing::ReadExampleFrequencies();
    struct Case {
        const char* name;
        Vec x, y;
    };
    const std::vector<Case> cases = {
        {"bundled example", example.x, example.y},
        {"bundled example reversed", example.y, example.x},
        {"X above Y", {0, 1, 1, 2, 5, 3, 1}, {1, 2, 3, 3, 2, 1, 1, 0, 0}},
        {"two-point forms", {1, 1}, {1, 2}},
        {"few examinees", {0, 0, 1, 0, 2, 0, 1, 0, 0, 0}, {0, 1, 0, 1, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallSampleResults r = Equate(c.x, c.y);
        const double kx = r.max_x;
        const double ky = r.max_y;
        const double tol = 1e-12 * std::max(kx, ky);
        struct Arc {
            M method;
            const CircleArc& arc;
            double mid_y;  // the middle point in the arc's own plane
            double end_y;
        };
        const std::vector<Arc> arcs = {
            {M::kCircleArc, r.circle_arc, r.mean_y - ky * r.mean_x / kx, 0.0},
            {M::kCircleArcSymmetric, r.circle_arc_symmetric, r.mean_y, ky},
        };
        for (const Arc& a : arcs) {
            SCOPED_TRACE(a.method == M::kCircleArc ? "simplified" : "symmetric");
            EXPECT_TRUE(a.arc.through_end_points);
            EXPECT_NEAR(SmallSampleEquivalent(r, a.method, 0.0), 0.0, tol);
            EXPECT_NEAR(SmallSampleEquivalent(r, a.method, r.mean_x), r.mean_y, tol);
            EXPECT_NEAR(SmallSampleEquivalent(r, a.method, kx), ky, tol);
            ASSERT_FALSE(a.arc.is_line);
            const double cx = a.arc.centre_x;
            const double cy = a.arc.centre_y;
            EXPECT_NEAR(std::hypot(cx, cy), a.arc.radius, tol);
            EXPECT_NEAR(std::hypot(r.mean_x - cx, a.mid_y - cy), a.arc.radius, tol);
            EXPECT_NEAR(std::hypot(kx - cx, a.end_y - cy), a.arc.radius, tol);
            const Vec& eq = a.method == M::kCircleArc ? r.circle_arc_equivalents
                                                      : r.circle_arc_symmetric_equivalents;
            for (std::size_t i = 0; i < eq.size(); ++i) {
                const double xi = static_cast<double>(i);
                const double own = a.method == M::kCircleArc ? eq[i] - Line(r, xi) : eq[i];
                EXPECT_NEAR(std::hypot(xi - cx, own - cy), a.arc.radius, tol) << "score " << i;
                EXPECT_EQ(SmallSampleEquivalent(r, a.method, xi), eq[i]);
            }
        }

        Vec px = c.x;
        Vec py = c.y;
        double nx = 0.0;
        double ny = 0.0;
        for (double f : px) nx += f;
        for (double f : py) ny += f;
        for (double& f : px) f /= nx;
        for (double& f : py) f /= ny;
        const SmallSampleResults p = Equate(px, py);
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_NEAR(p.mean[i], r.mean[i], tol);
            EXPECT_NEAR(p.circle_arc_equivalents[i], r.circle_arc_equivalents[i], tol);
            EXPECT_NEAR(p.circle_arc_symmetric_equivalents[i],
                        r.circle_arc_symmetric_equivalents[i], tol);
        }
    }
}

// The symmetric arc treats the forms alike: the arc of Y onto X is the
// inverse of the arc of X onto Y.
TEST(SmallSample, SymmetricArcIsTheInverseOfTheReverseArc) {
    const auto example = testing::ReadExampleFrequencies();
    struct Case {
        const char* name;
        Vec x, y;
    };
    const std::vector<Case> cases = {
        {"bundled example", example.x, example.y},
        {"forms of different lengths", {1, 2, 4, 6, 8, 7, 5, 3, 2, 1, 1},
         {0, 1, 2, 3, 6, 8, 8, 6, 3, 2, 1, 1}},
        {"X above Y", {0, 1, 1, 2, 5, 3, 1}, {1, 2, 3, 3, 2, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallSampleResults xy = Equate(c.x, c.y);
        const SmallSampleResults yx = Equate(c.y, c.x);
        EXPECT_NEAR(yx.circle_arc_symmetric.centre_x, xy.circle_arc_symmetric.centre_y, 1e-9);
        EXPECT_NEAR(yx.circle_arc_symmetric.centre_y, xy.circle_arc_symmetric.centre_x, 1e-9);
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            const double back = SmallSampleEquivalent(yx, M::kCircleArcSymmetric,
                                                      xy.circle_arc_symmetric_equivalents[i]);
            EXPECT_NEAR(back, static_cast<double>(i), 1e-10) << "score " << i;
        }
        // The simplified arc is not symmetric in this sense (its plane
        // depends on which form is x); it still maps the end points back.
        EXPECT_NEAR(SmallSampleEquivalent(yx, M::kCircleArc, xy.circle_arc_equivalents.back()),
                    static_cast<double>(xy.max_x), 1e-10);
    }
}

// The middle point on the end points' line, exactly or within rounding:
// both arcs are that line, with no circle.
TEST(SmallSample, MiddlePointOnTheLineGivesTheLine) {
    const double tiny = 1.0 + std::ldexp(1.0, -50);
    struct Case {
        const char* name;
        Vec x, y;
        bool exact;
    };
    const std::vector<Case> cases = {
        {"same distribution", {1, 3, 5, 3, 1}, {1, 3, 5, 3, 1}, true},
        {"Y twice as long", {1, 2, 1}, {1, 0, 2, 0, 1}, true},
        {"skewed, Y twice as long", {4, 1, 1}, {4, 0, 1, 0, 1}, true},
        {"means differ by rounding", {1, 1, 1, 1, 1}, {1, 1, 1, 1, tiny}, false},
        {"both at the lower end", {5, 0, 0}, {7, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallSampleResults r = Equate(c.x, c.y);
        const double offset = r.mean_y - r.max_y * r.mean_x / r.max_x;
        if (c.exact) {
            EXPECT_EQ(offset, 0.0);
        } else {
            EXPECT_NE(offset, 0.0);
            EXPECT_LT(std::fabs(offset), 1e-14);
        }
        for (const CircleArc* arc : {&r.circle_arc, &r.circle_arc_symmetric}) {
            EXPECT_TRUE(arc->is_line);
            EXPECT_TRUE(std::isnan(arc->centre_x));
            EXPECT_TRUE(std::isnan(arc->centre_y));
            EXPECT_TRUE(std::isnan(arc->radius));
        }
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            const double line = Line(r, static_cast<double>(i));
            EXPECT_EQ(r.circle_arc_equivalents[i], line) << "score " << i;
            EXPECT_EQ(r.circle_arc_symmetric_equivalents[i], line) << "score " << i;
            EXPECT_TRUE(std::isfinite(r.mean[i]));
        }
    }
}

// Just off the line the circle's centre is some 1e10 away; the arc must
// still be evaluated without cancellation. To first order in the offset d
// both arcs are the parabola l + d x (KX - x) / (mu_X (KX - mu_X)) (the
// next term is below 1e-19 here), which a centre-and-radius evaluation
// misses by about 1e-6.
TEST(SmallSample, NearlyStraightArcIsItsParabola) {
    const double bump = 1.0 + std::ldexp(1.0, -30);
    const std::vector<std::pair<Vec, Vec>> cases = {
        {{1, 1, 1, 1, 1}, {1, 1, 1, 1, bump}},
        {{1, 1, 1, 1, 1}, {1, 0, 1, 0, 1, 0, 1, 0, bump}},
    };
    for (const auto& [x, y] : cases) {
        const SmallSampleResults r = Equate(x, y);
        const double kx = r.max_x;
        const double d = r.mean_y - r.max_y * r.mean_x / kx;
        ASSERT_GT(d, 1e-10);
        ASSERT_LT(d, 1e-9);
        EXPECT_FALSE(r.circle_arc.is_line);
        EXPECT_FALSE(r.circle_arc_symmetric.is_line);
        EXPECT_GT(r.circle_arc_symmetric.radius, 1e9);
        const double m = r.mean_x * (kx - r.mean_x);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double xi = static_cast<double>(i);
            const double parabola = d * xi * (kx - xi) / m;
            EXPECT_NEAR(r.circle_arc_equivalents[i] - Line(r, xi), parabola, 1e-14)
                << "score " << i;
            EXPECT_NEAR(r.circle_arc_symmetric_equivalents[i] - Line(r, xi), parabola, 1e-14)
                << "score " << i;
        }
    }
}

// A mean near an end of its scale: the arc through the three points turns
// back beyond the lower end point. The equivalents follow the middle
// point's half of the circle, which meets x = 0 at twice the centre's
// height (exact fractions from the centre formulas).
TEST(SmallSample, ArcTurningBackFollowsTheMiddlePointsHalf) {
    struct Case {
        const char* name;
        Vec x, y;
        bool simplified_through, symmetric_through;
        double simplified_at_0, symmetric_at_0;
    };
    const Vec low = Ends(41, 39, 1);  // mean 1 of 40
    const std::vector<Case> cases = {
        // mu_Y = 20: d = 19, simplified centre height 161/19; symmetric
        // centre (1199/38, 321/38).
        {"Y mean 20", low, Ends(41, 1, 1), false, false, 322.0 / 19.0, 321.0 / 19.0},
        // mu_Y = 11: d = 10, centre height 3.05; symmetric centre (37.9, 2.1).
        {"Y mean 11", low, Ends(41, 29, 11), false, false, 6.1, 4.2},
        // mu_Y = 2: d = 1, below the turning point: both are true arcs.
        {"Y mean 2", low, Ends(41, 38, 2), true, true, 0.0, 0.0},
        // Four and three examinees on one-item forms: mu 1/4 and 2/3; the
        // symmetric centre is (119/120, 1/120), the simplified arc holds.
        {"one-item forms", {3, 1}, {1, 2}, true, false, 0.0, 1.0 / 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallSampleResults r = Equate(c.x, c.y);
        const double ky = r.max_y;
        EXPECT_EQ(r.circle_arc.through_end_points, c.simplified_through);
        EXPECT_EQ(r.circle_arc_symmetric.through_end_points, c.symmetric_through);
        EXPECT_NEAR(r.circle_arc_equivalents.front(), c.simplified_at_0, 1e-12);
        EXPECT_NEAR(r.circle_arc_symmetric_equivalents.front(), c.symmetric_at_0, 1e-12);
        if (!c.simplified_through) {
            EXPECT_NEAR(r.circle_arc_equivalents.front(), 2.0 * r.circle_arc.centre_y, 1e-12);
        }
        if (!c.symmetric_through) {
            EXPECT_NEAR(r.circle_arc_symmetric_equivalents.front(),
                        2.0 * r.circle_arc_symmetric.centre_y, 1e-12);
        }
        // Still through the middle point; through (KX, KY) as far as that
        // lies on the middle point's half (the simplified arc is symmetric
        // about KX/2, so it misses both end points or neither).
        EXPECT_NEAR(SmallSampleEquivalent(r, M::kCircleArc, r.mean_x), r.mean_y, 1e-12);
        EXPECT_NEAR(SmallSampleEquivalent(r, M::kCircleArcSymmetric, r.mean_x), r.mean_y, 1e-12);
        EXPECT_NEAR(r.circle_arc_symmetric_equivalents.back(), ky, 1e-12);
        EXPECT_NEAR(r.circle_arc_equivalents.back(), ky + c.simplified_at_0, 1e-12);
        // Every equivalent is a point of the circle on the middle point's
        // half, a continuous curve.
        const CircleArc& s = r.circle_arc_symmetric;
        const double side = r.mean_y - s.centre_y;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            const double xi = static_cast<double>(i);
            const double e = r.circle_arc_symmetric_equivalents[i];
            EXPECT_NEAR(std::hypot(xi - s.centre_x, e - s.centre_y), s.radius, 1e-11);
            EXPECT_GE((e - s.centre_y) * side, 0.0) << "score " << i;
        }
    }
}

// Outside 0..KX the arc goes on along its half of the circle and is NaN
// beyond the circle's reach; the lines go on.
TEST(SmallSample, BeyondTheScoreRange) {
    const SmallSampleResults r = Equate({1, 2, 4, 2}, {1, 1, 4, 3, 1});
    const CircleArc& s = r.circle_arc_symmetric;
    ASSERT_FALSE(s.is_line);
    EXPECT_TRUE(std::isnan(SmallSampleEquivalent(r, M::kCircleArcSymmetric,
                                                 s.centre_x + s.radius + 1.0)));
    EXPECT_TRUE(std::isnan(SmallSampleEquivalent(r, M::kCircleArcSymmetric,
                                                 s.centre_x - s.radius - 1.0)));
    EXPECT_EQ(SmallSampleEquivalent(r, M::kIdentity, -2.5), -2.5);
    EXPECT_DOUBLE_EQ(SmallSampleEquivalent(r, M::kMean, 7.0), 7.0 - r.mean_x + r.mean_y);
}

TEST(SmallSample, RefusedInputsLeaveTheResultsAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        Vec x, y;
        SmallSampleStatus status;
    };
    const Vec ok = {1, 2, 1};
    const std::vector<Case> cases = {
        {"empty X", {}, ok, SmallSampleStatus::kTooFewScorePoints},
        {"one-point Y", ok, {5}, SmallSampleStatus::kTooFewScorePoints},
        {"negative", {1, -1, 1}, ok, SmallSampleStatus::kBadFrequency},
        {"NaN", ok, {1, nan, 1}, SmallSampleStatus::kBadFrequency},
        {"infinite", ok, {1, inf, 1}, SmallSampleStatus::kBadFrequency},
        {"total overflows", {huge, huge}, ok, SmallSampleStatus::kBadFrequency},
        {"no X examinees", {0, 0, 0}, ok, SmallSampleStatus::kNoExaminees},
        {"no Y examinees", ok, {0, 0}, SmallSampleStatus::kNoExaminees},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallSampleResults out;
        out.max_x = -7;
        out.mean = {42.0};
        EXPECT_EQ(SmallSampleEquate(c.x, c.y, out), c.status);
        EXPECT_EQ(out.max_x, -7);
        EXPECT_EQ(out.mean, Vec{42.0});
    }
}

TEST(SmallSampleStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed({SmallSampleStatus::kOk, SmallSampleStatus::kTooFewScorePoints,
                                        SmallSampleStatus::kBadFrequency, SmallSampleStatus::kNoExaminees});
}

}  // namespace
}  // namespace moldanix
