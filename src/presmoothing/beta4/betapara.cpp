/*
 * Fits the beta by trying models in turn, from four moments down to the uniform, and stops at the
 * first whose parameters pass their range tests. The para array carries state between the
 * routines: a limit is written there first, and EstNegHypGeo then reads both limits to fill in the
 * shapes. The least-squares search pins one limit, solves the other from the raw moments, takes
 * the shapes from mean and sd, and scores the result by its kurtosis error.
 */
#include "presmoothing/beta4/betapara.h"

#include <array>
#include <cmath>
#include <limits>

namespace moldanix {

namespace {

using Para = std::array<double, 4>;

bool Finite(double v) { return std::isfinite(v); }

void Copy(std::span<const double, 4> from, std::span<double, 4> to) {
    for (std::size_t i = 0; i < 4; ++i) to[i] = from[i];
}

}  // namespace

int16_t CalcBetaPara(long nitems, std::span<const double, 4> moment,
                     std::span<const double, 4> nctmoment, std::span<double, 4> para) {
    if (moment[1] > 0.0) {
        if (CalcBetaParaMM(nitems, moment, para) == 1) return 4;
        if (CalcBetaParaLS(nitems, moment, nctmoment, para) == 1) return 3;
        // EstNegHypGeo reads its limits from para, where the failed attempts above may have left
        // their own, so the unit interval has to be set first.
        para[2] = 0.0;
        para[3] = 1.0;
        if (EstNegHypGeo(nitems, moment, para) == 1) return 2;
    }
    // Mean only: alpha = 1 on [0, 1]; a mean of 0 (infinite beta), a mean at
    // or above nitems, or a non-finite mean leaves the uniform model.
    para[0] = 1.0;
    // Solves 1 / (1 + beta) = mean / nitems: with 40 items and a mean of 25, beta is 0.6 and the
    // fitted mean 1 / 1.6 = 0.625.
    para[1] = static_cast<double>(nitems) / moment[0] - 1.0;
    para[2] = 0.0;
    para[3] = 1.0;
    if (Finite(para[1]) && para[1] > 0.0) return 1;
    para[1] = 1.0;
    return 0;
}

int16_t CalcBetaParaMM(long nitems, std::span<const double, 4> moment, std::span<double, 4> para) {
    const double mu = moment[0];
    const double sd = moment[1];
    const double skew = moment[2];
    const double b1 = skew * skew;
    const double b2 = moment[3];

    // r is the sum of the shapes and q equals 4ab / (a + b)^2, so the shapes are r / 2 * (1 -/+
    // sqrt(1 - q)). Skewness 0 and kurtosis 1.8 give r = 4.8 / 2.4 = 2, q = 72 / 72 = 1 and a = b
    // = 1, the uniform.
    double r = 6.0 * (b2 - b1 - 1.0) / (6.0 + 3.0 * b1 - 2.0 * b2);
    const double q = 24.0 * (r + 1.0) / ((r + 2.0) * (r + 3.0) * b2 - 3.0 * (r + 1.0) * (r - 6.0));
    // A q above 1 has no real square root. Skewness 0 with kurtosis 3 makes r infinite and q not a
    // number, which also fails here, before para is touched.
    if (!(Finite(q) && q <= 1.0)) return 0;

    const double rad = std::sqrt(1.0 - q);
    r = r / 2.0;
    double a;
    double b;
    if (skew < 0.0) {
        a = r * (1.0 + rad);
        b = r * (1.0 - rad);
    } else {
        a = r * (1.0 - rad);
        b = r * (1.0 + rad);
    }
    if (!(Finite(a) && Finite(b) && a > 0.0 && b > 0.0)) return 0;

    // Inverts the sd formula of a beta stretched over range, in score units; a = b = 1 gives range
    // = sd * 2 * sqrt(3). Dividing by the item count below turns the limits into proportions.
    const double range = sd * (a + b) * std::sqrt(a + b + 1.0) / std::sqrt(a * b);
    const double l = mu - range * a / (a + b);
    const double dn = static_cast<double>(nitems);
    para[0] = a;
    para[1] = b;
    para[2] = l / dn;
    para[3] = (l + range) / dn;
    const bool ok = Finite(para[2]) && Finite(para[3]) && para[2] >= 0.0 &&
                    para[3] <= 1.0 && para[2] < para[3];
    return ok ? 1 : 0;
}

int16_t EstNegHypGeo(long n, std::span<const double, 4> moment, std::span<double, 4> para) {
    const double lo = para[2];
    const double up = para[3];
    const double maxmin = (up - lo) * static_cast<double>(n);
    // Mean and sd are first rescaled to the unit interval, where alpha + beta = m(1 - m) / v - 1.
    // With limits 0 and 1, 40 items, mean 20 and sd 10, m is 0.5, v is 0.0625 and both shapes come
    // out as 1.5.
    const double smean = (moment[0] - static_cast<double>(n) * lo) / maxmin;
    const double sdr = moment[1] / maxmin;
    const double svar = sdr * sdr;
    const double alpha = smean * smean * (1.0 - smean) / svar - smean;
    const double beta = smean * (1.0 - smean) / svar - 1.0 - alpha;
    para[0] = alpha;
    para[1] = beta;
    return (Finite(alpha) && Finite(beta) && alpha > 0.0 && beta > 0.0) ? 1 : 0;
}

double CalcKurt(std::span<const double, 4> para) {
    const double a = para[0];
    const double b = para[1];
    const double s = a + b;
    return 3.0 * (s + 1.0) * (2.0 * s * s + a * b * (s - 6.0)) /
           (a * b * (s + 2.0) * (s + 3.0));
}

namespace {

// The limit, other than the given one L, of the four-parameter beta whose
// first three raw moments are those of nct.
double OtherLimit(double L, std::span<const double, 4> nct) {
    const double m1 = nct[0];
    const double m2 = nct[1];
    const double m3 = nct[2];
    // The relation is the same whichever end is given. For the uniform, with raw moments 1/2, 1/3
    // and 1/4, L = 0 yields 1 and L = 1 yields 0. A zero denominator gives a non-finite result,
    // which FindUpper and FindLower reject.
    const double num = m1 * m1 * (L * m2 - 2.0 * m3) + (m1 - 2.0 * L) * m2 * m2 + (m1 * L + m2) * m3;
    const double den =
        (2.0 * m1 * L - m2) * m1 * m1 + (2.0 * m2 - 3.0 * m1 * L) * m2 + (L - m1) * m3;
    return num / den;
}

}  // namespace

int16_t FindUpper(std::span<double, 4> para, std::span<const double, 4> tmoment) {
    para[3] = OtherLimit(para[2], tmoment);
    return (Finite(para[3]) && para[3] > para[2] && para[3] <= 1.0) ? 1 : 0;
}

int16_t FindLower(std::span<double, 4> para, std::span<const double, 4> tmoment) {
    para[2] = OtherLimit(para[3], tmoment);
    return (Finite(para[2]) && para[3] > para[2] && para[2] >= 0.0) ? 1 : 0;
}

namespace {

// Squared kurtosis error of admissible parameters, or failure.
int16_t KurtError(std::span<double, 4> para, std::span<const double, 4> tmoment, long nitems,
                  double& kurt) {
    if (EstNegHypGeo(nitems, tmoment, para) != 1) return 0;
    const double diff = tmoment[3] - CalcKurt(para);
    const double err = diff * diff;
    if (!Finite(err)) return 0;
    kurt = err;
    return 1;
}

}  // namespace

int16_t Kurtfuncd(double x, long nitems, std::span<double, 4> para,
                  std::span<const double, 4> tmoment, std::span<const double, 4> nctmoment,
                  double& kurt) {
    // Set before the first test so that each early return leaves -1; KurtError writes kurt only
    // when it succeeds.
    kurt = -1.0;
    if (!(x >= 0.0 && x < 1.0)) return 0;
    para[2] = x;
    if (FindUpper(para, nctmoment) != 1) return 0;
    return KurtError(para, tmoment, nitems, kurt);
}

int16_t KurtfuncUpper(double x, long nitems, std::span<double, 4> para,
                      std::span<const double, 4> tmoment, std::span<const double, 4> nctmoment,
                      double& kurt) {
    kurt = -1.0;
    if (!(x > 0.0 && x <= 1.0)) return 0;
    para[3] = x;
    if (FindLower(para, nctmoment) != 1) return 0;
    return KurtError(para, tmoment, nitems, kurt);
}

int16_t CalcBetaParaLS(long nitems, std::span<const double, 4> tmoment,
                       std::span<const double, 4> nctmoment, std::span<double, 4> para) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double best = kInf;
    double err = 0.0;

    const bool left = Kurtfuncd(0.0, nitems, para, tmoment, nctmoment, err) == 1;
    if (left) best = err;

    // The upper-end trial works on a copy, so the lower-end solution stays in para until it is
    // beaten.
    Para tpara{para[0], para[1], para[2], para[3]};
    double errRight = 0.0;
    const bool right = KurtfuncUpper(1.0, nitems, tpara, tmoment, nctmoment, errRight) == 1;

    // Without a target kurtosis any end solution will do.
    if (!(tmoment[3] > 0.0)) {
        if (right) {
            Copy(tpara, para);
            return 1;
        }
        if (left) return Kurtfuncd(0.0, nitems, para, tmoment, nctmoment, err);
        return 0;
    }
    if (right && errRight < best) {
        best = errRight;
        Copy(tpara, para);
    }

    // Coarse grid over the lower limit.
    bool gridWon = false;
    double winner = 0.0;
    for (double ll = kBetaGridFirst; ll < kBetaGridEnd; ll += kBetaGridStep) {
        // The status must be tested before err, since a failed trial sets err to -1, which would
        // pass as smaller than best.
        if (Kurtfuncd(ll, nitems, tpara, tmoment, nctmoment, err) == 1 && err < best) {
            best = err;
            Copy(tpara, para);
            winner = ll;
            gridWon = true;
        }
    }
    if (best == kInf) return 0;
    if (!gridWon) return 1;

    // Refinement around the grid winner. The first move of a pass keeps best
    // at the value of the point it left.
    double x = winner;
    for (double delta = kBetaRefineFirst; delta >= kBetaRefineLast;
         delta /= kBetaRefineFactor) {
        double eR = 0.0;
        double eL = 0.0;
        const bool okR = Kurtfuncd(x + delta, nitems, para, tmoment, nctmoment, eR) == 1;
        const bool okL = Kurtfuncd(x - delta, nitems, para, tmoment, nctmoment, eL) == 1;
        if (okR && eR < best) {
            x = x + delta;
            while (x + delta < 1.0 &&
                   Kurtfuncd(x + delta, nitems, para, tmoment, nctmoment, err) == 1 && err < best) {
                x = x + delta;
                best = err;
            }
        } else if (okL && eL < best) {
            x = x - delta;
            while (x - delta > 0.0 &&
                   Kurtfuncd(x - delta, nitems, para, tmoment, nctmoment, err) == 1 && err < best) {
                x = x - delta;
                best = err;
            }
        }
    }
    // The probes above overwrite para even when they are rejected, so the parameters are computed
    // afresh at the accepted x.
    return Kurtfuncd(x, nitems, para, tmoment, nctmoment, best);
}

}  // namespace moldanix
