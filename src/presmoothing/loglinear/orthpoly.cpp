// Orthonormal polynomials over the score points by the three-term recurrence.
#include "presmoothing/loglinear/orthpoly.h"

#include <cmath>
#include <stdexcept>
#include <new>

namespace moldanix {

int16_t InitOrthPoly(long npoly, long ncat, std::span<const double> hwt, OrthPolyTable& horpoly) {
    horpoly = OrthPolyTable{};
    if (npoly < 1 || ncat < 1 || hwt.size() < static_cast<std::size_t>(ncat)) return 2;

    // The block holds (npoly + 1) * ncat doubles; a size that cannot even be
    // expressed is memory that cannot be obtained.
    const auto rows = static_cast<unsigned long long>(npoly) + 1ULL;
    const auto cols = static_cast<unsigned long long>(ncat);
    const unsigned long long limit = std::vector<double>().max_size();
    if (rows > limit / cols) return 1;

    std::vector<double> hssop;
    try {
        hssop.assign(static_cast<std::size_t>(rows), 0.0);
        horpoly.block.assign(static_cast<std::size_t>(rows * cols), 0.0);
    } catch (const std::bad_alloc&) {
        horpoly = OrthPolyTable{};
        return 1;
    } catch (const std::length_error&) {
        horpoly = OrthPolyTable{};
        return 1;
    }
    horpoly.npoly = npoly;
    horpoly.ncat = ncat;
    const auto n = static_cast<std::size_t>(ncat);
    std::span<const double> x = hwt.first(n);

    // Degree 0.
    std::span<double> p0 = horpoly.row(0);
    for (std::size_t i = 0; i < n; ++i) p0[i] = 1.0;
    hssop[0] = static_cast<double>(ncat);

    // Degree 1: the centred score.
    double sumx = 0.0;
    for (std::size_t i = 0; i < n; ++i) sumx += x[i];
    double alpha = sumx / static_cast<double>(ncat);
    std::span<double> p1 = horpoly.row(1);
    double ss = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        p1[i] = x[i] - alpha;
        ss += p1[i] * p1[i];
    }
    hssop[1] = ss;

    // Degrees 2 and up: P_p = (x - alpha) P_{p-1} - beta P_{p-2}.
    double sumpm2 = hssop[0];
    for (long p = 2; p <= npoly; ++p) {
        std::span<const double> pm1 = horpoly.row(p - 1);
        std::span<const double> pm2 = horpoly.row(p - 2);
        std::span<double> pp = horpoly.row(p);
        double sumpm1 = 0.0;
        double sumxpm1 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double sq = pm1[i] * pm1[i];
            sumpm1 += sq;
            sumxpm1 += x[i] * sq;
        }
        alpha = sumxpm1 / sumpm1;
        const double beta = sumpm1 / sumpm2;
        ss = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            pp[i] = (x[i] - alpha) * pm1[i] - beta * pm2[i];
            ss += pp[i] * pp[i];
        }
        hssop[static_cast<std::size_t>(p)] = ss;
        sumpm2 = sumpm1;
    }

    // Unit length for every row. A zero sum of squares gives an infinite
    // factor and a not-a-number row; a negative one cannot arise from reals.
    for (long p = 0; p <= npoly; ++p) {
        const double factor = 1.0 / std::sqrt(hssop[static_cast<std::size_t>(p)]);
        for (double& v : horpoly.row(p)) v *= factor;
    }
    return 0;
}

void ReleaseOrthPoly(long /*npoly*/, OrthPolyTable& orpoly) {
    orpoly = OrthPolyTable{};
}

}  // namespace moldanix
