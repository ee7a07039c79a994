// Kernel equating of forms with runs of empty score points at either end:
// every equivalent against a plain bisection on the same continuized
// distributions, worked out here in long double on the log scale of the
// tail (F_h or 1 - F_h) the score lies in; every SEE, SEED and PRE finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "kernel/KernelFixtures.h"

namespace moldanix {
namespace {

using Real = long double;
constexpr Real kNegInf = -std::numeric_limits<Real>::infinity();

// log K(u) of the kernel in long double, straight from its definition.
Real LogK(KernelMethod kernel, Real u) {
    switch (kernel) {
        case KernelMethod::kLogistic: return u >= 0 ? -std::log1p(std::exp(-u)) : u - std::log1p(std::exp(u));
        case KernelMethod::kUniform:
            if (u <= -0.5L) return kNegInf;
            if (u >= 0.5L) return 0.0L;
            return std::log(u + 0.5L);
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    if (u > -100) return std::log(0.5L * std::erfc(-u / std::sqrt(2.0L)));
    // Further out, Phi(u) = phi(u) R(-u) with the Mills ratio R(z) as the
    // continued fraction 1/(z + 1/(z + 2/(z + 3/(z + ...)))), evaluated from
    // its 60th level.
    const Real z = -u;
    Real tail = z;
    for (int k = 60; k >= 1; --k) tail = z + k / tail;
    return -0.5L * z * z - 0.5L * std::log(2 * std::numbers::pi_v<Real>) - std::log(tail);
}

// One continuized form, its moments and a from the probabilities alone.
struct Reference {
    KernelMethod kernel;
    std::vector<Real> prob;
    Real mean = 0, a = 1, h = 1;

    Reference(KernelMethod k, const std::vector<double>& p, double n, double bandwidth) : kernel(k), h(bandwidth) {
        for (double v : p) prob.push_back(v);
        for (std::size_t j = 0; j < prob.size(); ++j) mean += static_cast<Real>(j) * prob[j];
        Real ss = 0;
        for (std::size_t j = 0; j < prob.size(); ++j) ss += (j - mean) * (j - mean) * prob[j];
        const Real var = n / (n - 1.0L) * ss;
        const Real k2 = k == KernelMethod::kLogistic  ? std::numbers::pi_v<Real> * std::numbers::pi_v<Real> / 3
                        : k == KernelMethod::kUniform ? 1.0L / 12
                                                   : 1.0L;
        a = std::sqrt(var / (var + k2 * h * h));
    }

    // log of sum_j r_j K(sigma R_j(x)): the lower tail F (sigma = 1) or the
    // upper tail 1 - F (sigma = -1).
    Real LogTail(Real x, int sigma) const {
        std::vector<Real> terms;
        for (std::size_t j = 0; j < prob.size(); ++j) {
            if (prob[j] <= 0) continue;
            const Real r = (x - a * j - (1 - a) * mean) / (a * h);
            terms.push_back(std::log(prob[j]) + LogK(kernel, sigma * r));
        }
        const Real top = *std::max_element(terms.begin(), terms.end());
        if (top == kNegInf) return kNegInf;
        Real s = 0;
        for (Real t : terms) s += std::exp(t - top);
        return top + std::log(s);
    }

    // The end of the support (uniform kernel) on the side sigma.
    Real SupportEnd(int sigma) const {
        Real end = sigma > 0 ? std::numeric_limits<Real>::max() : -std::numeric_limits<Real>::max();
        for (std::size_t j = 0; j < prob.size(); ++j) {
            if (prob[j] <= 0) continue;
            const Real e = a * j + (1 - a) * mean - sigma * 0.5L * a * h;
            end = sigma > 0 ? std::min(end, e) : std::max(end, e);
        }
        return end;
    }
};

// e with G(e) = F(x), by bisection on the log scale of the tail of F(x).
Real BisectEquivalent(const Reference& fx, const Reference& gy, Real x) {
    const int sigma = std::exp(fx.LogTail(x, 1)) < 0.5L ? 1 : -1;
    const Real target = fx.LogTail(x, sigma);
    if (target == kNegInf) return gy.SupportEnd(sigma);
    auto phi = [&](Real y) { return sigma * (gy.LogTail(y, sigma) - target); };
    Real lo = -1, hi = static_cast<Real>(gy.prob.size());
    for (Real w = 1; phi(lo) >= 0; w *= 2) lo -= w;
    for (Real w = 1; phi(hi) <= 0; w *= 2) hi += w;
    for (int i = 0; i < 200 && hi - lo > 1e-15L * std::max(1.0L, std::fabs(lo)); ++i) {
        const Real mid = 0.5L * (lo + hi);
        (phi(mid) < 0 ? lo : hi) = mid;
    }
    return 0.5L * (lo + hi);
}

struct TailCase {
    std::string name;
    std::vector<double> cx, cy;  // counts
    int degree = 0;
};

std::string Listed(const std::vector<double>& counts) {
    std::string s;
    for (double v : counts) s += std::to_string(static_cast<long>(v)) + " ";
    return s;
}

// Every score, or with `every` > 1 the 10 lowest and highest scores and
// every `every`-th between them.
void ExpectAgreesWithBisection(const TailCase& c, KernelMethod kernel, std::size_t every = 1) {
    SCOPED_TRACE(c.name + ", kernel " + std::to_string(static_cast<int>(kernel)));
    const double nx = testing::Total(c.cx), ny = testing::Total(c.cy);
    const std::vector<double> px = testing::Proportions(c.cx), py = testing::Proportions(c.cy);
    KernelResult r;
    ASSERT_EQ(KernelEquate({px, nx, c.degree}, {py, ny, c.degree}, {kernel, 0.0}, r), KernelStatus::kOk)
        << "Form X " << Listed(c.cx) << "\nForm Y " << Listed(c.cy);
    const Reference fx(kernel, r.prob_x, nx, r.h_x), gy(kernel, r.prob_y, ny, r.h_y);
    const Reference lx(KernelMethod::kGaussian, r.prob_x, nx, r.h_x_linear);
    const Reference ly(KernelMethod::kGaussian, r.prob_y, ny, r.h_y_linear);
    for (std::size_t i = 0; i < px.size(); ++i) {
        if (every > 1 && i >= 10 && i + 10 < px.size() && i % every != 0) continue;
        const Real x = static_cast<Real>(i);
        const double e = static_cast<double>(BisectEquivalent(fx, gy, x));
        const double el = static_cast<double>(BisectEquivalent(lx, ly, x));
        EXPECT_NEAR(r.equivalent[i], e, 1e-10 * std::max(1.0, std::fabs(e))) << "score " << i;
        EXPECT_NEAR(r.linear_equivalent[i], el, 1e-10 * std::max(1.0, std::fabs(el))) << "score " << i;
        EXPECT_TRUE(std::isfinite(r.see[i]) && r.see[i] >= 0.0) << "score " << i << ": " << r.see[i];
        EXPECT_TRUE(std::isfinite(r.see_linear[i])) << "score " << i;
        EXPECT_TRUE(std::isfinite(r.seed[i])) << "score " << i << ": " << r.seed[i];
        if (i > 0) {
            EXPECT_GE(r.equivalent[i], r.equivalent[i - 1]) << "score " << i;
        }
    }
    for (double pre : r.pre) EXPECT_TRUE(std::isfinite(pre));
}

// The two reported 50-item cases: the four lowest scores empty in both
// forms, and the ten top scores empty on Form X.
const TailCase kLowFour{"four lowest scores empty",
                        {0,  0,  0,  0,  1,  1,  1,  1,  2,  3,  4,  6,  8,  10, 13, 16, 19,
                         22, 26, 30, 35, 39, 43, 48, 52, 56, 59, 63, 65, 67, 69, 69, 69, 68,
                         67, 64, 61, 57, 52, 47, 42, 36, 30, 25, 19, 14, 10, 6,  3,  2,  0},
                        {0,  0,  0,  0,  1,  1,  1,  2,  3,  5,  6,  8,  10, 13, 16, 19, 22,
                         26, 30, 33, 37, 41, 45, 49, 52, 55, 57, 60, 61, 62, 63, 62, 61, 60,
                         58, 55, 51, 47, 43, 38, 34, 29, 24, 19, 15, 11, 7,  5,  3,  1,  0}};
const TailCase kTopTen{"ten top scores of Form X empty",
                       {0,  2,  3,  6,  10, 14, 19, 25, 30, 36, 42, 47, 52, 57, 61, 64, 67,
                        68, 69, 69, 69, 67, 65, 63, 59, 56, 52, 48, 43, 39, 35, 30, 26, 22,
                        19, 16, 13, 10, 8,  6,  4,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},
                       {0,  0,  0,  1,  1,  2,  2,  4,  5,  7,  9,  11, 14, 17, 20, 24, 27,
                        31, 35, 39, 42, 46, 49, 52, 55, 57, 59, 60, 60, 60, 60, 59, 57, 55,
                        52, 49, 45, 41, 37, 33, 28, 24, 20, 16, 12, 9,  6,  4,  2,  1,  0}};

TEST(KernelEmptyTails, ReportedCasesAgreeWithBisection) {
    for (KernelMethod k : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform}) {
        ExpectAgreesWithBisection(kLowFour, k);
        ExpectAgreesWithBisection(kTopTen, k);
    }
}

// Forms of more than a thousand score points, which take prefix sums and
// series instead of sums over every score: 1201 points with 60 empty at the
// bottom of Form X and 90 at the top of Form Y.
TEST(KernelEmptyTails, LargeFormsWithEmptyEndsAgreeWithBisection) {
    std::vector<double> cx(1201, 0.0), cy(1201, 0.0);
    const std::vector<double> sx = testing::BetaBinomialForm(1200, 3.0, 4.0, 1e6);
    const std::vector<double> sy = testing::BetaBinomialForm(1200, 4.0, 3.5, 1e6);
    for (std::size_t j = 60; j < 1201; ++j) cx[j] = std::round(2e5 * sx[j]);
    for (std::size_t j = 0; j + 90 < 1201; ++j) cy[j] = std::round(2e5 * sy[j]);
    for (KernelMethod k : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform})
        ExpectAgreesWithBisection({"1201 points", cx, cy, 0}, k, 113);
    ExpectAgreesWithBisection({"1201 points, degrees 3", cx, cy, 3}, KernelMethod::kGaussian, 113);
}

// Random forms of 12 to 50 score points, beta-binomial in shape, with up to
// twelve empty points at the bottom and the top of each form; unsmoothed,
// and some with log-linear presmoothing (whose fitted tails are tiny).
TEST(KernelEmptyTails, RandomFormsWithEmptyEndsAgreeWithBisection) {
    std::mt19937 gen(20270104);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    auto form = [&](int points) {
        std::vector<double> counts(static_cast<std::size_t>(points), 0.0);
        const int low = pick(0, std::min(12, points / 3)), high = pick(0, std::min(12, points / 3));
        const std::vector<double> shape =
            testing::BetaBinomialForm(points - 1, uniform(1.5, 8.0), uniform(1.5, 8.0), uniform(200.0, 4000.0));
        for (int j = low; j < points - high; ++j) counts[static_cast<std::size_t>(j)] = std::round(3000.0 * shape[static_cast<std::size_t>(j)]);
        // At least two distinct scores held.
        counts[static_cast<std::size_t>(low)] += 1.0;
        counts[static_cast<std::size_t>(points - high - 1)] += 1.0;
        return counts;
    };
    const KernelMethod kernels[] = {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform};
    for (int n = 0; n < 30; ++n) {
        const int jx = pick(12, 50), jy = pick(12, 50);
        TailCase c{"random case " + std::to_string(n), form(jx), form(jy), n % 5 == 4 ? 2 + n % 2 : 0};
        ExpectAgreesWithBisection(c, kernels[n % 3]);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace moldanix
