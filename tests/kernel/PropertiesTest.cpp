// Properties of kernel equating that follow from its definitions: the
// identity for identical forms, linear equating in the large-bandwidth
// limit, the inverse of F_h, the converged log-linear fit and its C-matrix,
// and the statuses of unusable input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/KernelFixtures.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using testing::BookPair;
using testing::FormPair;
using testing::UnequalPair;

TEST(KernelProperties, IdenticalFormsGiveTheIdentity) {
    const FormPair book = BookPair(0, 0);
    const FormPair unequal = UnequalPair(0, 0);
    struct Case {
        std::vector<double> p;
        double n;
        int degree;
    };
    const Case cases[] = {{book.px, book.nx, 2}, {book.px, book.nx, 0}, {unequal.py, unequal.ny, 4}};
    for (const Case& c : cases)
        for (KernelMethod k : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform}) {
            SCOPED_TRACE(static_cast<int>(k));
            KernelResult r;
            ASSERT_EQ(KernelEquate({c.p, c.n, c.degree}, {c.p, c.n, c.degree}, {k, 0.0}, r),
                      KernelStatus::kOk);
            EXPECT_EQ(r.h_x, r.h_y);
            for (std::size_t x = 0; x < c.p.size(); ++x) {
                EXPECT_NEAR(r.equivalent[x], static_cast<double>(x), 1e-10);
                EXPECT_NEAR(r.linear_equivalent[x], static_cast<double>(x), 1e-10);
                EXPECT_GT(r.see[x], 0.0);
            }
            for (double pre : r.pre) EXPECT_NEAR(pre, 0.0, 1e-10);
        }
}

TEST(KernelProperties, LinearKernelEquivalentsAreLinearEquatingWithSampleVariances) {
    // mu_Y + sigma_Y/sigma_X (x - mu_X) with the N/(N-1) variances; h = 1000
    // sigma leaves a gap of order (1/1000)^2 times the skewness, below 1e-5.
    const FormPair pairs[] = {BookPair(2, 3), BookPair(0, 0), UnequalPair(3, 2), UnequalPair(0, 0)};
    for (const FormPair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.name) + " degrees " + std::to_string(pair.dx));
        KernelResult r;
        ASSERT_EQ(KernelEquate(pair.X(), pair.Y(), {KernelMethod::kLogistic, 0.0}, r), KernelStatus::kOk);
        const double mx = testing::Mean(r.prob_x), my = testing::Mean(r.prob_y);
        const double sx = std::sqrt(pair.nx / (pair.nx - 1.0) * testing::Central(r.prob_x, 2));
        const double sy = std::sqrt(pair.ny / (pair.ny - 1.0) * testing::Central(r.prob_y, 2));
        EXPECT_NEAR(r.h_x_linear, 1000.0 * sx, 1e-9 * r.h_x_linear);
        EXPECT_NEAR(r.h_y_linear, 1000.0 * sy, 1e-9 * r.h_y_linear);
        for (std::size_t x = 0; x < r.linear_equivalent.size(); ++x)
            EXPECT_NEAR(r.linear_equivalent[x], my + sy / sx * (static_cast<double>(x) - mx), 1e-5) << x;
        // The population-variance linear function differs measurably.
        const double slope_pop = std::sqrt(testing::Central(r.prob_y, 2) / testing::Central(r.prob_x, 2));
        EXPECT_GT(std::fabs(r.linear_equivalent[0] - (my - slope_pop * mx)),
                  std::fabs(r.linear_equivalent[0] - (my - sy / sx * mx)));
    }
}

TEST(KernelProperties, EquivalentsIncreaseAndPreserveTheMeanApproximately) {
    const FormPair pairs[] = {BookPair(2, 3), UnequalPair(3, 3), UnequalPair(0, 0)};
    for (const FormPair& pair : pairs)
        for (KernelMethod k : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform}) {
            SCOPED_TRACE(std::string(pair.name) + " kernel " + std::to_string(static_cast<int>(k)));
            KernelResult r;
            ASSERT_EQ(KernelEquate(pair.X(), pair.Y(), {k, 0.0}, r), KernelStatus::kOk);
            ASSERT_EQ(r.equivalent.size(), pair.px.size());
            for (std::size_t x = 1; x < r.equivalent.size(); ++x)
                EXPECT_GT(r.equivalent[x], r.equivalent[x - 1]);
            // Continuization keeps the mean, so the equated mean misses Form
            // Y's only by the discreteness of Form X: well below 0.5%.
            EXPECT_LT(std::fabs(r.pre[0]), 0.5);
        }
}

TEST(KernelProperties, DensityAndItsDerivativeAreTheKernelSums) {
    // f_h(x) = sum_j r_j k(R_j(x)) / (a h), f'_h(x) = sum_j r_j k'(R_j(x)) / (a h)^2,
    // summed here term by term, in the middle and far in both tails.
    const FormPair pair = UnequalPair(0, 0);
    const double pi = std::acos(-1.0);
    auto k = [&](KernelMethod kernel, double t, bool derivative) {
        if (kernel == KernelMethod::kGaussian) {
            const double phi = std::exp(-0.5 * t * t) / std::sqrt(2.0 * pi);
            return derivative ? -t * phi : phi;
        }
        const double d = 0.25 / (std::cosh(0.5 * t) * std::cosh(0.5 * t));
        return derivative ? -std::tanh(0.5 * t) * d : d;
    };
    for (KernelMethod kernel : {KernelMethod::kGaussian, KernelMethod::kLogistic})
        for (double h : {0.05, 0.4, 0.9, 3.0, 2000.0})
            for (double x : {-30.0, -2.0, 0.0, 7.3, 20.0, 40.0, 45.5, 90.0}) {
                const Continuized c = Continuize(kernel, pair.py, pair.ny, h);
                const double ah = c.a * c.h;
                double f = 0.0, fp = 0.0, fp_abs = 0.0;
                for (std::size_t j = 0; j < c.prob.size(); ++j) {
                    const double t = (x - c.a * static_cast<double>(j) - (1.0 - c.a) * c.mean) / ah;
                    f += c.prob[j] * k(kernel, t, false) / ah;
                    fp += c.prob[j] * k(kernel, t, true) / (ah * ah);
                    fp_abs += std::fabs(c.prob[j] * k(kernel, t, true) / (ah * ah));
                }
                // Both sides round the exponent t^2/2 (or |t|) of every
                // term: 1e-11 of the terms' size allows for |t| up to 1e3.
                // t itself carries an absolute rounding error of a few
                // eps (|x| + J) / (a h), which f' feels in full near t = 0.
                SCOPED_TRACE(std::to_string(static_cast<int>(kernel)) + " h " + std::to_string(h) +
                             " at " + std::to_string(x));
                const double t_error = 1e-15 * (std::fabs(x) + 41.0) / ah;
                EXPECT_NEAR(KernelDensity(c, x), f, 1e-11 * f);
                EXPECT_NEAR(KernelDensityDerivative(c, x), fp, 1e-11 * fp_abs + t_error * f / ah);
            }
}

TEST(KernelProperties, InverseIsExactToTheStatedTolerance) {
    const FormPair pair = UnequalPair(0, 0);
    for (KernelMethod k : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform})
        for (double h : {0.3, 0.6, 1.0, 2.5}) {
            const Continuized c = Continuize(k, pair.py, pair.ny, h);
            for (double p : {1e-6, 0.01, 0.3, 0.5, 0.77, 0.999, 1.0 - 1e-7}) {
                SCOPED_TRACE(std::to_string(p) + " h " + std::to_string(h));
                double y = 0.0;
                ASSERT_EQ(KernelInverseCdf(c, p, y), KernelStatus::kOk);
                // F crosses p within 1e-10 of y, so y is the root to 1e-10.
                const double step = 1e-10 * std::max(1.0, std::fabs(y));
                if (KernelDensity(c, y) * step > 1e-14) {
                    EXPECT_LT(KernelCdf(c, y - step), p);
                    EXPECT_GT(KernelCdf(c, y + step), p);
                }
                EXPECT_NEAR(KernelCdf(c, y), p, 1e-12);
            }
            double y = 0.0;
            for (double bad : {-0.1, 1.1, std::nan("")})
                EXPECT_EQ(KernelInverseCdf(c, bad, y), KernelStatus::kInverseFailed);
            // 0 and 1: the ends of the support, which only the uniform kernel has.
            for (double end : {0.0, 1.0}) {
                if (k != KernelMethod::kUniform) {
                    EXPECT_EQ(KernelInverseCdf(c, end, y), KernelStatus::kInverseFailed);
                    continue;
                }
                ASSERT_EQ(KernelInverseCdf(c, end, y), KernelStatus::kOk);
                EXPECT_NEAR(KernelCdf(c, y), end, 1e-15);
                EXPECT_GT(std::fabs(KernelCdf(c, end == 0.0 ? y + 1e-6 : y - 1e-6) - end), 1e-13);
            }
        }
}

TEST(KernelProperties, UniformKernelMapsAnEmptyLowTailToTheStartOfFormY) {
    // Form X has no one at 0 or 1, so with the uniform kernel F_h(0) = 0 and
    // e(0) = G^-1(0), the lower end of the support of G: the first piece of
    // width a h, centred at a y_k + (1 - a) mu_Y for the first k with s_k > 0.
    std::vector<double> px = BookPair(0, 0).px;
    px[0] = px[1] = 0.0;
    const FormPair book = BookPair(0, 0);
    KernelResult r;
    ASSERT_EQ(KernelEquate({px, 1449.0, 0}, book.Y(), {KernelMethod::kUniform, 0.0}, r), KernelStatus::kOk);
    const Continuized cx = Continuize(KernelMethod::kUniform, r.prob_x, 1449.0, r.h_x);
    ASSERT_EQ(KernelCdf(cx, 0.0), 0.0);
    const Continuized cy = Continuize(KernelMethod::kUniform, r.prob_y, book.ny, r.h_y);
    ASSERT_EQ(r.prob_y[0], 0.0);
    EXPECT_NEAR(r.equivalent[0], cy.a * 1.0 + (1.0 - cy.a) * cy.mean - 0.5 * cy.a * cy.h, 1e-12);
    EXPECT_TRUE(std::isfinite(r.see[0]));
    // The Gaussian kernel has no such end: F_h(0) > 0 and the status is Ok.
    EXPECT_EQ(KernelEquate({px, 1449.0, 0}, book.Y(), {KernelMethod::kGaussian, 0.0}, r), KernelStatus::kOk);
}

TEST(KernelProperties, ConvergedLogLinearFitMatchesTheSampleMoments) {
    // A maximum-likelihood log-linear fit of degree d reproduces the first d
    // moments of the counts; the report's fit stops far earlier.
    const std::vector<double> counts = testing::kBookY;
    for (int d : {1, 2, 3, 6, 10}) {
        std::vector<double> fit;
        int steps = 0;
        ASSERT_EQ(FitLogLinearConverged(counts, d, fit, &steps), KernelStatus::kOk) << d;
        EXPECT_GT(steps, 0);
        for (int k = 0; k <= d; ++k) {
            double mo = 0.0, mf = 0.0;
            for (std::size_t j = 0; j < counts.size(); ++j) {
                mo += std::pow(static_cast<double>(j) / 20.0, k) * counts[j];
                mf += std::pow(static_cast<double>(j) / 20.0, k) * fit[j];
            }
            EXPECT_NEAR(mf / mo, 1.0, 1e-10) << "degree " << d << " moment " << k;
        }
    }
}

TEST(KernelProperties, CMatrixGivesTheCovarianceOfTheScoreMoments) {
    // g'C C'g = Cov under the (fitted) multinomial: Var(mean) = m2/N and
    // Cov(mean, mean of x^2) = (E x^3 - E x E x^2)/N, for every degree that
    // contains the moments (the sufficient statistics) and without
    // presmoothing. C' annihilates constants.
    const FormPair book = BookPair(0, 0);
    for (int d : {0, 2, 3, 5, 20}) {
        SCOPED_TRACE(d);
        KernelPresmoothed f;
        ASSERT_EQ(PresmoothForKernel(book.py, book.ny, d, f), KernelStatus::kOk);
        EXPECT_EQ(f.smoothed(), d > 0 && d < 20);
        const std::size_t j = f.prob.size();
        std::vector<double> x(j), x2(j), one(j, 1.0);
        for (std::size_t i = 0; i < j; ++i) {
            x[i] = static_cast<double>(i);
            x2[i] = x[i] * x[i];
        }
        std::vector<double> a(f.projected_size()), b(f.projected_size()), c(f.projected_size());
        ProjectGradient(f, x, a);
        ProjectGradient(f, x2, b);
        ProjectGradient(f, one, c);
        double aa = 0.0, ab = 0.0, cc = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            aa += a[k] * a[k];
            ab += a[k] * b[k];
            cc += c[k] * c[k];
        }
        double e1 = 0.0, e2 = 0.0, e3 = 0.0;
        for (std::size_t i = 0; i < j; ++i) {
            e1 += x[i] * f.prob[i];
            e2 += x2[i] * f.prob[i];
            e3 += x2[i] * x[i] * f.prob[i];
        }
        EXPECT_NEAR(aa * f.n / (e2 - e1 * e1), 1.0, 1e-12);
        if (d != 1) {
            EXPECT_NEAR(ab * f.n / (e3 - e1 * e2), 1.0, 1e-10);
        }
        EXPECT_LT(cc, 1e-28);
    }
}

TEST(KernelProperties, SaturatedDegreeIsNoPresmoothing) {
    const FormPair book = BookPair(0, 0);
    KernelResult none, saturated;
    ASSERT_EQ(KernelEquate(book.X(), book.Y(), {KernelMethod::kGaussian, 0.0}, none), KernelStatus::kOk);
    ASSERT_EQ(KernelEquate({book.px, book.nx, 20}, {book.py, book.ny, 25}, {KernelMethod::kGaussian, 0.0},
                           saturated),
              KernelStatus::kOk);
    EXPECT_EQ(none.equivalent, saturated.equivalent);
    EXPECT_EQ(none.see, saturated.see);
}

TEST(KernelProperties, UnusableInputGetsATypedStatus) {
    const FormPair book = BookPair(2, 3);
    const std::vector<double> one_point{1.0};
    const std::vector<double> negative{0.5, -0.1, 0.6};
    const std::vector<double> not_a_number{0.5, std::nan(""), 0.5};
    const std::vector<double> infinite{0.5, std::numeric_limits<double>::infinity(), 0.5};
    const std::vector<double> zeros{0.0, 0.0, 0.0};
    const std::vector<double> all_at_one{0.0, 1.0, 0.0, 0.0};
    const std::vector<double> empty;
    struct Case {
        const char* name;
        KernelForm x;
        double penalty;
        KernelStatus status;
    };
    const Case cases[] = {
        {"empty", {empty, 100.0, 0}, 0.0, KernelStatus::kInvalidInput},
        {"one point", {one_point, 100.0, 0}, 0.0, KernelStatus::kInvalidInput},
        {"negative", {negative, 100.0, 0}, 0.0, KernelStatus::kInvalidInput},
        {"nan", {not_a_number, 100.0, 0}, 0.0, KernelStatus::kInvalidInput},
        {"infinite", {infinite, 100.0, 0}, 0.0, KernelStatus::kInvalidInput},
        {"zeros", {zeros, 100.0, 0}, 0.0, KernelStatus::kInvalidInput},
        {"no variance", {all_at_one, 100.0, 0}, 0.0, KernelStatus::kInvalidInput},
        {"no variance smoothed", {all_at_one, 100.0, 1}, 0.0, KernelStatus::kInvalidInput},
        {"n = 1", {book.px, 1.0, 2}, 0.0, KernelStatus::kInvalidInput},
        {"n nan", {book.px, std::nan(""), 2}, 0.0, KernelStatus::kInvalidInput},
        {"negative degree", {book.px, book.nx, -1}, 0.0, KernelStatus::kInvalidInput},
        {"negative penalty", book.X(), -1.0, KernelStatus::kInvalidInput},
        {"nan penalty", book.X(), std::nan(""), KernelStatus::kInvalidInput},
    };
    for (const Case& c : cases) {
        KernelResult r;
        EXPECT_EQ(KernelEquate(c.x, book.Y(), {KernelMethod::kGaussian, c.penalty}, r), c.status) << c.name;
        EXPECT_EQ(KernelEquate(book.X(), c.x, {KernelMethod::kLogistic, c.penalty}, r), c.status) << c.name;
    }
    // kNone names no kernel.
    KernelResult r;
    EXPECT_EQ(KernelEquate(book.X(), book.Y(), {KernelMethod::kNone, 0.0}, r), KernelStatus::kInvalidInput);
}

TEST(KernelStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed({KernelStatus::kOk, KernelStatus::kInvalidInput,
                                        KernelStatus::kLogLinearFailed, KernelStatus::kBandwidthFailed,
                                        KernelStatus::kInverseFailed, KernelStatus::kNoMemory});
}

}  // namespace
}  // namespace moldanix
