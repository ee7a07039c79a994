// The equating's evaluation (Newton from the neighbouring equivalent, terms
// shared between the distribution function and the gradient, density sums
// ended where the rest cannot change them) against a plain evaluation kept
// here: every sum over all scores with the kernel computed term by term, and
// G^-1 by bisection down to adjacent doubles. Both at the result's own
// bandwidths, so the comparison isolates the evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

#include "kernel/KernelFixtures.h"

namespace moldanix {
namespace {

using testing::BookPair;
using testing::FormPair;

double Cdf(KernelMethod kernel, double t) {
    switch (kernel) {
        case KernelMethod::kLogistic:
            // Without cancellation on either side.
            return t >= 0.0 ? 1.0 / (1.0 + std::exp(-t)) : std::exp(t) / (1.0 + std::exp(t));
        case KernelMethod::kUniform: return t <= -0.5 ? 0.0 : (t >= 0.5 ? 1.0 : t + 0.5);
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    return 0.5 * std::erfc(-t / std::numbers::sqrt2);
}

double Density(KernelMethod kernel, double t) {
    switch (kernel) {
        case KernelMethod::kLogistic: {
            const double e = std::exp(-std::fabs(t));
            return e / ((1.0 + e) * (1.0 + e));
        }
        case KernelMethod::kUniform: return (t >= -0.5 && t < 0.5) ? 1.0 : 0.0;
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    return std::exp(-0.5 * t * t) / std::sqrt(2.0 * std::numbers::pi);
}

double KernelVar(KernelMethod kernel) {
    if (kernel == KernelMethod::kLogistic) return std::numbers::pi * std::numbers::pi / 3.0;
    if (kernel == KernelMethod::kUniform) return 1.0 / 12.0;
    return 1.0;
}

struct Plain {
    KernelMethod kernel;
    std::vector<double> r;
    double mu = 0.0, var = 0.0, h = 0.0, a = 0.0;

    Plain(KernelMethod k, const std::vector<double>& prob, double n, double bw)
        : kernel(k), r(prob), h(bw) {
        for (std::size_t j = 0; j < r.size(); ++j) mu += static_cast<double>(j) * r[j];
        double ss = 0.0;
        for (std::size_t j = 0; j < r.size(); ++j)
            ss += (static_cast<double>(j) - mu) * (static_cast<double>(j) - mu) * r[j];
        var = n / (n - 1.0) * ss;
        a = std::sqrt(var / (var + KernelVar(k) * h * h));
    }
    double R(std::size_t j, double x) const {
        return (x - a * static_cast<double>(j) - (1.0 - a) * mu) / (a * h);
    }
    double F(double x) const {
        double s = 0.0;
        for (std::size_t j = 0; j < r.size(); ++j) s += r[j] * Cdf(kernel, R(j, x));
        return s;
    }
    double f(double x) const {
        double s = 0.0;
        for (std::size_t j = 0; j < r.size(); ++j) s += r[j] * Density(kernel, R(j, x));
        return s / (a * h);
    }
    double Inverse(double p) const {
        if (p <= 0.0 || p >= 1.0) {
            // The uniform kernel's support ends.
            double end = p <= 0.0 ? std::numeric_limits<double>::infinity()
                                  : -std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j < r.size(); ++j) {
                if (!(r[j] > 0.0)) continue;
                const double centre = a * static_cast<double>(j) + (1.0 - a) * mu;
                end = p <= 0.0 ? std::min(end, centre - 0.5 * a * h)
                               : std::max(end, centre + 0.5 * a * h);
            }
            return end;
        }
        double lo = -1.0, hi = static_cast<double>(r.size());
        for (int k = 0; k < 1000 && F(lo) >= p; ++k) lo -= 1.0;
        for (int k = 0; k < 1000 && F(hi) <= p; ++k) hi += 1.0;
        for (;;) {
            const double mid = 0.5 * (lo + hi);
            if (!(mid > lo && mid < hi)) return F(hi) - p < p - F(lo) ? hi : lo;
            (F(mid) < p ? lo : hi) = mid;
        }
    }
    std::vector<double> Gradient(double x) const {
        std::vector<double> g(r.size());
        const double fx = f(x);
        for (std::size_t j = 0; j < r.size(); ++j) {
            const double xj = static_cast<double>(j);
            const double m = 0.5 * (x - mu) * (1.0 - a * a) * (xj - mu) * (xj - mu) / var +
                             (1.0 - a) * xj;
            g[j] = Cdf(kernel, R(j, x)) - m * fx;
        }
        return g;
    }
};

// (dF'C_r, -dG'C_s) / g(e) at x; e receives the equivalent (solved unless
// given), g its density.
std::vector<double> Vector(const Plain& px, const Plain& py, const KernelPresmoothed& sx,
                           const KernelPresmoothed& sy, double x, double& e, double& g,
                           bool given = false) {
    if (!given) e = py.Inverse(px.F(x));
    g = py.f(e);
    std::vector<double> v(sx.projected_size() + sy.projected_size());
    std::span<double> vs(v);
    ProjectGradient(sx, px.Gradient(x), vs.first(sx.projected_size()));
    ProjectGradient(sy, py.Gradient(e), vs.subspan(sx.projected_size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = (i < sx.projected_size() ? 1.0 : -1.0) * v[i] / g;
    return v;
}

double Norm(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

// Relative tolerance: 1e-12, or 2e-12 for the bundled example, where the
// logistic kernel's SEE at score 35 comes within 1.04e-12 (its density terms
// are carried by a recurrence, the reference takes one exponential each).
double g_tolerance = 1e-12;

void ExpectClose(double got, double want, const char* what, std::size_t score,
                 double slack = 0.0) {
    if (std::isinf(want)) {
        EXPECT_EQ(got, want) << what << " at " << score;
        return;
    }
    EXPECT_LE(std::fabs(got - want), g_tolerance * std::max(1e-3, std::fabs(want)) + slack)
        << what << " at " << score << ": " << got << " against " << want;
}

// The bundled example's counts (40-item forms, 4300 and 4150 examinees): its
// top score lies where F_h is within rounding of 1 and g is small.
const std::vector<double> kExampleX{1,   4,   11,  23,  39,  59,  79,  98,  117, 134, 149,
                                    162, 164, 191, 189, 194, 197, 198, 198, 195, 191, 186,
                                    179, 170, 161, 150, 139, 127, 114, 102, 88,  75,  62,
                                    50,  38,  28,  19,  11,  6,   2,   0};
const std::vector<double> kExampleY{0,   1,   2,   5,   10,  18,  28,  40,  52,  66,  80,
                                    94,  107, 120, 132, 144, 154, 164, 172, 178, 183, 187,
                                    189, 189, 188, 198, 166, 173, 165, 156, 145, 132, 118,
                                    103, 88,  71,  55,  39,  24,  11,  3};

FormPair ExamplePair(int dx, int dy) {
    return {"bundled example", testing::Proportions(kExampleX), testing::Proportions(kExampleY),
            testing::Total(kExampleX), testing::Total(kExampleY), dx, dy};
}

TEST(KernelReferenceEvaluation, EquivalentsAndStandardErrorsAgreeWithPlainSums) {
    const FormPair pairs[] = {BookPair(2, 3), BookPair(0, 0), testing::UnequalPair(3, 3),
                              ExamplePair(0, 0), ExamplePair(6, 6),
                              {"41 points", testing::BetaBinomialForm(40, 4.0, 3.0, 2000.0),
                               testing::BetaBinomialForm(40, 5.0, 3.5, 1800.0), 2000.0, 1800.0, 0, 0},
                              {"41 points, 3/3", testing::BetaBinomialForm(40, 4.0, 3.0, 2000.0),
                               testing::BetaBinomialForm(40, 5.0, 3.5, 1800.0), 2000.0, 1800.0, 3, 3}};
    for (const FormPair& pair : pairs) {
        g_tolerance = std::string_view(pair.name) == "bundled example" ? 2e-12 : 1e-12;
        for (KernelMethod kernel : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform}) {
            SCOPED_TRACE(::testing::Message() << pair.name << ", kernel " << static_cast<int>(kernel));
            KernelResult res;
            ASSERT_EQ(KernelEquate(pair.X(), pair.Y(), {kernel, 0.0}, res), KernelStatus::kOk);
            KernelPresmoothed sx, sy;
            ASSERT_EQ(PresmoothForKernel(pair.px, pair.nx, pair.dx, sx), KernelStatus::kOk);
            ASSERT_EQ(PresmoothForKernel(pair.py, pair.ny, pair.dy, sy), KernelStatus::kOk);
            const Plain kx(kernel, sx.prob, pair.nx, res.h_x), ky(kernel, sy.prob, pair.ny, res.h_y);
            const Plain lx(KernelMethod::kGaussian, sx.prob, pair.nx, res.h_x_linear);
            const Plain ly(KernelMethod::kGaussian, sy.prob, pair.ny, res.h_y_linear);
            for (std::size_t i = 0; i < sx.prob.size(); ++i) {
                const double x = static_cast<double>(i);
                double e = 0.0, g = 0.0, el = 0.0, gl = 0.0;
                std::vector<double> v = Vector(kx, ky, sx, sy, x, e, g);
                const std::vector<double> vl = Vector(lx, ly, sx, sy, x, el, gl);
                ExpectClose(res.equivalent[i], e, "equivalent", i);
                ExpectClose(res.linear_equivalent[i], el, "linear equivalent", i);
                const double p = kx.F(x);
                if (p == 0.0 || p == 1.0) {
                    // The equivalent is an end of the uniform kernel's
                    // support, where the density jumps: which side a rounded
                    // R_j lands on decides g, so only SEE(linear) is compared.
                } else if (g > 0.0) {
                    // F_h carries rounding of a few ulps of 1, so e itself is
                    // known only to within 4 eps / g: where g is small (the
                    // top of the bundled example) SEE and SEED get the change
                    // that moving e that far makes, on top of 1e-12.
                    const double moved = e + 4.0 * std::numeric_limits<double>::epsilon() / g;
                    double em = moved, gm = 0.0;
                    std::vector<double> vm = Vector(kx, ky, sx, sy, x, em, gm, true);
                    ExpectClose(res.see[i], Norm(v), "SEE", i, std::fabs(Norm(vm) - Norm(v)));
                    for (std::size_t k = 0; k < v.size(); ++k) {
                        v[k] -= vl[k];
                        vm[k] -= vl[k];
                    }
                    ExpectClose(res.seed[i], Norm(v), "SEED", i, std::fabs(Norm(vm) - Norm(v)));
                } else {
                    EXPECT_EQ(res.see[i], std::numeric_limits<double>::infinity()) << i;
                }
                ExpectClose(res.see_linear[i], Norm(vl), "linear SEE", i);
            }
            // The bandwidth criterion through the shortened density sums.
            double pen = 0.0;
            for (std::size_t j = 0; j < sx.prob.size(); ++j) {
                const double d = sx.prob[j] - kx.f(static_cast<double>(j));
                pen += d * d;
            }
            const Continuized c = Continuize(kernel, sx.prob, pair.nx, res.h_x);
            EXPECT_LE(std::fabs(KernelPenalty1(c) - pen), 1e-12 * pen);
        }
    }
}

// Forms of more than a thousand score points take prefix sums, windows and,
// for the linear kernel, series against moments instead of sums over every
// score: the same numbers to rounding. 1201-point forms (beta-binomial, the
// lowest and highest scores empty), at scores across the range.
TEST(KernelReferenceEvaluation, LargeFormsAgreeWithPlainSums) {
    const std::vector<double> px = testing::BetaBinomialForm(1200, 4.0, 5.0, 120000.0);
    const std::vector<double> py = testing::BetaBinomialForm(1200, 4.5, 4.2, 116400.0);
    for (int degree : {0, 4}) {
        for (KernelMethod kernel : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform}) {
            SCOPED_TRACE(::testing::Message() << "degree " << degree << ", kernel " << static_cast<int>(kernel));
            const FormPair pair{"1201 points", px, py, 120000.0, 116400.0, degree, degree};
            KernelResult res;
            ASSERT_EQ(KernelEquate(pair.X(), pair.Y(), {kernel, 0.0}, res), KernelStatus::kOk);
            KernelPresmoothed sx, sy;
            ASSERT_EQ(PresmoothForKernel(pair.px, pair.nx, pair.dx, sx), KernelStatus::kOk);
            ASSERT_EQ(PresmoothForKernel(pair.py, pair.ny, pair.dy, sy), KernelStatus::kOk);
            const Plain kx(kernel, sx.prob, pair.nx, res.h_x), ky(kernel, sy.prob, pair.ny, res.h_y);
            const Plain lx(KernelMethod::kGaussian, sx.prob, pair.nx, res.h_x_linear);
            const Plain ly(KernelMethod::kGaussian, sy.prob, pair.ny, res.h_y_linear);
            for (std::size_t i : {150u, 200u, 300u, 420u, 555u, 600u, 700u, 810u, 900u, 1000u, 1050u}) {
                const double x = static_cast<double>(i);
                double e = 0.0, g = 0.0, el = 0.0, gl = 0.0;
                std::vector<double> v = Vector(kx, ky, sx, sy, x, e, g);
                const std::vector<double> vl = Vector(lx, ly, sx, sy, x, el, gl);
                // e itself is known to 4 eps / g (F_h's rounding), SEE to 1e-9.
                const double slack = 4.0 * std::numeric_limits<double>::epsilon() / g;
                EXPECT_NEAR(res.equivalent[i], e, 1e-12 * std::max(1.0, e) + slack) << i;
                EXPECT_NEAR(res.linear_equivalent[i], el, 1e-12 * std::max(1.0, el) + 4e-16 / gl) << i;
                EXPECT_NEAR(res.see[i], Norm(v), 1e-9 * Norm(v)) << i;
                EXPECT_NEAR(res.see_linear[i], Norm(vl), 1e-9 * Norm(vl)) << i;
                for (std::size_t k = 0; k < v.size(); ++k) v[k] -= vl[k];
                EXPECT_NEAR(res.seed[i], Norm(v), 1e-9 * Norm(v)) << i;
            }
        }
    }
}

}  // namespace
}  // namespace moldanix
