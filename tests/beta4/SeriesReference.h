// The exact finite series of the beta compound binomial, O(N^3) time and
// O(N^2) memory: the reference the quadrature in the program is checked
// against. tau = lower + d t turns tau^s (1 - tau)^(N-s) into d^N times a
// double binomial expansion in t and 1 - t, whose beta integrals are ratios
// of rising factorials; the triangle m3 holds them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace beta4series {

inline void CalcM15(long n, double para, std::span<double> m) {
    if (n < 1 || m.size() < static_cast<std::size_t>(n)) return;
    const auto last = static_cast<std::size_t>(n) - 1;
    m[last] = 1.0;
    for (std::size_t i = 1; i <= last; ++i) {
        m[last - i] = m[last - i + 1] * (para + static_cast<double>(i) - 1.0) / static_cast<double>(i);
    }
}

inline int16_t CalcM24(long n, double para, std::span<double> m) {
    if (n < 1 || m.size() < static_cast<std::size_t>(n)) return -2;
    const auto count = static_cast<std::size_t>(n);
    const double dn = static_cast<double>(n);
    m[0] = 1.0;
    for (std::size_t i = 1; i < count; ++i) {
        const double di = static_cast<double>(i);
        m[i] = m[i - 1] * para * (dn - di) / di;
        if (!std::isfinite(m[i])) return -2;
    }
    return 0;
}

inline void CalcM3(long nitems, std::span<const double, 4> beta, std::vector<std::vector<double>>& m3) {
    if (nitems < 1) {
        m3.clear();
        return;
    }
    const auto n = static_cast<std::size_t>(nitems);
    const std::size_t last = n - 1;  // N, the number of items
    m3.resize(n);
    for (std::size_t r = 0; r < n; ++r) m3[r].resize(n - r);

    const double ab = beta[0] + beta[1];
    const double dN = static_cast<double>(last);
    const double dn = static_cast<double>(n);
    // Column 0 from the bottom row up: m3[r][0] = (N - r)! / (a + b)_{N-r}.
    m3[last][0] = 1.0;
    for (std::size_t r = last; r-- > 0;) {
        const double dr = static_cast<double>(r);
        m3[r][0] = m3[r + 1][0] * (dN - dr) / (ab + dN - dr - 1.0);
    }
    for (std::size_t r = last; r-- > 0;) {
        const std::size_t i = last - r;
        const double di = static_cast<double>(i);
        std::vector<double>& row = m3[r];
        for (std::size_t j = 1; j <= i; ++j) {
            const double dj = static_cast<double>(j);
            row[j] = row[j - 1] * (ab + di - dj) / (dn - dj);
        }
    }
}

inline bool AllFinite(std::span<const double> v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

inline double dotprod(long n, std::span<const double> v1, std::span<const double> v2) {
    if (n <= 0) return 0.0;
    const std::size_t m = std::min({static_cast<std::size_t>(n), v1.size(), v2.size()});
    // The innermost loop of the O(n^3) series: plain pointers keep it fast in
    // unoptimised builds too.
    const double* a = v1.data();
    const double* b = v2.data();
    double sum = 0.0;
    for (std::size_t i = 0; i < m; ++i) sum += a[i] * b[i];
    return sum;
}

// The old program's density: status 0, -1 (memory, short output) or -2
// (d^N underflows, a coefficient overflows, a non-finite result).
inline int16_t SeriesDensity(long n, double nsamp, std::span<const double, 4> beta,
                             std::span<double> scounts) {
    if (n < 1) return -2;
    if (scounts.size() < static_cast<std::size_t>(n)) return -1;
    const auto cats = static_cast<std::size_t>(n);
    const std::size_t last = cats - 1;  // N

    // A range that is not positive holds no distribution (an even N would
    // otherwise make d^N positive for upper < lower).
    const double d = beta[3] - beta[2];
    if (!(d > 0.0)) return -2;
    double dconst = std::pow(d, static_cast<double>(last));
    if (!(dconst > 0.0)) return -2;
    dconst = dconst * nsamp;

    std::vector<double> m1;
    std::vector<double> m2;
    std::vector<double> m4;
    std::vector<double> m5;
    std::vector<double> prod1;
    std::vector<double> prod2;
    std::vector<double> out;
    std::vector<std::vector<double>> m3;
    try {
        m1.assign(cats, 0.0);
        m2.assign(cats, 0.0);
        m4.assign(cats, 0.0);
        m5.assign(cats, 0.0);
        prod1.assign(cats, 0.0);
        prod2.assign(cats, 0.0);
        out.assign(cats, 0.0);
        m3.resize(cats);
        for (std::size_t r = 0; r < cats; ++r) m3[r].assign(cats - r, 0.0);
    } catch (...) {
        return -1;
    }

    CalcM15(n, beta[0], m1);
    CalcM15(n, beta[1], m5);
    if (CalcM24(n, beta[2] / d, m2) != 0) return -2;
    if (CalcM24(n, (1.0 - beta[3]) / d, m4) != 0) return -2;
    CalcM3(n, beta, m3);
    if (!AllFinite(m1) || !AllFinite(m5)) return -2;
    for (const auto& row : m3) {
        if (!AllFinite(row)) return -2;
    }

    const std::span<const double> m5s(m5);
    for (std::size_t s = 0; s <= last; ++s) {
        for (std::size_t j = 0; j <= s; ++j) prod1[j] = m1[last - s + j] * m2[j];
        const std::size_t rows = last - s;
        for (std::size_t r = 0; r <= rows; ++r) {
            prod2[r] = dotprod(static_cast<long>(s + 1), prod1, m3[r]);
        }
        for (std::size_t r = 0; r <= rows; ++r) prod1[r] = prod2[r] * m4[r];
        out[s] = dconst * dotprod(static_cast<long>(rows + 1), prod1, m5s.subspan(s));
    }
    if (!AllFinite(out)) return -2;
    std::copy(out.begin(), out.end(), scounts.begin());
    return 0;
}

}  // namespace beta4series
