/*
 * Turns a score distribution into its mean, sd, skewness and kurtosis, and observed moments into
 * those of the true score. BetaMoments goes from central to raw to factorial moments, because the
 * factorial moments of a binomial score are multiples of the raw moments of tau, and then back to
 * central moments of n * tau. Unusable entries are set to 0 just before the results are copied
 * out.
 */
#include "presmoothing/beta4/moment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace moldanix {

void CalcMoments(long nitems, std::span<const double> dist, std::span<double, 4> moments) {
    // The sign is tested before the cast, since a negative nitems would become a huge unsigned
    // count.
    const std::size_t count =
        nitems < 0 ? 0 : std::min(dist.size(), static_cast<std::size_t>(nitems) + 1);

    double mean = 0.0;
    for (std::size_t i = 1; i < count; ++i) mean += static_cast<double>(i) * dist[i];

    double var = 0.0;
    double m3 = 0.0;
    double m4 = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double dev = static_cast<double>(i) - mean;
        const double dev2 = dev * dev;
        var += dev2 * dist[i];
        m3 += dev2 * dev * dist[i];
        m4 += dev2 * dev2 * dist[i];
    }
    const double sd = std::sqrt(var);
    moments[0] = mean;
    moments[1] = sd;
    moments[2] = m3 / (sd * sd * sd);
    moments[3] = m4 / (var * var);
}

namespace {

// A true raw moment is usable only when it is clearly finite and positive.
bool Available(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

void BetaMoments(long n, double k, std::span<const double, 4> rmoment,
                 std::span<double, 4> tmoment, std::span<double, 4> nctmoment) {
    const double mu = rmoment[0];
    const double sd = rmoment[1];
    const double skew = rmoment[2];
    const double kurt = rmoment[3];
    const double dn = static_cast<double>(n);
    const double var = sd * sd;

    // Observed moments about zero, then factorial moments E[X(X-1)...].
    const double m2 = var + mu * mu;
    const double m3 = 3.0 * var * mu + skew * var * sd + mu * mu * mu;
    const double m4 =
        6.0 * mu * mu * var + 4.0 * mu * skew * var * sd + kurt * var * var + mu * mu * mu * mu;
    const double f2 = m2 - mu;
    const double f3 = m3 - 3.0 * m2 + 2.0 * mu;
    const double f4 = m4 - 6.0 * m3 + 11.0 * m2 - 6.0 * mu;

    // Raw moments of tau: E[X^(r)] = n^(r) E[tau^r], shifted by Lord's k.
    std::array<double, 4> nct{};
    const double nn1 = dn * (dn - 1.0);
    nct[0] = mu / dn;
    // The order matters, as each moment uses the one before it. With k = 0, n = 10, mean 5 and
    // variance 5, f2 is 25, E[tau^2] is 25 / 90 = 0.278 and varT below is 2.78.
    nct[1] = (f2 + 2.0 * k * nct[0]) / (nn1 + 2.0 * k);
    nct[2] = (f3 / (dn - 2.0) + 6.0 * k * nct[1]) / (nn1 + 6.0 * k);
    nct[3] = (f4 / ((dn - 2.0) * (dn - 3.0)) + 12.0 * k * nct[2]) / (nn1 + 12.0 * k);

    // Central moments of T = n * tau.
    const double n2 = dn * dn;
    const double n3 = n2 * dn;
    const double n4 = n3 * dn;
    const double varT = n2 * nct[1] - mu * mu;
    const double m3T = n3 * nct[2] - 3.0 * mu * n2 * nct[1] + 2.0 * mu * mu * mu;
    const double m4T = n4 * nct[3] - 4.0 * mu * n3 * nct[2] + 6.0 * mu * mu * n2 * nct[1] -
                       3.0 * mu * mu * mu * mu;

    std::array<double, 4> t{};
    t[0] = mu;
    // When the observed variance is below what binomial error alone produces, sd, skewness and
    // kurtosis stay 0: for k = 0, n = 10, mean 5 and variance 2, varT is -0.56.
    if (varT > 0.0) {
        t[1] = std::sqrt(varT);
        t[2] = m3T / (t[1] * t[1] * t[1]);
        t[3] = m4T > 0.0 ? m4T / (varT * varT) : 0.0;
    }

    // The mean is tested only for being finite, so a mean of 0 passes, while the higher moments
    // must also be positive.
    if (!std::isfinite(nct[0])) nct[0] = 0.0;
    for (std::size_t i = 1; i < 4; ++i) {
        if (!Available(nct[i])) {
            nct[i] = 0.0;
            t[i] = 0.0;
        }
        if (!std::isfinite(t[i])) t[i] = 0.0;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        tmoment[i] = t[i];
        nctmoment[i] = nct[i];
    }
}

}  // namespace moldanix
