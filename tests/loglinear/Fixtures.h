// Shared score distributions and an independent maximum-likelihood fit used
// as the reference for the log-linear tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace moldanix::testing {

// A negatively skewed 41-point distribution of 4002 examinees (a 40-item
// test), with empty categories at the bottom of the scale.
inline std::vector<double> Counts41() {
    return {
        0,   0,   0,   1,   1,   3,   5,   8,   12,  17,  24,  31,  35,  55,
        66,  81,  80,  93,  116, 136, 162, 174, 197, 192, 218, 228, 214, 258,
        234, 238, 197, 181, 169, 151, 135, 106, 76,  51,  33,  19,  5};
}

inline std::vector<double> Scores(std::size_t ncat, double first = 0.0) {
    std::vector<double> s(ncat);
    for (std::size_t i = 0; i < ncat; ++i) s[i] = first + static_cast<double>(i);
    return s;
}

struct ReferenceFit {
    std::vector<long double> fit;
    long double deviance = 0.0L;
    bool converged = false;
};

// Poisson log-linear fit on raw powers of z = (x - centre) / halfwidth, by
// damped Newton's method in long double with Gaussian elimination, run until
// the step no longer changes the parameters. Shares no code or basis with the
// fit under test.
inline ReferenceFit FitByNewtonOnPowers(const std::vector<double>& x, const std::vector<double>& raw,
                                        int degree) {
    using LD = long double;
    const std::size_t n = x.size();
    const std::size_t p = static_cast<std::size_t>(degree) + 1;
    LD lo = x[0], hi = x[0];
    for (double v : x) {
        lo = std::fmin(lo, static_cast<LD>(v));
        hi = std::fmax(hi, static_cast<LD>(v));
    }
    const LD centre = (lo + hi) / 2, half = (hi - lo) / 2;
    std::vector<std::vector<LD>> X(n, std::vector<LD>(p));
    for (std::size_t i = 0; i < n; ++i) {
        const LD z = (static_cast<LD>(x[i]) - centre) / half;
        LD v = 1;
        for (std::size_t j = 0; j < p; ++j, v *= z) X[i][j] = v;
    }
    LD total = 0;
    for (double r : raw) total += r;

    auto eta_of = [&](const std::vector<LD>& b, std::size_t i) {
        LD e = 0;
        for (std::size_t j = 0; j < p; ++j) e += b[j] * X[i][j];
        return e;
    };
    auto loglik = [&](const std::vector<LD>& b) {
        LD l = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const LD e = eta_of(b, i);
            l += static_cast<LD>(raw[i]) * e - std::exp(e);
        }
        return l;
    };

    std::vector<LD> b(p, 0);
    b[0] = std::log((total + static_cast<LD>(n) / 2) / static_cast<LD>(n));
    ReferenceFit out;
    for (int iter = 0; iter < 500 && !out.converged; ++iter) {
        std::vector<LD> m(n);
        for (std::size_t i = 0; i < n; ++i) m[i] = std::exp(eta_of(b, i));
        // Augmented system [H | g] with H = X'MX, g = X'(raw - m).
        std::vector<std::vector<LD>> A(p, std::vector<LD>(p + 1, 0));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < p; ++j) {
                for (std::size_t k = 0; k < p; ++k) A[j][k] += X[i][j] * m[i] * X[i][k];
                A[j][p] += X[i][j] * (static_cast<LD>(raw[i]) - m[i]);
            }
        for (std::size_t c = 0; c < p; ++c) {
            std::size_t piv = c;
            for (std::size_t r = c + 1; r < p; ++r)
                if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
            std::swap(A[c], A[piv]);
            for (std::size_t r = c + 1; r < p; ++r) {
                const LD f = A[r][c] / A[c][c];
                for (std::size_t k = c; k <= p; ++k) A[r][k] -= f * A[c][k];
            }
        }
        std::vector<LD> step(p);
        for (std::size_t c = p; c-- > 0;) {
            LD s = A[c][p];
            for (std::size_t k = c + 1; k < p; ++k) s -= A[c][k] * step[k];
            step[c] = s / A[c][c];
        }
        // Halve the step until the likelihood does not fall.
        const LD l0 = loglik(b);
        LD t = 1;
        std::vector<LD> trial(p);
        for (int h = 0; h < 60; ++h, t /= 2) {
            for (std::size_t j = 0; j < p; ++j) trial[j] = b[j] + t * step[j];
            if (loglik(trial) >= l0) break;
        }
        bool moved = false;
        for (std::size_t j = 0; j < p; ++j) {
            if (trial[j] != b[j] && std::fabs(trial[j] - b[j]) > 1e-17L * (1 + std::fabs(b[j])))
                moved = true;
            b[j] = trial[j];
        }
        out.converged = !moved;
    }
    out.fit.resize(n);
    out.deviance = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const LD m = std::exp(eta_of(b, i));
        const LD r = static_cast<LD>(raw[i]);
        out.fit[i] = m;
        out.deviance += (r > 0 ? r * std::log(r / m) : 0) - (r - m);
    }
    out.deviance *= 2;
    return out;
}

}  // namespace moldanix::testing
