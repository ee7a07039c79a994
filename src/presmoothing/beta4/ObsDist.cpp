#include "presmoothing/beta4/ObsDist.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "presmoothing/beta4/GaussJacobi.h"

namespace moldanix {

namespace {

// Contributions below 2^-1060 per term are dropped: together they stay far
// below the rounding of any probability above 1e-300.
constexpr int kDropExp = -1060;
// The binomial terms of one node are carried scaled so that the largest is
// 2^(weight exponent + kHeadroom): the node's contributions then come out as
// one normal factor times values that stay normal down to the drop point.
constexpr int kHeadroom = 100;

}  // namespace

int16_t ObsDensity(long n, double nsamp, std::span<const double, 4> beta,
                   std::span<double> scounts) {
    if (n < 1) return -2;
    if (scounts.size() < static_cast<std::size_t>(n)) return -1;
    const double a = beta[0];
    const double b = beta[1];
    const double lower = beta[2];
    const double upper = beta[3];
    if (!(std::isfinite(a) && std::isfinite(b) && a > 0.0 && b > 0.0)) return -2;
    if (!(lower >= 0.0 && lower < upper && upper <= 1.0)) return -2;
    if (!std::isfinite(nsamp)) return -2;
    const auto cats = static_cast<std::size_t>(n);
    const std::size_t N = cats - 1;
    if (N == 0) {
        scounts[0] = nsamp;
        return 0;
    }
    const double d = upper - lower;
    const double dN = static_cast<double>(N);

    BetaGaussRule rule;
    if (!MakeBetaGaussRule(N / 2 + 1, a, b, rule)) return -2;

    // Ratios of neighbouring binomial coefficients, shared by every node:
    // up[s] = C(N, s+1) / C(N, s), down[s] = C(N, s-1) / C(N, s).
    std::vector<double> up(cats, 0.0);
    std::vector<double> down(cats, 0.0);
    for (std::size_t s = 0; s < N; ++s) {
        up[s] = (dN - static_cast<double>(s)) / static_cast<double>(s + 1);
    }
    for (std::size_t s = 1; s <= N; ++s) {
        down[s] = static_cast<double>(s) / (dN - static_cast<double>(s) + 1.0);
    }
    std::vector<double> terms(cats, 0.0);
    std::vector<double> out(cats, 0.0);

    const double floorTerm = std::ldexp(1.0, kDropExp + kHeadroom);
    for (std::size_t j = 0; j < rule.t.size(); ++j) {
        const int wexp = rule.wexp[j];
        if (wexp < kDropExp) continue;
        // tau and 1 - tau, each from the node's own accurate side.
        const double tau = lower + d * rule.t[j];
        const double tauc = (1.0 - upper) + d * rule.tc[j];
        if (!(tau >= 0.0 && tauc >= 0.0 && tau + tauc > 0.0)) return -2;
        // The binomial (N, tau) terms from the mode outward; they fall
        // monotonically on both sides.
        double modeD = std::floor((dN + 1.0) * tau);
        if (!(modeD >= 0.0)) modeD = 0.0;
        if (modeD > dN) modeD = dN;
        const auto mode = static_cast<std::size_t>(modeD);
        const int scaleExp = wexp + kHeadroom;
        const double head = std::ldexp(1.0, scaleExp);
        terms[mode] = head;
        double sum = head;
        std::size_t hi = mode;
        if (mode < N && tau > 0.0) {
            const double rho = tau / tauc;
            double x = head;
            for (std::size_t s = mode; s < N; ++s) {
                x = x * (up[s] * rho);
                if (!(x >= floorTerm)) break;
                terms[s + 1] = x;
                sum += x;
                hi = s + 1;
            }
        }
        std::size_t lo = mode;
        if (mode > 0 && tauc > 0.0) {
            const double sigma = tauc / tau;
            double x = head;
            for (std::size_t s = mode; s > 0; --s) {
                x = x * (down[s] * sigma);
                if (!(x >= floorTerm)) break;
                terms[s - 1] = x;
                sum += x;
                lo = s - 1;
            }
        }
        // Divided by their sum the terms are the binomial pmf; weight / sum,
        // with both scaled by 2^-scaleExp exactly.
        const double c = std::ldexp(rule.weight[j], wexp - scaleExp) / std::ldexp(sum, -scaleExp);
        for (std::size_t s = lo; s <= hi; ++s) out[s] += c * terms[s];
    }

    for (std::size_t s = 0; s < cats; ++s) {
        out[s] *= nsamp;
        if (!std::isfinite(out[s])) return -2;
    }
    std::copy(out.begin(), out.end(), scounts.begin());
    return 0;
}

void ObsDenK(long n, double k, std::span<double> scounts) {
    if (n < 2 || !std::isfinite(k) || scounts.size() <= static_cast<std::size_t>(n)) return;
    const auto items = static_cast<std::size_t>(n);
    const double dn = static_cast<double>(n);
    const double kn2 = k / (dn * (dn - 1.0));
    // t(x) = x (N - x) f(x), with t(-1) = t(N + 1) = 0; each t is taken from the
    // density before its own correction (the rolling t_next reads f(x + 1)
    // before it is updated).
    auto t = [&](std::size_t x) {
        const double dx = static_cast<double>(x);
        return dx * (dn - dx) * scounts[x];
    };
    double tPrev = 0.0;
    double tCur = t(0);
    for (std::size_t x = 0; x <= items; ++x) {
        const double tNext = x < items ? t(x + 1) : 0.0;
        scounts[x] = scounts[x] - kn2 * (tPrev - 2.0 * tCur + tNext);
        tPrev = tCur;
        tCur = tNext;
    }
}

}  // namespace moldanix
