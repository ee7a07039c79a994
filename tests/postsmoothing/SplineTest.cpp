#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "postsmoothing/EquateSpline2.h"
#include "postsmoothing/eqsmooth.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using Vec = std::vector<double>;

// Coefficients of a fit over absolute indices, with room for an offset range.
struct Fit {
    explicit Fit(std::size_t size) : a(size, -99.0), b(size, -99.0), c(size, -99.0), d(size, -99.0) {}
    Vec a, b, c, d;
};

// Comparisons between two double computations of the same quantity by
// different sequences of operations on O(1) data: a few hundred ulps.
constexpr double kTight = 1e-12;
// Fits compared with a dense solve that forms and inverts matrices: the
// condition of the penalised system costs a few more digits.
constexpr double kDense = 1e-8;

// Value and first derivative of piece i at x.
double pieceValue(const Fit& f, const Vec& x, int i, double at) {
    const double h = at - x[static_cast<std::size_t>(i)];
    const auto k = static_cast<std::size_t>(i);
    return f.a[k] + f.b[k] * h + f.c[k] * h * h + f.d[k] * h * h * h;
}
double pieceSlope(const Fit& f, const Vec& x, int i, double at) {
    const double h = at - x[static_cast<std::size_t>(i)];
    const auto k = static_cast<std::size_t>(i);
    return f.b[k] + 2.0 * f.c[k] * h + 3.0 * f.d[k] * h * h;
}

double weightedResidual(const Fit& f, const Vec& y, const Vec& dy, int n1, int n2) {
    double sum = 0.0;
    for (int i = n1; i <= n2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double r = (f.a[k] - y[k]) / dy[k];
        sum += r * r;
    }
    return sum;
}

// Solves A z = rhs by Gaussian elimination with partial pivoting.
Vec solveDense(std::vector<Vec> A, Vec rhs) {
    const std::size_t n = rhs.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t piv = col;
        for (std::size_t r = col + 1; r < n; ++r) {
            if (std::fabs(A[r][col]) > std::fabs(A[piv][col])) piv = r;
        }
        std::swap(A[col], A[piv]);
        std::swap(rhs[col], rhs[piv]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const double m = A[r][col] / A[col][col];
            for (std::size_t k = col; k < n; ++k) A[r][k] -= m * A[col][k];
            rhs[r] -= m * rhs[col];
        }
    }
    Vec z(n);
    for (std::size_t r = n; r-- > 0;) {
        double s = rhs[r];
        for (std::size_t k = r + 1; k < n; ++k) s -= A[r][k] * z[k];
        z[r] = s / A[r][r];
    }
    return z;
}

// The penalised least-squares smoother in the values g: minimises
// sum(((g_i - y_i)/dy_i)^2) + lambda * integral(g''^2) over natural cubic
// splines, whose roughness is g'Kg with K = Q R^-1 Q' (Q the second-difference
// matrix, R the tridiagonal of the spacings). Solves (W + lambda K) g = W y.
Vec penalisedFit(const Vec& x, const Vec& y, const Vec& dy, double lambda) {
    const std::size_t n = x.size();
    const std::size_t m = n - 2;
    std::vector<Vec> Q(n, Vec(m, 0.0));
    std::vector<Vec> R(m, Vec(m, 0.0));
    for (std::size_t k = 0; k < m; ++k) {
        const double h0 = x[k + 1] - x[k];
        const double h1 = x[k + 2] - x[k + 1];
        Q[k][k] = 1.0 / h0;
        Q[k + 1][k] = -1.0 / h0 - 1.0 / h1;
        Q[k + 2][k] = 1.0 / h1;
        R[k][k] = (h0 + h1) / 3.0;
        if (k + 1 < m) R[k][k + 1] = R[k + 1][k] = h1 / 6.0;
    }
    // K = Q R^-1 Q', one column of R^-1 Q' at a time.
    std::vector<Vec> RinvQt(m, Vec(n, 0.0));
    for (std::size_t col = 0; col < n; ++col) {
        Vec rhs(m);
        for (std::size_t k = 0; k < m; ++k) rhs[k] = Q[col][k];
        const Vec z = solveDense(R, rhs);
        for (std::size_t k = 0; k < m; ++k) RinvQt[k][col] = z[k];
    }
    std::vector<Vec> A(n, Vec(n, 0.0));
    Vec rhs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 1.0 / (dy[i] * dy[i]);
        for (std::size_t j = 0; j < n; ++j) {
            double k = 0.0;
            for (std::size_t l = 0; l < m; ++l) k += Q[i][l] * RinvQt[l][j];
            A[i][j] = lambda * k;
        }
        A[i][i] += w;
        rhs[i] = w * y[i];
    }
    return solveDense(A, rhs);
}

// Noisy points on an uneven grid, stored from index n1 = 2 so that the
// absolute indexing is exercised.
struct NoisyData {
    static constexpr int n1 = 2;
    static constexpr int n2 = 14;
    Vec x, y, dy;
    NoisyData() : x(n2 + 1, 0.0), y(n2 + 1, 0.0), dy(n2 + 1, 1.0) {
        for (int i = n1; i <= n2; ++i) {
            const auto k = static_cast<std::size_t>(i);
            x[k] = i + 0.3 * std::sin(1.7 * i);
            y[k] = std::sin(0.7 * x[k]) + 0.15 * (((i * 37) % 11) - 5) / 5.0;
            dy[k] = 0.05 + 0.02 * ((i * 7) % 5);
        }
    }
    Vec range(const Vec& v) const { return Vec(v.begin() + n1, v.end()); }
};

TEST(Spline, ZeroBoundInterpolatesWithNaturalC2Pieces) {
    const NoisyData in;
    Fit fit(in.x.size());
    SplineTrace trace;
    const int passes = spline(in.n1, in.n2, in.x, in.y, in.dy, 0.0, fit.a, fit.b, fit.c, fit.d,
                              &trace);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(trace.multiplier, 0.0);
    for (int i = in.n1; i <= in.n2; ++i) {
        EXPECT_EQ(fit.a[static_cast<std::size_t>(i)], in.y[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(fit.c[in.n1], 0.0);
    EXPECT_EQ(fit.c[in.n2], 0.0);
    // Value, slope and curvature join at every interior knot.
    for (int i = in.n1; i < in.n2; ++i) {
        const double next = in.x[static_cast<std::size_t>(i) + 1];
        EXPECT_NEAR(pieceValue(fit, in.x, i, next), fit.a[static_cast<std::size_t>(i) + 1], kTight);
        if (i + 1 < in.n2) {
            EXPECT_NEAR(pieceSlope(fit, in.x, i, next), fit.b[static_cast<std::size_t>(i) + 1],
                        kTight);
        }
    }
    // The write stays inside n1..n2 (b and d up to n2 - 1).
    EXPECT_EQ(fit.a[1], -99.0);
    EXPECT_EQ(fit.b[in.n2], -99.0);
    EXPECT_EQ(fit.d[in.n2], -99.0);
}

TEST(Spline, ThreePointInterpolantHasTheClosedFormCurvature) {
    // Natural spline through (0,0), (1,1), (2,0): sigma_1 (2/3) = -2, so the
    // half second derivative at the middle knot is -1.5; the first piece is
    // 1.5 t - 0.5 t^3, flat at the middle knot by symmetry.
    const Vec x{0.0, 1.0, 2.0}, y{0.0, 1.0, 0.0}, dy{1.0, 1.0, 1.0};
    Fit fit(3);
    spline(0, 2, x, y, dy, 0.0, fit.a, fit.b, fit.c, fit.d);
    EXPECT_NEAR(fit.c[1], -1.5, kTight);
    EXPECT_NEAR(fit.b[0], 1.5, kTight);
    EXPECT_NEAR(fit.b[1], 0.0, kTight);
    EXPECT_NEAR(fit.d[0], -0.5, kTight);
}

class SplineOnNoisyData : public ::testing::TestWithParam<double> {};

TEST_P(SplineOnNoisyData, StopsByTheRuleAndIsTheNaturalSmoothingSpline) {
    const double s = GetParam();
    const NoisyData in;
    Fit fit(in.x.size());
    SplineTrace trace;
    const int passes = spline(in.n1, in.n2, in.x, in.y, in.dy, s, fit.a, fit.b, fit.c, fit.d,
                              &trace);
    ASSERT_GE(passes, 1);
    ASSERT_EQ(static_cast<int>(trace.residual.size()), passes);
    EXPECT_DOUBLE_EQ(trace.bound, s * (in.n2 - in.n1));
    EXPECT_GT(trace.multiplier, 0.0);

    // The stop rule has fired: the last residual sum reached the bound or did
    // not increase over the previous pass.
    ASSERT_TRUE(trace.stop == SplineStop::kBound || trace.stop == SplineStop::kNoIncrease);
    const double last = trace.residual.back();
    const double previous =
        passes > 1 ? trace.residual[trace.residual.size() - 2] : -trace.bound;
    EXPECT_TRUE(last >= trace.bound || last <= previous) << last << " " << previous;
    // ... and it is the weighted residual sum of the returned fit.
    EXPECT_NEAR(weightedResidual(fit, in.y, in.dy, in.n1, in.n2), last, 1e-10 * trace.bound);

    // Natural ends, and slopes that join at every interior knot.
    EXPECT_EQ(fit.c[in.n1], 0.0);
    EXPECT_EQ(fit.c[in.n2], 0.0);
    for (int i = in.n1; i + 1 < in.n2; ++i) {
        const double next = in.x[static_cast<std::size_t>(i) + 1];
        EXPECT_NEAR(pieceValue(fit, in.x, i, next), fit.a[static_cast<std::size_t>(i) + 1], kTight);
        EXPECT_NEAR(pieceSlope(fit, in.x, i, next), fit.b[static_cast<std::size_t>(i) + 1], kTight);
    }

    // The values are the penalised least-squares fit with lambda = p / 2,
    // computed by a dense solve in the values instead of the curvatures.
    const Vec dense = penalisedFit(in.range(in.x), in.range(in.y), in.range(in.dy),
                                   trace.multiplier / 2.0);
    for (int i = in.n1; i <= in.n2; ++i) {
        EXPECT_NEAR(fit.a[static_cast<std::size_t>(i)], dense[static_cast<std::size_t>(i - in.n1)],
                    kDense)
            << "s " << s << " i " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, SplineOnNoisyData, ::testing::Values(0.05, 0.2, 0.5, 0.9));

TEST(Spline, ElevenPointsUnderPointTwoAreFittedUnderTwo) {
    Vec x(11), y(11), dy(11, 0.1);
    for (int i = 0; i <= 10; ++i) {
        x[static_cast<std::size_t>(i)] = i;
        y[static_cast<std::size_t>(i)] = 0.1 * i * i + ((i % 3) - 1) * 0.2;
    }
    Fit fit(11);
    SplineTrace trace;
    spline(0, 10, x, y, dy, 0.2, fit.a, fit.b, fit.c, fit.d, &trace);
    EXPECT_EQ(trace.bound, 2.0);
    // The bound was binding: the interpolant (residual 0) was smoothed.
    EXPECT_GT(trace.multiplier, 0.0);
    EXPECT_NEAR(weightedResidual(fit, y, dy, 0, 10), trace.residual.back(), 1e-10);
}

struct LineCase {
    double s;
    int n1;
    int n2;
};

class SplineOnALine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SplineOnALine, CollinearPointsGiveTheLine) {
    const auto [s, n1, n2] = GetParam();
    const auto size = static_cast<std::size_t>(n2) + 1;
    Vec x(size), y(size), dy(size);
    for (int i = n1; i <= n2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        x[k] = 2.0 * i;
        y[k] = 0.25 * x[k] - 3.0;
        dy[k] = 0.1 + 0.05 * (i % 4);
    }
    Fit fit(size);
    const int passes = spline(n1, n2, x, y, dy, s, fit.a, fit.b, fit.c, fit.d);
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 2);
    for (int i = n1; i <= n2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_NEAR(fit.a[k], y[k], kTight);
        EXPECT_NEAR(fit.c[k], 0.0, kTight);
        if (i < n2) {
            EXPECT_NEAR(fit.b[k], 0.25, kTight);
            EXPECT_NEAR(fit.d[k], 0.0, kTight);
        }
    }
}

// Two points (n2 = n1 + 1) stop after the first pass with their chord.
INSTANTIATE_TEST_SUITE_P(Cases, SplineOnALine,
                         ::testing::Values(LineCase{0.0, 0, 9}, LineCase{0.3, 0, 9},
                                           LineCase{4.0, 3, 12}, LineCase{0.7, 5, 6},
                                           LineCase{0.0, 0, 1}));

TEST(Spline, EndsOnNonFiniteBoundsOrData) {
    const NoisyData in;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A bound that is not a number: the first Newton step is not finite and
    // the interpolant of the first pass is kept.
    for (double s : {nan, inf}) {
        Fit fit(in.x.size());
        SplineTrace trace;
        const int passes = spline(in.n1, in.n2, in.x, in.y, in.dy, s, fit.a, fit.b, fit.c, fit.d,
                                  &trace);
        EXPECT_EQ(passes, 1);
        EXPECT_EQ(trace.stop, SplineStop::kNonFinite);
        for (int i = in.n1; i <= in.n2; ++i) {
            EXPECT_EQ(fit.a[static_cast<std::size_t>(i)], in.y[static_cast<std::size_t>(i)]);
        }
    }
    // A data value that is not a number: the residual sum is not finite.
    Vec y = in.y;
    y[6] = nan;
    Fit fit(in.x.size());
    SplineTrace trace;
    EXPECT_EQ(spline(in.n1, in.n2, in.x, y, in.dy, 0.3, fit.a, fit.b, fit.c, fit.d, &trace), 1);
    EXPECT_EQ(trace.stop, SplineStop::kNonFinite);
}

TEST(Spline, SinglePointAndUncoveredBounds) {
    const Vec x{0.0, 1.0, 2.0, 3.0}, y{5.0, 6.0, 7.5, 8.0}, dy{1.0, 1.0, 1.0, 1.0};
    Fit one(4);
    EXPECT_EQ(spline(2, 2, x, y, dy, 0.5, one.a, one.b, one.c, one.d), 0);
    EXPECT_EQ(one.a[2], 7.5);
    EXPECT_EQ(one.c[2], 0.0);

    struct Range {
        int n1, n2;
    };
    for (const Range r : {Range{-1, 2}, Range{2, 1}, Range{0, 4},
                          Range{0, std::numeric_limits<int>::max()}}) {
        Fit fit(4);
        EXPECT_EQ(spline(r.n1, r.n2, x, y, dy, 0.5, fit.a, fit.b, fit.c, fit.d), 0);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(fit.a[k], -99.0);
    }
}

TEST(SplineStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed({SplineStop::kTrivial, SplineStop::kBound, SplineStop::kNoIncrease,
                                        SplineStop::kNewtonDenominator, SplineStop::kNonFinite,
                                        SplineStop::kPassCap});
    testing::ExpectEachStatusDescribed({SplineStatus::kOk, SplineStatus::kInvalidArguments});
}

}  // namespace
}  // namespace moldanix
