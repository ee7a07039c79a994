// Bivariate log-linear presmoothing of a form-by-anchor table.
#include "presmoothing/loglinear/BivariateLogLin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "equating/kernel/KernelPresmoothing.h"
#include "equating/neat/Neat.h"
#include "scoredata/BivariateTable.h"
#include "support/NeatExample.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using testing::NeatExample;

// sum over cells of count * s^i * v^j.
double Moment(const std::vector<double>& counts, int k_anchor, int i, int j) {
    const std::size_t nv = static_cast<std::size_t>(k_anchor) + 1;
    double sum = 0.0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        sum += counts[c] * std::pow(static_cast<double>(c / nv), i) *
               std::pow(static_cast<double>(c % nv), j);
    }
    return sum;
}

TEST(BivariateLogLin, TheFitKeepsTheMomentsItsTermsName) {
    // The likelihood equations of a log-linear model: the fitted table has
    // the observed sums of every term of the model.
    const BivariateTable t = NeatExample("new_group.dat");
    struct Case {
        bool internal;
        BivariateLogLinTerms terms;
    };
    for (const Case& c : {Case{true, {3, 3, 1}}, Case{true, {4, 2, 2}}, Case{false, {2, 3, 2}}}) {
        const BivariateLogLinFit fit = FitBivariateLogLin(30, 10, c.internal, t.counts, c.terms);
        ASSERT_EQ(fit.status, BivariateFitStatus::kConverged);
        EXPECT_LT(fit.iterations, 30);
        const auto check = [&](int i, int j) {
            const double want = Moment(t.counts, 10, i, j);
            EXPECT_NEAR(Moment(fit.fitted, 10, i, j), want, 1e-9 * want)
                << "s^" << i << " v^" << j << " of " << c.terms.cx << c.terms.cv << c.terms.cxv;
        };
        check(0, 0);
        for (int i = 1; i <= c.terms.cx; ++i) check(i, 0);
        for (int j = 1; j <= c.terms.cv; ++j) check(0, j);
        for (int i = 1; i <= c.terms.cxv; ++i) {
            for (int j = 1; j <= c.terms.cxv; ++j) check(i, j);
        }
        // A term outside the model is not kept.
        const double s4 = Moment(t.counts, 10, c.terms.cx + 1, 0);
        EXPECT_GT(std::fabs(Moment(fit.fitted, 10, c.terms.cx + 1, 0) - s4), 1e-6 * s4);
    }
}

TEST(BivariateLogLin, ImpossibleCellsOfAnInternalAnchorAreStructuralZeros) {
    const BivariateTable t = NeatExample("old_group.dat");
    const BivariateLogLinFit in = FitBivariateLogLin(30, 10, true, t.counts, {3, 3, 1});
    ASSERT_EQ(in.status, BivariateFitStatus::kConverged);
    for (int s = 0; s <= 30; ++s) {
        for (int v = 0; v <= 10; ++v) {
            const bool possible = v <= s && s - v <= 20;
            const double m = in.fitted[t.Index(s, v)];
            if (possible) {
                EXPECT_GT(m, 0.0) << s << " " << v;
            } else {
                EXPECT_EQ(m, 0.0) << s << " " << v;
            }
        }
    }
    EXPECT_EQ(in.cells, 11 * 21);
    EXPECT_EQ(in.df, 11 * 21 - 8);
    // The same table with an external anchor: every cell is fitted.
    const BivariateLogLinFit ex = FitBivariateLogLin(30, 10, false, t.counts, {3, 3, 1});
    ASSERT_EQ(ex.status, BivariateFitStatus::kConverged);
    EXPECT_EQ(ex.cells, 31 * 11);
    EXPECT_EQ(ex.df, 31 * 11 - 8);
    EXPECT_GT(ex.deviance, in.deviance);  // the impossible cells' zeros cost the external fit
}

TEST(BivariateLogLin, WithoutCrossProductsTheMarginsAreTheUnivariateFits) {
    // cxv = 0: m(s, v) = N p(s) q(v), p and q the univariate log-linear fits
    // of degrees cx and cv to the two marginal distributions.
    const BivariateTable t = NeatExample("new_group.dat");
    const BivariateLogLinFit fit = FitBivariateLogLin(30, 10, false, t.counts, {4, 2, 0});
    ASSERT_EQ(fit.status, BivariateFitStatus::kConverged);
    std::vector<double> fx(31, 0.0), fv(11, 0.0), mx(31, 0.0), mv(11, 0.0);
    for (int s = 0; s <= 30; ++s) {
        for (int v = 0; v <= 10; ++v) {
            fx[static_cast<std::size_t>(s)] += t.At(s, v);
            fv[static_cast<std::size_t>(v)] += t.At(s, v);
            mx[static_cast<std::size_t>(s)] += fit.fitted[t.Index(s, v)];
            mv[static_cast<std::size_t>(v)] += fit.fitted[t.Index(s, v)];
        }
    }
    std::vector<double> ux, uv;
    ASSERT_EQ(FitLogLinearConverged(fx, 4, ux), KernelStatus::kOk);
    ASSERT_EQ(FitLogLinearConverged(fv, 2, uv), KernelStatus::kOk);
    for (std::size_t s = 0; s < 31; ++s) EXPECT_NEAR(mx[s], ux[s], 1e-7 * (1.0 + ux[s])) << s;
    for (std::size_t v = 0; v < 11; ++v) EXPECT_NEAR(mv[v], uv[v], 1e-7 * uv[v]) << v;
    const double n = t.Total();
    for (int s = 0; s <= 30; s += 5) {
        for (int v = 0; v <= 10; ++v) {
            EXPECT_NEAR(fit.fitted[t.Index(s, v)], ux[static_cast<std::size_t>(s)] * uv[static_cast<std::size_t>(v)] / n,
                        1e-7 * (1.0 + fit.fitted[t.Index(s, v)]));
        }
    }
    EXPECT_NEAR(fit.correlation, 0.0, 1e-9);
}

TEST(BivariateLogLin, CountsThatFollowTheModelAreFittedExactly) {
    // log n = 3 + 0.4 s - 0.05 s^2 + 0.3 v - 0.02 s v over a 9 x 5 table.
    std::vector<double> counts(9 * 5);
    for (int s = 0; s <= 8; ++s) {
        for (int v = 0; v <= 4; ++v) {
            counts[static_cast<std::size_t>(s * 5 + v)] =
                std::exp(3.0 + 0.4 * s - 0.05 * s * s + 0.3 * v - 0.02 * s * v);
        }
    }
    const BivariateLogLinFit fit = FitBivariateLogLin(8, 4, false, counts, {2, 1, 1});
    ASSERT_EQ(fit.status, BivariateFitStatus::kConverged);
    EXPECT_NEAR(fit.deviance, 0.0, 1e-10);
    for (std::size_t c = 0; c < counts.size(); ++c) EXPECT_NEAR(fit.fitted[c], counts[c], 1e-9 * counts[c]);
    EXPECT_EQ(fit.parameters, 5);
    EXPECT_EQ(fit.df, 40);
}

TEST(BivariateLogLin, PresmoothingKeepsTheLinearMethodsWhenItKeepsTheirMoments) {
    // Bivariate 3 3 1 keeps both groups' means, variances and the covariance
    // of form and anchor: every linear method but Braun-Holland (which uses
    // the conditional distributions) is unchanged by it.
    const BivariateTable x = NeatExample("new_group.dat");
    const BivariateTable y = NeatExample("old_group.dat");
    const BivariateLogLinFit fx = FitBivariateLogLin(30, 10, true, x.counts, {3, 3, 1});
    const BivariateLogLinFit fy = FitBivariateLogLin(30, 10, true, y.counts, {3, 3, 1});
    NeatResults raw, smooth;
    ASSERT_EQ(NeatEquate({{30, 10, x.counts}, {30, 10, y.counts}, true, 0.5}, &raw), NeatStatus::kOk);
    ASSERT_EQ(NeatEquate({{30, 10, fx.fitted}, {30, 10, fy.fitted}, true, 0.5}, &smooth), NeatStatus::kOk);
    EXPECT_NEAR(fx.form_moments.mean, raw.x_group.form_moments.mean, 1e-10);
    EXPECT_NEAR(fx.form_moments.sd, raw.x_group.form_moments.sd, 1e-10);
    EXPECT_NEAR(fx.form_moments.skewness, raw.x_group.form_moments.skewness, 1e-9);
    EXPECT_NEAR(fy.anchor_moments.skewness, raw.y_group.anchor_moments.skewness, 1e-9);
    EXPECT_NEAR(fy.correlation, raw.y_group.correlation, 1e-10);
    for (NeatMethod m : {NeatMethod::kTucker, NeatMethod::kLevineObserved, NeatMethod::kLevineTrue,
                         NeatMethod::kChainedLinear}) {
        for (std::size_t s = 0; s <= 30; ++s) {
            EXPECT_NEAR(smooth.Of(m).equivalents[s], raw.Of(m).equivalents[s], 1e-9);
        }
    }
}

TEST(BivariateLogLin, ATableWithoutAMaximumIsNotReportedConverged) {
    // All examinees in the two corner cells: the likelihood rises without end
    // as the other cells' fitted counts go to 0, so the fit has no maximum.
    std::vector<double> corners(5 * 3, 0.0);
    corners.front() = 10.0;
    corners.back() = 10.0;
    const BivariateLogLinFit fit = FitBivariateLogLin(4, 2, false, corners, {2, 2, 1});
    EXPECT_NE(fit.status, BivariateFitStatus::kConverged);
    EXPECT_FALSE(fit.fitted_ok());
    ASSERT_EQ(fit.fitted.size(), corners.size());
    for (double m : fit.fitted) EXPECT_TRUE(m >= 0.0 && std::isfinite(m));
    EXPECT_NEAR(fit.fitted.front(), 10.0, 1e-6);  // the last fit is kept
}

TEST(BivariateLogLin, RefusesUnusableArguments) {
    const BivariateTable t = NeatExample("new_group.dat");
    std::vector<double> impossible = t.counts;
    impossible[t.Index(0, 5)] = 1.0;
    std::vector<double> negative = t.counts;
    negative[t.Index(10, 5)] = -1.0;
    const std::vector<double> short_table(t.counts.begin(), t.counts.end() - 1);
    // Form scores 0..2 with an internal anchor 0..1: four possible cells.
    const std::vector<double> small = {1, 0, 1, 1, 0, 1};
    // An internal anchor that is the whole form: only the cells s = v are
    // possible, where the powers of s and of v are the same columns.
    std::vector<double> diagonal(5 * 5, 0.0);
    for (std::size_t s = 0; s < 5; ++s) diagonal[s * 5 + s] = 3.0 + static_cast<double>(s);
    struct Case {
        const char* name;
        int k_form, k_anchor;
        bool internal;
        const std::vector<double>* counts;
        BivariateLogLinTerms terms;
    };
    const std::vector<Case> cases = {
        {"no power of the form score", 30, 10, true, &t.counts, {0, 3, 1}},
        {"no power of the anchor score", 30, 10, true, &t.counts, {3, 0, 1}},
        {"negative cross degree", 30, 10, true, &t.counts, {3, 3, -1}},
        {"form degree above the scores", 30, 10, true, &t.counts, {31, 3, 1}},
        {"cross degree above the anchor", 30, 10, true, &t.counts, {3, 3, 11}},
        {"a count in an impossible cell", 30, 10, true, &impossible, {3, 3, 1}},
        {"a negative count", 30, 10, true, &negative, {3, 3, 1}},
        {"a table too short", 30, 10, true, &short_table, {3, 3, 1}},
        {"more parameters than cells", 2, 1, true, &small, {2, 1, 1}},
        {"as many parameters as cells", 2, 1, true, &small, {1, 1, 1}},
        {"linearly dependent terms", 4, 4, true, &diagonal, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        const BivariateLogLinFit fit = FitBivariateLogLin(c.k_form, c.k_anchor, c.internal, *c.counts, c.terms);
        EXPECT_EQ(fit.status, BivariateFitStatus::kInvalidArguments) << c.name;
        EXPECT_TRUE(std::isnan(fit.deviance)) << c.name;
        EXPECT_TRUE(fit.fitted.empty()) << c.name;
    }
}

TEST(BivariateFitStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed({BivariateFitStatus::kConverged, BivariateFitStatus::kNotConverged,
                                        BivariateFitStatus::kFailed, BivariateFitStatus::kInvalidArguments,
                                        BivariateFitStatus::kNoMemory});
}

}  // namespace
}  // namespace moldanix
