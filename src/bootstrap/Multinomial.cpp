#include "bootstrap/Multinomial.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace moldanix {

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// Below this n * min(p, 1 - p) the binomial is drawn by inversion.
constexpr double kInversionLimit = 10.0;

// 2^63: the first double that no longer converts to int64_t.
constexpr double kInt64Limit = 9223372036854775808.0;

// Stirling correction fc(k) = log(k!) - (k + 1/2) log(k + 1) + (k + 1) - log(2 pi)/2
// for k = 0..9; larger k use its asymptotic series.
constexpr std::array<double, 10> kStirlingTable = {
    0.08106146679532726, 0.04134069595540929, 0.02767792568499834, 0.02079067210376509,
    0.01664469118982119, 0.01387612882307075, 0.01189670994589177, 0.01041126526197209,
    0.009255462182712733, 0.008330563433362871};

double StirlingCorrection(double k) {
    if (!(k >= 0.0)) return kStirlingTable[0];
    if (k < 10.0) return kStirlingTable[static_cast<std::size_t>(k)];
    const double kp1 = k + 1.0;
    const double r2 = 1.0 / (kp1 * kp1);
    return (1.0 / 12.0 - (1.0 / 360.0 - r2 / 1260.0) * r2) / kp1;
}

// Binomial by sequential search of the cumulative probabilities from 0;
// p <= 1/2 and n * p < kInversionLimit, so the expected search is short.
int64_t BinomialInversion(int64_t n, double p, std::mt19937_64& gen) {
    const double q = 1.0 - p;
    const double s = p / q;
    const double a = (static_cast<double>(n) + 1.0) * s;
    const double r0 = std::exp(static_cast<double>(n) * std::log1p(-p));
    for (;;) {
        double u = UniformDouble(gen);
        double r = r0;
        int64_t x = 0;
        bool restart = false;
        while (u > r) {
            u -= r;
            ++x;
            // Rounding can leave u above the remaining mass: draw again.
            if (x > n || !(r > 0.0)) {
                restart = true;
                break;
            }
            r *= a / static_cast<double>(x) - s;
        }
        if (!restart) return x;
    }
}

// BTRD: transformed rejection with a decomposition of the hat; p <= 1/2 and
// n * p >= kInversionLimit.
int64_t BinomialBtrd(int64_t n, double p, std::mt19937_64& gen) {
    const double nd = static_cast<double>(n);
    const double q = 1.0 - p;
    const double m = std::floor((nd + 1.0) * p);
    const double r = p / q;
    const double nr = (nd + 1.0) * r;
    const double npq = nd * p * q;
    const double spq = std::sqrt(npq);
    const double b = 1.15 + 2.53 * spq;
    const double a = -0.0873 + 0.0248 * b + 0.01 * p;
    const double c = nd * p + 0.5;
    const double alpha = (2.83 + 5.1 / b) * spq;
    const double vr = 0.92 - 4.2 / b;
    const double urvr = 0.86 * vr;
    const double nm = nd - m + 1.0;
    const double h = (m + 0.5) * std::log((m + 1.0) / (r * nm)) + StirlingCorrection(m) +
                     StirlingCorrection(nd - m);

    for (;;) {
        double v = UniformDouble(gen);
        double u;
        if (v <= urvr) {
            // Immediate acceptance in the centre of the hat.
            u = v / vr - 0.43;
            const double kd = std::floor((2.0 * a / (0.5 - std::fabs(u)) + b) * u + c);
            if (kd >= 0.0 && kd <= nd && kd < kInt64Limit) {
                const auto k = static_cast<int64_t>(kd);
                if (k <= n) return k;
            }
            continue;
        }
        if (v >= vr) {
            u = UniformDouble(gen) - 0.5;
        } else {
            u = v / vr - 0.93;
            u = std::copysign(0.5, u) - u;
            v = UniformDouble(gen) * vr;
        }
        const double us = 0.5 - std::fabs(u);
        if (!(us > 0.0)) continue;
        const double kd = std::floor((2.0 * a / us + b) * u + c);
        if (kd < 0.0 || kd > nd || !(kd < kInt64Limit)) continue;
        const auto k = static_cast<int64_t>(kd);
        if (k > n) continue;
        v = v * alpha / (a / (us * us) + b);
        const double km = std::fabs(kd - m);
        if (km <= 15.0) {
            // Recursive evaluation of f(k) / f(m). The counters are integers:
            // above 2^53 a double counter would no longer advance by 1.
            const auto mi = static_cast<int64_t>(m);
            double f = 1.0;
            if (mi < k) {
                for (int64_t i = mi + 1; i <= k; ++i) f *= nr / static_cast<double>(i) - r;
            } else if (mi > k) {
                for (int64_t i = k + 1; i <= mi; ++i) v *= nr / static_cast<double>(i) - r;
            }
            if (v <= f) return k;
            continue;
        }
        // Squeeze on the logarithm, then the exact test.
        v = std::log(v);
        const double rho = (km / npq) * (((km / 3.0 + 0.625) * km + 1.0 / 6.0) / npq + 0.5);
        const double t = -km * km / (2.0 * npq);
        if (v < t - rho) return k;
        if (v > t + rho) continue;
        const double nk = nd - kd + 1.0;
        if (v <= h + (nd + 1.0) * std::log(nm / nk) + (kd + 0.5) * std::log(nk * r / (kd + 1.0)) -
                     StirlingCorrection(kd) - StirlingCorrection(nd - kd)) {
            return k;
        }
    }
}

}  // namespace

uint64_t SplitMix64Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t ReplicationSeed(int32_t seed, uint64_t replication) {
    const uint64_t state = static_cast<uint64_t>(static_cast<uint32_t>(seed));
    return SplitMix64Mix(state + (replication + 1) * kGolden);
}

double UniformDouble(std::mt19937_64& gen) {
    return static_cast<double>(gen() >> 11) * 0x1.0p-53;
}

int64_t SampleBinomial(int64_t n, double p, std::mt19937_64& gen) {
    if (n <= 0 || !(p > 0.0)) return 0;
    if (!(p < 1.0)) return n;
    // Draw the rarer outcome and reflect, so the samplers see p <= 1/2.
    const bool flip = p > 0.5;
    const double pp = flip ? 1.0 - p : p;
    const int64_t k = static_cast<double>(n) * pp < kInversionLimit
                          ? BinomialInversion(n, pp, gen)
                          : BinomialBtrd(n, pp, gen);
    return flip ? n - k : k;
}

void SampleMultinomial(int64_t n, std::span<const double> prob, std::mt19937_64& gen,
                       std::span<int64_t> counts) {
    const std::size_t cats = prob.size() < counts.size() ? prob.size() : counts.size();
    for (int64_t& c : counts) c = 0;
    // tail[i]: the weight of categories i and above, summed from the top so
    // that every conditional probability is a ratio of exact partial sums.
    std::vector<double> tail(cats + 1, 0.0);
    for (std::size_t i = cats; i-- > 0;) {
        const double w = prob[i] > 0.0 ? prob[i] : 0.0;
        tail[i] = tail[i + 1] + w;
    }
    int64_t left = n > 0 ? n : 0;
    for (std::size_t i = 0; i < cats && left > 0; ++i) {
        const double w = prob[i] > 0.0 ? prob[i] : 0.0;
        if (!(w > 0.0)) continue;
        // The last category with weight takes what is left (w == tail[i]).
        const double pc = w >= tail[i] ? 1.0 : w / tail[i];
        const int64_t k = SampleBinomial(left, pc, gen);
        counts[i] = k;
        left -= k;
    }
}

}  // namespace moldanix
