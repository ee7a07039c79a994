#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "postsmoothing/EquateSpline2.h"
#include "postsmoothing/eqsmooth.h"
#include "postsmoothing/Fixtures.h"
#include "support/Precondition.h"

namespace moldanix {
namespace {

using testing_fixtures::Vec;

// Values built by adding a slope once per score, or by a different but exact
// formula for the same line: rounding of a few ulps per step.
constexpr double kLine = 1e-12;
// Equivalents passed through the 1e-09 frequency floor and a spline fit of
// nearly collinear points: rounding amplified by the fit, still far below
// the 4 decimals the report prints.
constexpr double kIdentity = 1e-8;
// The Newton inverse stops once a step is below 1e-05; the quadratic
// convergence leaves it much closer than that to the root.
constexpr double kInverse = 1e-7;

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// EquateSpline2 for one smoothing parameter on frequency distributions.
struct Outcome {
    Vec eqv, se;
    SplineStatus code = SplineStatus::kInvalidArguments;
};
Outcome equate(const Vec& fX, const Vec& fY, double s, double slim, double nX = -1.0,
           double nY = -1.0) {
    Outcome r;
    r.eqv.assign(fX.size(), -99.0);
    r.se.assign(fX.size(), -99.0);
    std::span<double> eqv[1] = {std::span<double>(r.eqv)};
    const double sv[1] = {s};
    const Vec pX = testing_fixtures::proportions(fX);
    const Vec pY = testing_fixtures::proportions(fY);
    r.code = EquateSpline2(0, static_cast<int>(fX.size()) - 1, 0, static_cast<int>(fY.size()) - 1,
                           nX < 0 ? testing_fixtures::total(fX) : nX,
                           nY < 0 ? testing_fixtures::total(fY) : nY, pX, pY, eqv, sv, 1, slim,
                           r.se);
    return r;
}

// The piecewise-linear function through the points (px, py), extended by its
// end segments.
double polyline(const Vec& px, const Vec& py, double at) {
    std::size_t k = 1;
    while (k + 1 < px.size() && at > px[k]) ++k;
    return py[k - 1] + (at - px[k - 1]) * (py[k] - py[k - 1]) / (px[k] - px[k - 1]);
}

// ---- One direction: the spline inside the limits, straight lines outside.

struct DirectionCase {
    int jlow;
    int jhigh;
    double s;
};

class SplineWithEndsCases : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(SplineWithEndsCases, JoinsTheFitToTheCornerPointsByLines) {
    const auto [jlow, jhigh, s] = GetParam();
    constexpr int n2 = 11;
    constexpr double top = 14.0;  // the other form's top score
    Vec x(n2 + 1), prime(n2 + 1), se(n2 + 1);
    for (int i = 0; i <= n2; ++i) {
        x[idx(i)] = i;
        prime[idx(i)] = top / n2 * i + 0.2 * std::sin(1.3 * i);
        se[idx(i)] = 0.08 + 0.01 * (i % 4);
    }
    Vec a(n2 + 1), b(n2 + 1), c(n2 + 1), d(n2 + 1);
    splineWithEnds(n2, top, x, prime, se, s, jlow, jhigh, a, b, c, d);

    const int jend = n2 - jhigh;
    // The knots: the spline's values over jlow..jend fitted on their own, the
    // single unsmoothed value, or none.
    Vec knotX{-0.5}, knotY{-0.5};
    Vec inside(n2 + 1, 0.0);
    if (jend - jlow >= 1) {
        Vec ia(n2 + 1), ib(n2 + 1), ic(n2 + 1), id(n2 + 1);
        spline(jlow, jend, x, prime, se, s, ia, ib, ic, id);
        for (int i = jlow; i <= jend; ++i) inside[idx(i)] = ia[idx(i)];
        knotX.insert(knotX.end(), {double(jlow), double(jend)});
        knotY.insert(knotY.end(), {ia[idx(jlow)], ia[idx(jend)]});
    } else if (jend == jlow) {
        inside[idx(jlow)] = prime[idx(jlow)];
        knotX.push_back(jlow);
        knotY.push_back(prime[idx(jlow)]);
    }
    knotX.push_back(n2 + 0.5);
    knotY.push_back(top + 0.5);

    for (int i = 0; i <= n2; ++i) {
        if (i >= jlow && i <= jend) {
            EXPECT_EQ(a[idx(i)], inside[idx(i)]) << i;
        } else if (i < jlow) {
            // On the line through (-0.5, -0.5) and the first knot.
            EXPECT_NEAR(a[idx(i)], polyline({knotX[0], knotX[1]}, {knotY[0], knotY[1]}, i),
                        kLine)
                << i;
        } else {
            // On the line through the last knot and (n2 + 0.5, top + 0.5).
            const std::size_t m = knotX.size();
            EXPECT_NEAR(a[idx(i)],
                        polyline({knotX[m - 2], knotX[m - 1]}, {knotY[m - 2], knotY[m - 1]}, i),
                        kLine)
                << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SplineWithEndsCases,
    ::testing::Values(DirectionCase{3, 2, 0.2},   // lines at both ends
                      DirectionCase{0, 0, 0.0},   // all scores inside, interpolated
                      DirectionCase{0, 4, 0.5}, DirectionCase{5, 0, 1.0},
                      DirectionCase{10, 0, 0.3},  // two scores inside
                      DirectionCase{6, 5, 0.3},   // one score inside
                      DirectionCase{7, 6, 0.3},   // none: jend below jlow
                      DirectionCase{6, 6, 0.3},   // none: jend just below jlow
                      DirectionCase{12, 12, 0.3}  // none at all
                      ));

TEST(SplineWithEnds, AllScoresInsideAtZeroBoundInterpolateTheUnsmoothedValues) {
    constexpr int n2 = 6;
    const Vec x{0, 1, 2, 3, 4, 5, 6}, prime{0.1, 0.7, 2.2, 3.1, 3.9, 5.4, 6.2};
    const Vec se{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    Vec a(7), b(7), c(7), d(7);
    splineWithEnds(n2, 6.0, x, prime, se, 0.0, 0, 0, a, b, c, d);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(a[i], prime[i]) << i;
}

// ---- The whole postsmoothing.

struct IdentityCase {
    double s;
    double slim;
    double nX;
    double nY;
};

class IdenticalForms : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdenticalForms, EquateEveryScoreToItself) {
    const auto [s, slim, nX, nY] = GetParam();
    // All frequencies positive: the Lord error below has no replacements.
    const Vec f = testing_fixtures::betaBinomialCounts(40, 6.0, 4.0, 4000.0, 1.0);
    const Outcome r = equate(f, f, s, slim, nX, nY);
    ASSERT_EQ(r.code, SplineStatus::kOk);
    const double N = testing_fixtures::total(f);
    const double sizeX = nX < 0 ? N : nX;
    const double sizeY = nY < 0 ? N : nY;
    double below = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_NEAR(r.eqv[i], static_cast<double>(i), kIdentity) << i;
        // Each score is its own equivalent: P = L + g/2, so Lord's variance is
        // [P(1-P)(1/N_X + 1/N_Y) - g/(4 N_Y)]/g^2.
        const double g = f[i] / N;
        const double P = below + 0.5 * g;
        const double var =
            (P * (1.0 - P) * (1.0 / sizeX + 1.0 / sizeY) - g / (4.0 * sizeY)) / (g * g);
        EXPECT_NEAR(r.se[i], std::sqrt(var), 1e-6 * std::sqrt(var)) << i;
        below += g;
    }
}

INSTANTIATE_TEST_SUITE_P(Parameters, IdenticalForms,
                         ::testing::Values(IdentityCase{0.0, 0.0, -1, -1},
                                           IdentityCase{0.01, 0.0, -1, -1},
                                           IdentityCase{0.3, 0.01, -1, -1},
                                           IdentityCase{1.0, 0.05, -1, -1},
                                           IdentityCase{5.0, -0.5, -1, -1},
                                           IdentityCase{0.3, 0.5, -1, -1},
                                           IdentityCase{0.3, 0.6, -1, -1},
                                           IdentityCase{0.2, 0.02, 150.0, 90000.0}));

// The unsmoothed equivalents, standard errors and limit counts of both
// directions, as the driver computes them before smoothing.
struct Unsmoothed {
    Vec scores, xprime, seX, yprime, seY;
    int lowX = 0, highX = 0, lowY = 0, highY = 0;
};

Unsmoothed BothDirections(Vec fX, Vec fY, int n, double slim) {
    Unsmoothed u;
    const auto m = static_cast<std::size_t>(n) + 1;
    Vec rfX(m), rcfX(m), prX(m), rfY(m), rcfY(m), prY(m);
    u.scores.resize(m);
    for (int i = 0; i <= n; ++i) u.scores[idx(i)] = i;
    double tnx = 0.0, tny = 0.0;
    freq(fX, rfX, rcfX, prX, &tnx, 0, n);
    freq(fY, rfY, rcfY, prY, &tny, 0, n);
    u.xprime.resize(m);
    u.seX.resize(m);
    u.yprime.resize(m);
    u.seY.resize(m);
    equiv(prX, u.scores, rfY, rcfY, tnx, tny, 0, 0, n, n, u.xprime, u.seX, slim, &u.lowX, &u.highX);
    equiv(prY, u.scores, rfX, rcfX, tny, tnx, 0, 0, n, n, u.yprime, u.seY, slim, &u.lowY, &u.highY);
    return u;
}

TEST(EquateSpline2, InverseOfTheFormYFunctionIsFoundOnItsCubicPieces) {
    // Two realistic 40-item forms of 4000 and 3600 examinees.
    Vec fX = testing_fixtures::betaBinomialCounts(40, 4.0, 3.0, 4000.0);
    Vec fY = testing_fixtures::betaBinomialCounts(40, 6.0, 3.5, 3600.0);
    const Vec srcX = fX, srcY = fY;
    constexpr int n = 40;
    const Unsmoothed u = BothDirections(fX, fY, n, 0.01);
    const Vec& scores = u.scores;
    const Vec &xprime = u.xprime, &seX = u.seX, &yprime = u.yprime, &seY = u.seY;
    const int jlowX = u.lowX, jhighX = u.highX, jlowY = u.lowY, jhighY = u.highY;

    for (double s : {0.05, 0.3, 1.0}) {
        Vec eqv(n + 1);
        smooth(0, 0, n, n, scores, xprime, seX, scores, yprime, seY, eqv, s, jlowX, jhighX, jlowY,
               jhighY);

        Vec a(n + 1), b(n + 1), c(n + 1), d(n + 1);
        Vec ap(n + 1), bp(n + 1), cp(n + 1), dp(n + 1);
        splineWithEnds(n, n, scores, xprime, seX, s, jlowX, jhighX, a, b, c, d);
        splineWithEnds(n, n, scores, yprime, seY, s, jlowY, jhighY, ap, bp, cp, dp);
        const int jendY = n - jhighY;
        // The Form Y to Form X function at any real Form Y score: the cubic
        // pieces inside the limits, the joined values linearly outside.
        const auto g = [&](double t) {
            int k = static_cast<int>(std::floor(t));
            if (k < 0) k = 0;
            if (k > n - 1) k = n - 1;
            const double h = t - k;
            if (k >= jlowY && k + 1 <= jendY) {
                return ap[idx(k)] + bp[idx(k)] * h + cp[idx(k)] * h * h + dp[idx(k)] * h * h * h;
            }
            return ap[idx(k)] + h * (ap[idx(k) + 1] - ap[idx(k)]);
        };
        for (int i = 0; i <= n; ++i) {
            // The inverse at score i by bisection; the function increases here.
            double lo = -0.5, hi = n + 0.5;
            for (int step = 0; step < 200; ++step) {
                const double mid = 0.5 * (lo + hi);
                (g(mid) < i ? lo : hi) = mid;
            }
            const double want = 0.5 * (0.5 * (lo + hi) + a[idx(i)]);
            EXPECT_NEAR(eqv[idx(i)], want, kInverse) << "s " << s << " i " << i;
        }

        // The entry point computes the same from the proportions.
        const Outcome r = equate(srcX, srcY, s, 0.01);
        ASSERT_EQ(r.code, SplineStatus::kOk);
        for (int i = 0; i <= n; ++i) {
            EXPECT_NEAR(r.eqv[idx(i)], eqv[idx(i)], 1e-9) << i;
            EXPECT_NEAR(r.se[idx(i)], seX[idx(i)], 1e-9) << i;
        }
    }
}

TEST(Smooth, NegativeTopCountsMeanNoScoreAboveTheLimit) {
    // A count of top scores outside the limits below 0, however large, means
    // none lies outside: the result is that of a count of 0.
    Vec fX = testing_fixtures::betaBinomialCounts(20, 4.0, 3.0, 2000.0, 1.0);
    Vec fY = testing_fixtures::betaBinomialCounts(20, 6.0, 3.5, 1800.0, 1.0);
    constexpr int n = 20;
    const Unsmoothed u = BothDirections(fX, fY, n, 0.0);
    ASSERT_EQ(u.highX, 0);
    ASSERT_EQ(u.highY, 0);
    const Vec& scores = u.scores;
    const Vec &xprime = u.xprime, &seX = u.seX, &yprime = u.yprime, &seY = u.seY;

    Vec want(n + 1), got(n + 1);
    smooth(0, 0, n, n, scores, xprime, seX, scores, yprime, seY, want, 0.2, 0, 0, 0, 0);
    for (int count : {-3, std::numeric_limits<int>::min()}) {
        got.assign(n + 1, -99.0);
        smooth(0, 0, n, n, scores, xprime, seX, scores, yprime, seY, got, 0.2, 0, count, 0, count);
        for (int i = 0; i <= n; ++i) EXPECT_EQ(got[idx(i)], want[idx(i)]) << count << " " << i;
    }
}

TEST(EquateSpline2, NoScoreInsideTheLimitsGivesTheCornerToCornerLine) {
    const Vec fX{3, 8, 12, 9, 5, 2};           // scores 0..5
    const Vec fY{1, 2, 6, 9, 11, 8, 6, 3, 1};  // scores 0..8
    for (double slim : {0.5, 0.6, 1.0}) {
        for (double s : {0.0, 0.2, 1.0}) {
            const Outcome r = equate(fX, fY, s, slim);
            ASSERT_EQ(r.code, SplineStatus::kOk);
            // Both directions are the line through (-0.5, -0.5) and (5.5, 8.5).
            for (std::size_t i = 0; i < fX.size(); ++i) {
                const double want = -0.5 + (static_cast<double>(i) + 0.5) * 9.0 / 6.0;
                EXPECT_NEAR(r.eqv[i], want, kLine) << "slim " << slim << " i " << i;
            }
        }
    }
}

TEST(EquateSpline2, OneScoreInsideTheLimitsBendsTheLinesAtItsEquivalent) {
    // Percentile ranks: Form X 0.05 0.15 0.5 0.85 0.95; Form Y 0.083 0.208
    // 0.292 0.542 0.792 0.875 0.958. Inside (0.4, 0.6): X score 2, Y score 3.
    const Vec fX{1, 1, 6, 1, 1};
    const Vec fY{2, 1, 1, 5, 1, 1, 1};
    const double xp = testing_fixtures::equipercentileByBisection(fX, fY, 2);
    const double yp = testing_fixtures::equipercentileByBisection(fY, fX, 3);
    for (double s : {0.0, 0.5}) {
        const Outcome r = equate(fX, fY, s, 0.4);
        ASSERT_EQ(r.code, SplineStatus::kOk);
        for (int i = 0; i < 5; ++i) {
            const double forward = polyline({-0.5, 2.0, 4.5}, {-0.5, xp, 6.5}, i);
            const double inverse = polyline({-0.5, yp, 4.5}, {-0.5, 3.0, 6.5}, i);
            EXPECT_NEAR(r.eqv[idx(i)], 0.5 * (forward + inverse), 1e-7) << i;
        }
    }
}

TEST(EquateSpline2, RealisticFormsConvergeInFewPassesAndGiveAnIncreasingFunction) {
    struct Shape {
        double aX, bX, nX, aY, bY, nY;
    };
    for (const Shape sh : {Shape{4.0, 3.0, 4000.0, 6.0, 3.5, 3600.0},
                           Shape{9.0, 9.0, 4200.0, 5.0, 5.0, 3900.0},
                           Shape{2.5, 6.0, 4000.0, 3.0, 5.0, 4100.0}}) {
        Vec fX = testing_fixtures::betaBinomialCounts(40, sh.aX, sh.bX, sh.nX);
        Vec fY = testing_fixtures::betaBinomialCounts(40, sh.aY, sh.bY, sh.nY);
        const Vec srcX = fX, srcY = fY;
        constexpr int n = 40;
        Vec scores(n + 1), rfX(n + 1), rcfX(n + 1), prX(n + 1), rfY(n + 1), rcfY(n + 1),
            prY(n + 1);
        for (int i = 0; i <= n; ++i) scores[idx(i)] = i;
        double tnx = 0.0, tny = 0.0;
        freq(fX, rfX, rcfX, prX, &tnx, 0, n);
        freq(fY, rfY, rcfY, prY, &tny, 0, n);
        for (double slim : {0.0, 0.005, 0.01, 0.05}) {
            Vec xprime(n + 1), se(n + 1);
            int low = 0, high = 0;
            equiv(prX, scores, rfY, rcfY, tnx, tny, 0, 0, n, n, xprime, se, slim, &low, &high);
            for (double s : {0.01, 0.05, 0.1, 0.25, 0.5, 1.0}) {
                Vec a(n + 1), b(n + 1), c(n + 1), d(n + 1);
                SplineTrace trace;
                const int passes =
                    spline(low, n - high, scores, xprime, se, s, a, b, c, d, &trace);
                // Reinsch's iteration converges in a handful of passes.
                EXPECT_LE(passes, 30) << s << " " << slim;
                EXPECT_TRUE(trace.stop == SplineStop::kBound ||
                            trace.stop == SplineStop::kNoIncrease ||
                            trace.stop == SplineStop::kNewtonDenominator);

                const Outcome r = equate(srcX, srcY, s, slim);
                ASSERT_EQ(r.code, SplineStatus::kOk);
                for (int i = 0; i <= n; ++i) {
                    EXPECT_TRUE(std::isfinite(r.eqv[idx(i)]));
                    if (i > 0) {
                        EXPECT_GT(r.eqv[idx(i)], r.eqv[idx(i - 1)]) << s << " " << i;
                    }
                }
                // With limits, the lines end the function at the corners of
                // the score range. Without them the spline also runs through
                // the empty tail scores and may leave the range there.
                if (slim > 0.0) {
                    EXPECT_GT(r.eqv[0], -0.5) << slim << " " << s;
                    EXPECT_LT(r.eqv[n], n + 0.5) << slim << " " << s;
                }
            }
        }
    }
}

TEST(EquateSpline2, OddDataGiveFiniteResults) {
    struct Data {
        Vec fX, fY;
        double nX, nY;
    };
    const std::vector<Data> cases{
        {{1, 3, 4, 2}, {2, 2, 3, 3}, -1, -1},                        // four score points
        {{0, 0, 5, 0, 0, 7, 0, 0}, {0, 3, 0, 0, 0, 0, 9, 0}, -1, -1},  // zeros at many scores
        {{0, 0, 0, 10, 0}, {4, 0, 0, 0, 0, 0}, -1, -1},              // one occupied score
        {{2, 5, 9, 5, 2}, {1, 4, 8, 12, 8, 4, 1}, 10.0, 1e5},        // very unequal samples
        {{2, 5, 9, 5, 2}, {1, 4, 8, 12, 8, 4, 1}, 0.0, 50.0},        // no Form X examinees
    };
    for (const Data& data : cases) {
        for (double slim : {-1.0, 0.0, 0.1, 0.45, 0.5, 0.6, 1.0, 2.0}) {
            for (double s : {0.0, 0.1, 1.0, 10.0}) {
                const Outcome r = equate(data.fX, data.fY, s, slim, data.nX, data.nY);
                ASSERT_EQ(r.code, SplineStatus::kOk);
                for (std::size_t i = 0; i < data.fX.size(); ++i) {
                    EXPECT_TRUE(std::isfinite(r.eqv[i])) << slim << " " << s << " " << i;
                    EXPECT_TRUE(std::isfinite(r.se[i]) && r.se[i] >= 0.0) << i;
                }
            }
        }
    }
}

TEST(EquateSpline2, ZeroFrequencyAtTheBottomUsesHalfOverTheSampleSize) {
    // Score 0 is empty on both forms: P and g fall below 1e-09, both are
    // replaced by 1/(2N) = 0.05 and var = 0.05 * 0.95 * (2/N) / 0.05^2 = 4 - 2/N.
    const Vec f{0, 5, 5};
    const Outcome r = equate(f, f, 0.1, 0.0);
    ASSERT_EQ(r.code, SplineStatus::kOk);
    EXPECT_NEAR(r.se[0], std::sqrt(4.0 - 2.0 / 10.0), 1e-7);
}

TEST(EquateSpline2DeathTest, RefusesArgumentsItCannotServe) {
    const Vec p{0.25, 0.25, 0.25, 0.25};
    Vec out(4, -99.0), se(4, -99.0), shortOut(3);
    const double s[1] = {0.1};
    std::span<double> eqv[1] = {std::span<double>(out)};
    std::span<double> shortEqv[1] = {std::span<double>(shortOut)};
    constexpr SplineStatus kRefused = SplineStatus::kInvalidArguments;
    EXPECT_REFUSED(EquateSpline2(1, 3, 0, 3, 10, 10, p, p, eqv, s, 1, 0.0, se), kRefused);
    EXPECT_REFUSED(EquateSpline2(0, 3, 0, 0, 10, 10, p, p, eqv, s, 1, 0.0, se), kRefused);
    EXPECT_REFUSED(EquateSpline2(0, 4, 0, 3, 10, 10, p, p, eqv, s, 1, 0.0, se), kRefused);
    EXPECT_REFUSED(EquateSpline2(0, 3, 0, 3, 10, 10, p, p, eqv, s, 2, 0.0, se), kRefused);
    EXPECT_REFUSED(EquateSpline2(0, 3, 0, 3, 10, 10, p, p, eqv, s, -1, 0.0, se), kRefused);
    EXPECT_REFUSED(EquateSpline2(0, 3, 0, 3, 10, 10, p, p, shortEqv, s, 1, 0.0, se), kRefused);
    EXPECT_REFUSED(EquateSpline2(0, 3, 0, 3, 10, 10, p, p, eqv, s, 1, 0.0,
                                 std::span<double>(se).first(3)),
                   kRefused);
    EXPECT_EQ(out, Vec(4, -99.0));
    EXPECT_EQ(se, Vec(4, -99.0));
    EXPECT_EQ(EquateSpline2(0, 3, 0, 3, 10, 10, p, p, eqv, s, 1, 0.0, se), SplineStatus::kOk);
}

// The standard errors of the unsmoothed equivalents need no smoothing
// parameter, and every smoothing parameter leaves them as they are.
TEST(EquateSpline2, StandardErrorsDoNotDependOnTheSmoothing) {
    const Vec fX{2, 6, 9, 12, 7, 3, 1};
    const Vec fY{1, 4, 8, 11, 10, 5, 2};
    const Vec pX = testing_fixtures::proportions(fX);
    const Vec pY = testing_fixtures::proportions(fY);
    Vec alone(fX.size(), -99.0);
    ASSERT_EQ(ComputeUnsmoothedStandardErrors(6, 6, 40, 41, pX, pY, 0.005, alone), SplineStatus::kOk);
    for (double s : {0.0, 0.1, 1.0}) {
        const Outcome r = equate(fX, fY, s, 0.005, 40, 41);
        ASSERT_EQ(r.code, SplineStatus::kOk);
        EXPECT_EQ(r.se, alone) << s;
    }
    // Score 3 of Form X: P = (2 + 6 + 9 + 6) / 40 = 0.575 lies in Form Y
    // score 3, g = 11/41, G = 24/41; Lord's variance
    // [P(1 - P)(1/40 + 1/41) - (G - P)(P - G + g)/(41 g)] / g^2. The 1e-09
    // added to every frequency moves it by far less than 1e-6.
    const double P = 0.575, g = 11.0 / 41.0, G = 24.0 / 41.0;
    const double var = (P * (1 - P) * (1.0 / 40 + 1.0 / 41) - (G - P) * (P - G + g) / (41 * g)) / (g * g);
    EXPECT_NEAR(alone[3], std::sqrt(var), 1e-6);
}

}  // namespace
}  // namespace moldanix
