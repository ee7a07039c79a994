// Bandwidth selection: the closed-form zero of the uniform kernel's PEN1, a
// brute-force grid of PEN1, a plain golden-section search, and the
// two-stage search with the PEN2 penalty.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/KernelFixtures.h"

namespace moldanix {
namespace {

using testing::BookPair;
using testing::FormPair;
using testing::UnequalPair;

// The probabilities the bandwidth is chosen for (fitted when presmoothed).
std::vector<double> Fitted(std::span<const double> p, double n, int degree) {
    KernelPresmoothed f;
    EXPECT_EQ(PresmoothForKernel(p, n, degree, f), KernelStatus::kOk);
    return f.prob;
}

double Pen1(KernelMethod k, std::span<const double> p, double n, double h) {
    return KernelPenalty1(Continuize(k, p, n, h));
}

// Golden-section search alone, no parabolic steps.
double GoldenSection(KernelMethod k, std::span<const double> p, double n, double lo, double hi) {
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
    double fc = Pen1(k, p, n, c), fd = Pen1(k, p, n, d);
    const double tol = std::sqrt(std::numeric_limits<double>::epsilon());
    while (hi - lo > tol) {
        if (fc < fd) {
            hi = d; d = c; fd = fc;
            c = hi - g * (hi - lo); fc = Pen1(k, p, n, c);
        } else {
            lo = c; c = d; fc = fd;
            d = lo + g * (hi - lo); fd = Pen1(k, p, n, d);
        }
    }
    return 0.5 * (lo + hi);
}

struct BandwidthCase {
    const char* name;
    KernelMethod kernel;
    std::vector<double> prob;
    double n;
};

std::vector<BandwidthCase> Cases() {
    const FormPair b = BookPair(0, 0);
    const FormPair u = UnequalPair(0, 0);
    const std::vector<double> bx = Fitted(b.px, b.nx, 2), by = Fitted(b.py, b.ny, 3);
    return {
        {"book X fitted, gaussian", KernelMethod::kGaussian, bx, b.nx},
        {"book Y fitted, gaussian", KernelMethod::kGaussian, by, b.ny},
        {"book X raw, gaussian", KernelMethod::kGaussian, b.px, b.nx},
        {"book Y raw, gaussian", KernelMethod::kGaussian, b.py, b.ny},
        {"book X fitted, logistic", KernelMethod::kLogistic, bx, b.nx},
        {"book Y raw, logistic", KernelMethod::kLogistic, b.py, b.ny},
        {"book X fitted, uniform", KernelMethod::kUniform, bx, b.nx},
        {"41 points raw, gaussian", KernelMethod::kGaussian, u.py, u.ny},
        {"31 points raw, uniform", KernelMethod::kUniform, u.px, u.nx},
    };
}

TEST(KernelBandwidth, UniformPen1VanishesWhereTheKernelPiecesTile) {
    // With a h = 1 the pieces of width a h centred near the scores tile the
    // line and f_h(x_j) = r_j: h = sigma / sqrt(sigma^2 - 1/12).
    for (const BandwidthCase& c : Cases()) {
        if (c.kernel != KernelMethod::kUniform) continue;
        SCOPED_TRACE(c.name);
        double mean = 0.0, var = 0.0;
        ComputeKernelScoreMoments(c.prob, c.n, mean, var);
        const double tile = std::sqrt(var) / std::sqrt(var - 1.0 / 12.0);
        EXPECT_LT(Pen1(c.kernel, c.prob, c.n, tile), 1e-28);
        EXPECT_GT(Pen1(c.kernel, c.prob, c.n, 0.99 * tile), 1e-8);
        EXPECT_GT(Pen1(c.kernel, c.prob, c.n, 1.01 * tile), 1e-8);
        double h = 0.0;
        ASSERT_EQ(SelectBandwidth(c.kernel, c.prob, c.n, 0.0, h), KernelStatus::kOk);
        EXPECT_NEAR(h, tile, 1e-7);
    }
}

TEST(KernelBandwidth, MatchesABruteForceGridAndPlainGoldenSection) {
    // A grid of step 1e-3 over (0, upper], refined with step 1e-5 within
    // 2e-3 of its best point: the selected h must be within a fine step of
    // the grid's best and at least as good as it.
    for (const BandwidthCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        double h = 0.0;
        ASSERT_EQ(SelectBandwidth(c.kernel, c.prob, c.n, 0.0, h), KernelStatus::kOk);
        const double upper = KernelBandwidthUpper(c.kernel);
        double best = 0.0, best_value = std::numeric_limits<double>::infinity();
        auto scan = [&](double from, double to, double step) {
            for (double g = from; g <= to; g += step) {
                if (g <= 0.0) continue;
                const double v = Pen1(c.kernel, c.prob, c.n, g);
                if (v < best_value) { best_value = v; best = g; }
            }
        };
        scan(1e-3, upper, 1e-3);
        scan(best - 2e-3, std::min(best + 2e-3, upper), 1e-5);
        EXPECT_NEAR(h, best, 1.5e-5);
        EXPECT_LE(Pen1(c.kernel, c.prob, c.n, h), best_value * (1.0 + 1e-12) + 1e-30);
        EXPECT_NEAR(h, GoldenSection(c.kernel, c.prob, c.n, 0.0, upper), 1e-6);
    }
}

TEST(KernelBandwidth, SecondPenaltyOnlyMovesTheBandwidthUpToRemoveValleys) {
    // A toothed distribution: every other score is rare, so the PEN1 optimum
    // follows the teeth and f_h has valleys; PEN2 counts them.
    std::vector<double> teeth(21);
    for (std::size_t j = 0; j < teeth.size(); ++j) teeth[j] = (j % 2 == 0 ? 3.0 : 1.0) * (1.0 + 0.1 * static_cast<double>(j));
    double total = 0.0;
    for (double v : teeth) total += v;
    for (double& v : teeth) v /= total;
    const double n = 1000.0;

    double h1 = 0.0, h = 0.0;
    ASSERT_EQ(SelectBandwidth(KernelMethod::kGaussian, teeth, n, 0.0, h1), KernelStatus::kOk);
    ASSERT_GT(KernelPenalty2(Continuize(KernelMethod::kGaussian, teeth, n, h1)), 0.0);
    ASSERT_EQ(SelectBandwidth(KernelMethod::kGaussian, teeth, n, 1.0, h), KernelStatus::kOk);
    EXPECT_GT(h, h1);
    EXPECT_EQ(KernelPenalty2(Continuize(KernelMethod::kGaussian, teeth, n, h)), 0.0);
    // The second stage minimises PEN1 + PEN2 over [h1, 4]: check on a grid.
    double best_value = std::numeric_limits<double>::infinity();
    for (double g = h1; g <= 4.0; g += 2.5e-4) {
        const Continuized c = Continuize(KernelMethod::kGaussian, teeth, n, g);
        best_value = std::min(best_value, KernelPenalty1(c) + KernelPenalty2(c));
    }
    const Continuized c = Continuize(KernelMethod::kGaussian, teeth, n, h);
    EXPECT_LE(KernelPenalty1(c) + KernelPenalty2(c), best_value + 1e-9);

    // A smooth distribution has no valleys: the penalty changes nothing
    // beyond the search tolerance, and the uniform kernel ignores it.
    const std::vector<double> smooth = Fitted(BookPair(0, 0).px, 1453.0, 2);
    for (KernelMethod k : {KernelMethod::kGaussian, KernelMethod::kUniform}) {
        ASSERT_EQ(SelectBandwidth(k, smooth, 1453.0, 0.0, h1), KernelStatus::kOk);
        ASSERT_EQ(SelectBandwidth(k, smooth, 1453.0, 5.0, h), KernelStatus::kOk);
        EXPECT_NEAR(h, h1, 1e-6);
    }
}

}  // namespace
}  // namespace moldanix
