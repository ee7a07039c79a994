// Independent reference computations for the beta compound binomial tests:
// closed-form moments of the four-parameter beta, the beta-binomial pmf via
// lgamma, and the compound binomial by Gauss-Legendre quadrature.
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace beta4ref {

struct Beta4 {
    double alpha, beta, lower, upper;
};

// E[tau^r], r = 1..4, of beta(a, b) stretched to [l, u]: binomial expansion of
// (l + d t)^r with E[t^j] = prod_{i<j} (a + i) / (a + b + i).
inline std::array<double, 4> RawMoments(const Beta4& p) {
    std::array<long double, 5> et{1.0L, 0, 0, 0, 0};
    for (std::size_t j = 1; j <= 4; ++j) {
        const double k = static_cast<double>(j) - 1.0;
        et[j] = et[j - 1] * (p.alpha + k) / (p.alpha + p.beta + k);
    }
    const long double l = p.lower;
    const long double d = p.upper - p.lower;
    const long double c[5][5] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
    std::array<double, 4> out{};
    for (std::size_t r = 1; r <= 4; ++r) {
        long double s = 0;
        for (std::size_t j = 0; j <= r; ++j) {
            s += c[r][j] * std::pow(l, static_cast<int>(r - j)) * std::pow(d, static_cast<int>(j)) * et[j];
        }
        out[r - 1] = static_cast<double>(s);
    }
    return out;
}

// Mean, sd, skewness, kurtosis of scale * tau from raw moments of tau.
inline std::array<double, 4> CentralMoments(const std::array<double, 4>& raw, double scale) {
    const long double m1 = raw[0], m2 = raw[1], m3 = raw[2], m4 = raw[3];
    const long double var = m2 - m1 * m1;
    const long double c3 = m3 - 3 * m1 * m2 + 2 * m1 * m1 * m1;
    const long double c4 = m4 - 4 * m1 * m3 + 6 * m1 * m1 * m2 - 3 * m1 * m1 * m1 * m1;
    const long double sd = std::sqrt(var);
    return {static_cast<double>(scale * m1), static_cast<double>(scale * sd),
            static_cast<double>(c3 / (sd * sd * sd)), static_cast<double>(c4 / (var * var))};
}

// True-score moment vector (mean, sd, skewness, kurtosis of n * tau).
inline std::array<double, 4> TrueMoments(const Beta4& p, long n) {
    return CentralMoments(RawMoments(p), static_cast<double>(n));
}

// Moments of a distribution given as a vector over scores 0..N.
inline std::array<double, 4> DistMoments(const std::vector<double>& f) {
    long double tot = 0, m1 = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        tot += f[i];
        m1 += static_cast<long double>(i) * f[i];
    }
    m1 /= tot;
    long double c2 = 0, c3 = 0, c4 = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const long double d = static_cast<long double>(i) - m1;
        c2 += d * d * f[i] / tot;
        c3 += d * d * d * f[i] / tot;
        c4 += d * d * d * d * f[i] / tot;
    }
    const long double sd = std::sqrt(c2);
    return {static_cast<double>(m1), static_cast<double>(sd), static_cast<double>(c3 / (sd * sd * sd)),
            static_cast<double>(c4 / (c2 * c2))};
}

// Beta-binomial pmf over 0..N via log-gamma functions.
inline std::vector<double> BetaBinomial(long N, double a, double b) {
    std::vector<double> p(static_cast<std::size_t>(N) + 1);
    const long double lb = std::lgamma(static_cast<long double>(a) + b) -
                           std::lgamma(static_cast<long double>(a)) -
                           std::lgamma(static_cast<long double>(b));
    for (long x = 0; x <= N; ++x) {
        const long double lc = std::lgamma(N + 1.0L) - std::lgamma(x + 1.0L) - std::lgamma(N - x + 1.0L);
        const long double lv = lc + std::lgamma(x + static_cast<long double>(a)) +
                               std::lgamma(N - x + static_cast<long double>(b)) -
                               std::lgamma(N + static_cast<long double>(a) + b) + lb;
        p[static_cast<std::size_t>(x)] = static_cast<double>(std::exp(lv));
    }
    return p;
}

// Gauss-Legendre nodes and weights on [-1, 1] by Newton's method on the
// three-term recurrence, in long double.
inline void GaussLegendre(int m, std::vector<long double>& x, std::vector<long double>& w) {
    x.assign(static_cast<std::size_t>(m), 0);
    w.assign(static_cast<std::size_t>(m), 0);
    const long double pi = std::numbers::pi_v<long double>;
    for (int i = 0; i < m; ++i) {
        long double z = std::cos(pi * (i + 0.75L) / (m + 0.5L));
        long double dp = 0;
        for (int it = 0; it < 100; ++it) {
            long double p0 = 1, p1 = z;
            for (int k = 2; k <= m; ++k) {
                const long double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = m * (z * p1 - p0) / (z * z - 1);
            const long double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-19L) break;
        }
        x[static_cast<std::size_t>(i)] = z;
        w[static_cast<std::size_t>(i)] = 2 / ((1 - z * z) * dp * dp);
    }
}

// Compound binomial proportions over 0..N of binomial(N, tau) with tau
// following p, by quadrature of the binomial against the beta density.
// tau = l + d sin^2(theta) turns t^(a-1) (1-t)^(b-1) dt into
// 2 sin^(2a-1) cos^(2b-1) d theta, smooth on [0, pi/2] for half-integer shapes.
inline std::vector<double> CompoundBinomial(long N, const Beta4& p, int nodes = 160) {
    std::vector<long double> gx, gw;
    GaussLegendre(nodes, gx, gw);
    const long double half = std::numbers::pi_v<long double> / 4;  // theta = half (1 + z)
    std::vector<long double> acc(static_cast<std::size_t>(N) + 1, 0);
    for (std::size_t q = 0; q < gx.size(); ++q) {
        const long double th = half * (1 + gx[q]);
        const long double s = std::sin(th), c = std::cos(th);
        const long double t = s * s;
        const long double wt = gw[q] * half * 2 * std::pow(s, 2 * p.alpha - 1) * std::pow(c, 2 * p.beta - 1);
        const long double tau = p.lower + (p.upper - p.lower) * t;
        for (long x = 0; x <= N; ++x) {
            const long double lc = std::lgamma(N + 1.0L) - std::lgamma(x + 1.0L) - std::lgamma(N - x + 1.0L);
            acc[static_cast<std::size_t>(x)] +=
                wt * std::exp(lc + x * std::log(tau) + (N - x) * std::log1p(-tau));
        }
    }
    long double tot = 0;
    for (long double v : acc) tot += v;
    std::vector<double> out(acc.size());
    for (std::size_t i = 0; i < acc.size(); ++i) out[i] = static_cast<double>(acc[i] / tot);
    return out;
}

}  // namespace beta4ref
