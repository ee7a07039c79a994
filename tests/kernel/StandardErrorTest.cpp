// Standard errors: SEE and SEED against finite differences of the equating
// function with the bandwidths held fixed, the linear kernel SEE against the
// delta-method formula of linear equating, and SEE against a parametric
// bootstrap.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kernel/KernelFixtures.h"

namespace moldanix {
namespace {

using testing::BookPair;
using testing::FormPair;
using testing::UnequalPair;

// The columns of C for one form; unsmoothed, column k of
// N^-1/2 (D^1/2 - r sqrt(r)') is N^-1/2 sqrt(r_k) (e_k - r).
std::vector<std::vector<double>> Columns(const KernelPresmoothed& f) {
    const std::size_t j = f.prob.size();
    std::vector<std::vector<double>> cols;
    if (f.smoothed()) {
        const auto d = static_cast<std::size_t>(f.columns);
        for (std::size_t k = 0; k < d; ++k) {
            std::vector<double> c(j);
            for (std::size_t i = 0; i < j; ++i) c[i] = f.c[i * d + k];
            cols.push_back(c);
        }
        return cols;
    }
    for (std::size_t k = 0; k < j; ++k) {
        std::vector<double> c(j);
        for (std::size_t i = 0; i < j; ++i)
            c[i] = std::sqrt(f.prob[k]) * ((i == k ? 1.0 : 0.0) - f.prob[i]) / std::sqrt(f.n);
        cols.push_back(c);
    }
    return cols;
}

struct Fixed {
    KernelMethod kernel;
    double hx, hy;
};

// e(x) for the given probabilities with the bandwidths held fixed.
double EquateFixed(const Fixed& k, std::span<const double> r, double n, std::span<const double> s,
                   double m, double x) {
    const Continuized cx = Continuize(k.kernel, r, n, k.hx);
    const Continuized cy = Continuize(k.kernel, s, m, k.hy);
    double y = 0.0;
    // Above the support of the uniform kernel F_h is 1, though the sum of the
    // perturbed probabilities may round to either side of it.
    bool above = k.kernel == KernelMethod::kUniform;
    for (std::size_t j = 0; j < r.size(); ++j)
        if (r[j] > 0.0 && (x - cx.a * static_cast<double>(j) - (1.0 - cx.a) * cx.mean) / (cx.a * cx.h) < 0.5)
            above = false;
    EXPECT_EQ(KernelInverseCdf(cy, above ? 1.0 : KernelCdf(cx, x), y), KernelStatus::kOk);
    return y;
}

// Norms of the finite-difference gradients of e and of e - e_linear along
// every column of C_r and C_s.
void FiniteDifferenceSe(const Fixed& kern, const Fixed& lin, const KernelPresmoothed& fx,
                        const KernelPresmoothed& fy, double x, double& see, double& seed) {
    double ss = 0.0, sd = 0.0;
    for (int form = 0; form < 2; ++form) {
        const KernelPresmoothed& f = form == 0 ? fx : fy;
        for (const std::vector<double>& c : Columns(f)) {
            double norm = 0.0;
            for (double v : c) norm += v * v;
            norm = std::sqrt(norm);
            if (norm == 0.0) continue;
            const double t = 1e-7 / norm;
            std::vector<double> up = f.prob, down = f.prob;
            for (std::size_t i = 0; i < c.size(); ++i) {
                up[i] += t * c[i];
                down[i] -= t * c[i];
            }
            auto e = [&](const Fixed& k, const std::vector<double>& p) {
                return form == 0 ? EquateFixed(k, p, fx.n, fy.prob, fy.n, x)
                                 : EquateFixed(k, fx.prob, fx.n, p, fy.n, x);
            };
            const double de = (e(kern, up) - e(kern, down)) / (2.0 * t);
            const double dl = (e(lin, up) - e(lin, down)) / (2.0 * t);
            ss += de * de;
            sd += (de - dl) * (de - dl);
        }
    }
    see = std::sqrt(ss);
    seed = std::sqrt(sd);
}

// The book's pair with Form X scores 0, 1 and 20 empty: with the uniform
// kernel F_h(0) = 0 and F_h(20) = 1, so e(0) and e(20) are the ends of the
// support of G_h, whose SEE is the rate at which those ends move.
FormPair EmptyEndsPair() {
    FormPair p = BookPair(0, 0);
    p.name = "book, Form X 0, 1, 20 empty";
    p.px[0] = p.px[1] = p.px[20] = 0.0;
    double sum = 0.0;
    for (double v : p.px) sum += v;
    for (double& v : p.px) v /= sum;
    return p;
}

TEST(KernelStandardErrors, SeeAndSeedMatchFiniteDifferencesWithTheBandwidthsFixed) {
    // The delta-method formula takes the derivative of sigma^2 as if it were
    // the population variance; the equating function uses N/(N-1) times it,
    // so with the real sample sizes the two differ by O(1/N) (relative
    // tolerance 1e-3 at N near 1450, 2000). With N = 1e9 that factor is 1
    // to 1e-9 and what is left is the O(step^2) error of the central
    // differences, far below the 1e-6 relative tolerance.
    struct Case {
        KernelMethod kernel;
        FormPair pair;
        double scale_n;  // 0: the real sample sizes
        double tol;
    };
    const Case cases[] = {
        {KernelMethod::kGaussian, BookPair(2, 3), 0.0, 5e-3},
        {KernelMethod::kGaussian, BookPair(2, 3), 1e9, 1e-6},
        {KernelMethod::kGaussian, BookPair(0, 0), 1e9, 1e-6},
        {KernelMethod::kLogistic, BookPair(2, 3), 1e9, 1e-6},
        {KernelMethod::kUniform, BookPair(2, 3), 1e9, 1e-6},
        {KernelMethod::kGaussian, UnequalPair(3, 4), 1e9, 1e-6},
        {KernelMethod::kLogistic, UnequalPair(0, 0), 0.0, 5e-3},
        {KernelMethod::kGaussian, UnequalPair(0, 0), 1e9, 1e-6},
        {KernelMethod::kUniform, EmptyEndsPair(), 1e9, 1e-6},
        {KernelMethod::kGaussian, EmptyEndsPair(), 1e9, 1e-6},
    };
    for (const Case& c : cases) {
        FormPair pair = c.pair;
        if (c.scale_n > 0.0) pair.nx = pair.ny = c.scale_n;
        SCOPED_TRACE(std::string(pair.name) + " degrees " + std::to_string(pair.dx) + "," +
                     std::to_string(pair.dy) + " kernel " + std::to_string(static_cast<int>(c.kernel)) +
                     " n " + std::to_string(pair.nx));
        KernelResult r;
        ASSERT_EQ(KernelEquate(pair.X(), pair.Y(), {c.kernel, 0.0}, r), KernelStatus::kOk);
        KernelPresmoothed fx, fy;
        ASSERT_EQ(PresmoothForKernel(pair.px, pair.nx, pair.dx, fx), KernelStatus::kOk);
        ASSERT_EQ(PresmoothForKernel(pair.py, pair.ny, pair.dy, fy), KernelStatus::kOk);
        const Fixed kern{c.kernel, r.h_x, r.h_y};
        const Fixed lin{KernelMethod::kGaussian, r.h_x_linear, r.h_y_linear};
        const std::size_t last = r.equivalent.size() - 1;
        for (std::size_t x : {std::size_t{0}, std::size_t{7}, std::size_t{13}, last}) {
            SCOPED_TRACE(x);
            double see = 0.0, seed = 0.0;
            FiniteDifferenceSe(kern, lin, fx, fy, static_cast<double>(x), see, seed);
            EXPECT_NEAR(r.see[x] / see, 1.0, c.tol);
            EXPECT_NEAR(r.seed[x] / seed, 1.0, c.tol);
        }
    }
}

TEST(KernelStandardErrors, LinearSeeIsTheDeltaMethodSeeOfLinearEquating) {
    // e = mu_Y + sigma_Y z, z = (x - mu_X)/sigma_X. Under the fitted model (or
    // the multinomial) Var(mean) = m2/N, Cov(mean, var) = m3/N and
    // Var(var) = (m4 - m2^2)/N, so
    // SEE^2 = sigma_Y^2 sum over forms of (1 + z g + z^2 (k - 1)/4)/N, with
    // the skewness g and kurtosis k of each form. With N = 1e9 the N/(N-1)
    // factor is 1; what is left is the O(1/h^2) gap between h = 1000 sigma
    // and linear equating (relative tolerance 1e-5).
    const FormPair pairs[] = {BookPair(2, 3), BookPair(0, 0), UnequalPair(4, 3), UnequalPair(0, 0)};
    for (FormPair pair : pairs) {
        pair.nx = 1e9;
        pair.ny = 2e9;
        SCOPED_TRACE(std::string(pair.name) + " degrees " + std::to_string(pair.dx));
        KernelResult r;
        ASSERT_EQ(KernelEquate(pair.X(), pair.Y(), {KernelMethod::kUniform, 0.0}, r), KernelStatus::kOk);
        const std::vector<double>& px = r.prob_x;
        const std::vector<double>& py = r.prob_y;
        const double mx = testing::Mean(px), vx = testing::Central(px, 2);
        const double vy = testing::Central(py, 2);
        auto term = [](std::span<const double> p, double z) {
            const double v = testing::Central(p, 2);
            const double g = testing::Central(p, 3) / std::pow(v, 1.5);
            const double k = testing::Central(p, 4) / (v * v);
            return 1.0 + z * g + z * z * (k - 1.0) / 4.0;
        };
        for (std::size_t x = 0; x < px.size(); ++x) {
            const double z = (static_cast<double>(x) - mx) / std::sqrt(vx);
            const double see = std::sqrt(vy * (term(px, z) / pair.nx + term(py, z) / pair.ny));
            EXPECT_NEAR(r.see_linear[x] / see, 1.0, 1e-5) << x;
        }
    }
}

// Multinomial counts by conditional binomials.
std::vector<double> Multinomial(std::mt19937_64& rng, std::span<const double> p, int n) {
    std::vector<double> counts(p.size(), 0.0);
    double rest = 1.0;
    int left = n;
    for (std::size_t j = 0; j < p.size() && left > 0; ++j) {
        const double q = j + 1 == p.size() ? 1.0 : std::min(1.0, p[j] / rest);
        std::binomial_distribution<int> b(left, q);
        const int k = b(rng);
        counts[j] = k;
        left -= k;
        rest -= p[j];
        if (rest <= 0.0) rest = 1e-300;
    }
    return counts;
}

TEST(KernelStandardErrors, SeeAgreesWithAParametricBootstrap) {
    // 2000 samples from the fitted distributions, each refitted and equated
    // twice: with the bandwidths held at the original ones (what the delta
    // method differentiates) and with bandwidths chosen anew. The standard
    // deviation of 2000 replications has a relative sampling error near
    // 1/sqrt(2 * 2000) = 1.6%, and the delta method itself is off by a few
    // percent at these sample sizes (about -2.5% at x = 0 in a 4000-sample
    // run); 8% covers both. At the top score the bandwidth chosen anew
    // lowers the bootstrap SE by about 7% (the same at ten times the sample
    // size: a first-order effect that SEE leaves out), so there it gets 15%.
    const FormPair book = BookPair(2, 3);
    KernelResult ref;
    ASSERT_EQ(KernelEquate(book.X(), book.Y(), {KernelMethod::kGaussian, 0.0}, ref), KernelStatus::kOk);
    std::mt19937_64 rng(20040101);
    const int reps = 2000;
    const std::size_t points[] = {0, 5, 10, 15, 20};
    double sum[2][5] = {}, sum2[2][5] = {};
    for (int b = 0; b < reps; ++b) {
        const std::vector<double> px = testing::Proportions(Multinomial(rng, ref.prob_x, 1453));
        const std::vector<double> py = testing::Proportions(Multinomial(rng, ref.prob_y, 1455));
        KernelResult r;
        ASSERT_EQ(KernelEquate({px, 1453.0, 2}, {py, 1455.0, 3}, {KernelMethod::kGaussian, 0.0}, r),
                  KernelStatus::kOk);
        const Fixed fixed{KernelMethod::kGaussian, ref.h_x, ref.h_y};
        for (std::size_t i = 0; i < 5; ++i) {
            const double anew = r.equivalent[points[i]];
            const double held = EquateFixed(fixed, r.prob_x, 1453.0, r.prob_y, 1455.0,
                                            static_cast<double>(points[i]));
            sum[0][i] += anew;
            sum2[0][i] += anew * anew;
            sum[1][i] += held;
            sum2[1][i] += held * held;
        }
    }
    for (int k = 0; k < 2; ++k)
        for (std::size_t i = 0; i < 5; ++i) {
            const double mean = sum[k][i] / reps;
            const double sd = std::sqrt((sum2[k][i] - reps * mean * mean) / (reps - 1));
            const double tol = k == 0 && points[i] == 20 ? 0.15 : 0.08;
            EXPECT_NEAR(sd / ref.see[points[i]], 1.0, tol)
                << (k == 0 ? "bandwidth anew" : "bandwidth held") << " x = " << points[i]
                << " bootstrap " << sd << " analytic " << ref.see[points[i]];
        }
}

}  // namespace
}  // namespace moldanix
