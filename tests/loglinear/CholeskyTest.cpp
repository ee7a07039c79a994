/*
 * Checks the Cholesky factorisation, the triangular solve and the weighted least-squares fit
 * against answers worked out by hand or by a separate formula. FromFull packs a full matrix into
 * the triangular form that dpofa factors in place, and dposl then solves from that factor, so
 * factoring must come first. The regression tests call WLSEstim directly, once on a solvable
 * design and once on one whose cross-product matrix is singular.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "presmoothing/loglinear/MLLogLin.h"

namespace moldanix {
namespace {

// Builds the packed lower triangle of a symmetric matrix given in full.
LowerTriMatrix FromFull(const std::vector<std::vector<double>>& full) {
    const int n = static_cast<int>(full.size());
    LowerTriMatrix a(n);
    // Row j holds only j + 1 entries, so k stops at j; entries of full above the diagonal are
    // never read, and asymmetric input would go unnoticed.
    for (int j = 0; j < n; ++j)
        for (int k = 0; k <= j; ++k)
            a.row(j)[static_cast<std::size_t>(k)] =
                full[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
    return a;
}

TEST(Cholesky, InfoIsTheOrderOfTheFirstMinorThatIsNotPositiveDefinite) {
    struct Case {
        std::vector<std::vector<double>> a;
        int info;
    };
    // For {{1,2},{2,1}} the first pivot is 1 and the second is 1 - 2*2 = -3, hence order 2; 0
    // means every pivot was positive.
    const Case cases[] = {
        {{{4, 2}, {2, 1}}, 2},                   // singular: 4*1 - 2*2 = 0
        {{{-1}}, 1},                             // negative first pivot
        {{{0, 0}, {0, 5}}, 1},                   // zero first pivot
        {{{1, 2}, {2, 1}}, 2},                   // indefinite
        {{{4, 2, 2}, {2, 5, 3}, {2, 3, 6}}, 0},  // positive definite
    };
    for (const Case& c : cases) {
        LowerTriMatrix a = FromFull(c.a);
        EXPECT_EQ(dpofa(a, static_cast<int>(c.a.size())), c.info);
    }
}

TEST(Cholesky, FactorAndSolveMatchAHandSolvedSystem) {
    // A = R'R with R = [[2,1,1],[0,2,1],[0,0,2]]; A (1,2,3)' = (14,21,26)'.
    LowerTriMatrix a = FromFull({{4, 2, 2}, {2, 5, 3}, {2, 3, 6}});
    ASSERT_EQ(dpofa(a, 3), 0);
    const double r[3][3] = {{2, 1, 1}, {0, 2, 1}, {0, 0, 2}};
    // Packed row j holds column j of R, so the indices swap: row 2 is (1, 1, 2).
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k <= j; ++k)
            EXPECT_DOUBLE_EQ(a.row(j)[static_cast<std::size_t>(k)], r[k][j]) << j << "," << k;
    std::vector<double> b = {14, 21, 26};
    // The right-hand side is overwritten with the solution.
    dposl(a, 3, b);
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 2.0);
    EXPECT_DOUBLE_EQ(b[2], 3.0);
}

TEST(WeightedLeastSquares, MatchesTheClosedFormStraightLine) {
    const std::vector<double> x0(6, 1.0);
    const std::vector<double> x1 = {0, 1, 2, 4, 5, 9};
    const std::vector<double> y = {1.3, 2.9, 5.2, 9.1, 10.8, 19.5};
    const std::vector<double> w = {1, 3, 0.5, 2, 4, 1.5};
    // Weighted means and moments, the textbook estimator.
    double sw = 0, sx = 0, sy = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        sw += w[i];
        sx += w[i] * x1[i];
        sy += w[i] * y[i];
    }
    const double mx = sx / sw, my = sy / sw;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        sxy += w[i] * (x1[i] - mx) * (y[i] - my);
        sxx += w[i] * (x1[i] - mx) * (x1[i] - mx);
    }
    const double slope = sxy / sxx, intercept = my - slope * mx;

    // Column order fixes parameter order: the constant column comes first, so para[0] is the
    // intercept.
    const std::span<const double> cols[] = {x0, x1};
    std::vector<double> para(2);
    ASSERT_EQ(WLSEstim(6, 2, cols, y, w, para), 1);
    EXPECT_NEAR(para[0], intercept, 1e-12);
    EXPECT_NEAR(para[1], slope, 1e-12);
}

TEST(WeightedLeastSquares, FailsOnACollinearDesign) {
    const std::vector<double> ones(4, 1.0);
    const std::vector<double> zeros(4, 0.0);
    const std::vector<double> y = {1, 2, 3, 4};
    // With unit weights X'WX is {{4,0},{0,0}}, whose second pivot is 0.
    const std::span<const double> cols[] = {ones, zeros};
    std::vector<double> para(2);
    EXPECT_EQ(WLSEstim(4, 2, cols, y, ones, para), 0);
    // The right-hand side X'Wy is left behind.
    EXPECT_DOUBLE_EQ(para[0], 10.0);
    EXPECT_DOUBLE_EQ(para[1], 0.0);
}

}  // namespace
}  // namespace moldanix
