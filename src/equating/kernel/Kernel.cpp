// Kernel equating for equivalent groups: continuization, bandwidths, the
// equating function and its delta-method standard errors.
#include "equating/kernel/Kernel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>

namespace moldanix {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLinearFactor = 1000.0;  // h = 1000 sigma for linear kernel equating
constexpr double kInverseTol = 1e-13;
// F_h is a sum of terms below 1: differences below a few ulps of 1 are rounding.
constexpr double kCdfRounding = 4.0 * std::numeric_limits<double>::epsilon();
// The equation solver's last Newton step, relative above 1: below it the
// terms at the last iterate serve the gradient of the equivalent too.
constexpr double kStepTol = 1e-13;
// Accuracy asked of an equivalent (relative above 1), with a margin below
// the stated 1e-10.
constexpr double kResolvedTol = 1e-11;
constexpr double kPhiIsOne = 9.0;
constexpr double kPhiIsZero = -39.0;

double KernelVariance(KernelMethod kernel) {
    switch (kernel) {
        case KernelMethod::kLogistic: return std::numbers::pi * std::numbers::pi / 3.0;
        case KernelMethod::kUniform: return 1.0 / 12.0;
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    return 1.0;
}

// Distribution function, density and density derivative of the kernel.
double KernelK(KernelMethod kernel, double t) {
    switch (kernel) {
        case KernelMethod::kLogistic:
            if (t >= 0.0) return 1.0 / (1.0 + std::exp(-t));
            return std::exp(t) / (1.0 + std::exp(t));
        case KernelMethod::kUniform:
            if (t <= -0.5) return 0.0;
            if (t >= 0.5) return 1.0;
            return t + 0.5;
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    // Beyond these points 0.5 erfc(-t/sqrt2) is exactly 1 or exactly 0 in
    // double (the last values below 1 and above 0 are near 8.29 and -38.48).
    if (t >= kPhiIsOne) return 1.0;
    if (t <= kPhiIsZero) return 0.0;
    return 0.5 * std::erfc(-t / std::numbers::sqrt2);
}

double Kernelk(KernelMethod kernel, double t) {
    switch (kernel) {
        case KernelMethod::kLogistic: {
            const double e = std::exp(-std::fabs(t));
            return e / ((1.0 + e) * (1.0 + e));
        }
        case KernelMethod::kUniform: return (t >= -0.5 && t < 0.5) ? 1.0 : 0.0;
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    return std::exp(-0.5 * t * t) * (0.5 * std::numbers::inv_sqrtpi * std::numbers::sqrt2);
}

double Kernelkprime(KernelMethod kernel, double t) {
    switch (kernel) {
        case KernelMethod::kLogistic: return -std::tanh(0.5 * t) * Kernelk(kernel, t);
        case KernelMethod::kUniform: return 0.0;
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    return -t * Kernelk(kernel, t);
}

Continuized MakeContinuized(KernelMethod kernel, std::span<const double> prob, double mean,
                            double var, double h) {
    Continuized c;
    c.kernel = kernel;
    c.prob = prob;
    c.mean = mean;
    c.var = var;
    c.h = h;
    c.a = std::sqrt(var / (var + KernelVariance(kernel) * h * h));
    c.rmax = 0.0;
    for (double r : prob) c.rmax = std::max(c.rmax, r);
    return c;
}

// sk = sum_j r_j k(t_j) and skp = sum_j r_j k'(t_j), t_j = (x - a x_j - (1 -
// a) mu) / (a h) = alpha - beta j with beta = 1/h. The Gaussian and logistic
// terms fall off geometrically on both sides of the score nearest the peak
// (t = 0), so they are carried by recurrences from there with two
// exponentials per call, not one per score; a term that underflows ends its
// side, since every later one is smaller. Without the derivative (kDeriv
// false) a side also ends where the largest probability times the kernel
// value is below a quarter ulp of sk: every later term then leaves sk as it
// is, so sk is the full sum to the last bit.
// What DensitySumsT needs of c that does not depend on x: the largest
// probability and exp(-1/h^2), worked out once for a sweep over many x.
struct DensityConstants {
    double rmax = 0.0;
    double q = 0.0;
};

DensityConstants MakeDensityConstants(const Continuized& c) {
    DensityConstants k;
    if (c.rmax >= 0.0) {
        k.rmax = c.rmax;
    } else {
        for (double r : c.prob) k.rmax = std::max(k.rmax, r);
    }
    const double beta = 1.0 / c.h;
    k.q = std::exp(-beta * beta);
    return k;
}

template <bool kDeriv>
void DensitySumsT(const Continuized& c, double x, double& sk, double& skp,
                  const DensityConstants* constants = nullptr) {
    const std::size_t n = c.prob.size();
    sk = 0.0;
    skp = 0.0;
    if (n == 0) return;
    const double ah = c.a * c.h;
    const double shift = x - (1.0 - c.a) * c.mean;
    const double alpha = shift / ah;
    const double beta = 1.0 / c.h;
    // t_j itself as (shift - a j) / (a h): alpha - beta j would cancel.
    auto tj = [&](std::size_t j) { return (shift - c.a * static_cast<double>(j)) / ah; };
    if (c.kernel == KernelMethod::kUniform && std::isfinite(alpha) && std::isfinite(beta)) {
        // Only the scores with -1/2 <= t_j < 1/2 have a nonzero term (the
        // others add exactly 0): a j within one of (shift -/+ ah/2) / a.
        const double top = static_cast<double>(n - 1);
        const double from = std::clamp(std::floor((shift - 0.5 * ah) / c.a) - 1.0, 0.0, top);
        const double to = std::clamp(std::ceil((shift + 0.5 * ah) / c.a) + 1.0, 0.0, top);
        for (auto j = static_cast<std::size_t>(from); j <= static_cast<std::size_t>(to); ++j) {
            const double t = tj(j);
            sk += c.prob[j] * Kernelk(c.kernel, t);
            skp += c.prob[j] * Kernelkprime(c.kernel, t);
        }
        return;
    }
    if (c.kernel == KernelMethod::kUniform || !std::isfinite(alpha) || !std::isfinite(beta)) {
        for (std::size_t j = 0; j < n; ++j) {
            const double t = tj(j);
            sk += c.prob[j] * Kernelk(c.kernel, t);
            skp += c.prob[j] * Kernelkprime(c.kernel, t);
        }
        return;
    }
    const DensityConstants fresh = constants ? DensityConstants{} : MakeDensityConstants(c);
    const DensityConstants& pre = constants ? *constants : fresh;
    const double rmax = pre.rmax;
    // sk * 2^-55 is below a quarter ulp of sk while sk is a normal number.
    auto negligible = [&](double kval) {
        return !kDeriv && sk >= 0x1p-960 && rmax * kval < sk * 0x1p-55;
    };
    const double top = static_cast<double>(n - 1);
    const double peak = std::clamp(std::round(alpha / beta), 0.0, top);
    const auto j0 = static_cast<std::size_t>(peak);
    const double t0 = tj(j0);
    if (c.kernel == KernelMethod::kGaussian) {
        const double norm = 0.5 * std::numbers::inv_sqrtpi * std::numbers::sqrt2;
        const double phi0 = norm * std::exp(-0.5 * t0 * t0);
        sk += c.prob[j0] * phi0;
        skp -= c.prob[j0] * t0 * phi0;
        const double q = pre.q;
        // phi(t_{j+1}) / phi(t_j) = exp(beta t_j - beta^2/2), and that ratio
        // is multiplied by q from one j to the next; likewise downwards.
        double phi = phi0, ratio = std::exp(beta * t0 - 0.5 * beta * beta);
        for (std::size_t j = j0 + 1; j < n; ++j) {
            phi *= ratio;
            ratio *= q;
            if (!(phi > 0.0) || negligible(phi)) break;
            sk += c.prob[j] * phi;
            if constexpr (kDeriv) skp -= c.prob[j] * tj(j) * phi;
        }
        phi = phi0;
        ratio = std::exp(-beta * t0 - 0.5 * beta * beta);
        for (std::size_t j = j0; j-- > 0;) {
            phi *= ratio;
            ratio *= q;
            if (!(phi > 0.0) || negligible(phi)) break;
            sk += c.prob[j] * phi;
            if constexpr (kDeriv) skp -= c.prob[j] * tj(j) * phi;
        }
        return;
    }
    // Logistic: k = E / (1 + E)^2 and k' = -sign(t) (1 - E)/(1 + E) k with
    // E = exp(-|t|); |t| grows by beta per score away from j0 after the first.
    auto add = [&](std::size_t j, double t, double e) {
        const double k = e / ((1.0 + e) * (1.0 + e));
        sk += c.prob[j] * k;
        if constexpr (kDeriv) skp -= c.prob[j] * (t > 0.0 ? 1.0 : -1.0) * (1.0 - e) / (1.0 + e) * k;
    };
    add(j0, t0, std::exp(-std::fabs(t0)));
    const double step = std::exp(-beta);
    double e = 0.0;
    for (std::size_t j = j0 + 1; j < n; ++j) {
        const double t = tj(j);
        e = j == j0 + 1 ? std::exp(-std::fabs(t)) : e * step;
        if (!(e > 0.0) || negligible(e)) break;
        add(j, t, e);
    }
    for (std::size_t j = j0; j-- > 0;) {
        const double t = tj(j);
        e = j + 1 == j0 ? std::exp(-std::fabs(t)) : e * step;
        if (!(e > 0.0) || negligible(e)) break;
        add(j, t, e);
    }
}

bool UsableProb(std::span<const double> prob) {
    if (prob.size() < 2) return false;
    double sum = 0.0;
    for (double x : prob) {
        if (!std::isfinite(x) || x < 0.0) return false;
        sum += x;
    }
    return sum > 0.0 && std::isfinite(sum);
}

// Minimiser of a function on (lo, hi) by golden-section search with parabolic
// interpolation (Brent), tolerance tol in the argument; the ends are never
// evaluated. Returns the argument; fmin receives the value there.
double MinimiseOnInterval(const std::function<double(double)>& f, double lo, double hi,
                          double tol, double& fmin) {
    const double golden = 0.5 * (3.0 - std::sqrt(5.0));
    const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
    double a = lo, b = hi;
    double v = a + golden * (b - a);
    double w = v, x = v;
    double d = 0.0, e = 0.0;
    double fx = f(x);
    double fv = fx, fw = fx;
    const double tol3 = tol / 3.0;
    for (int iter = 0; iter < 1000; ++iter) {
        const double xm = 0.5 * (a + b);
        const double tol1 = eps * std::fabs(x) + tol3;
        const double t2 = 2.0 * tol1;
        if (std::fabs(x - xm) <= t2 - 0.5 * (b - a)) break;
        double p = 0.0, q = 0.0, r = 0.0;
        if (std::fabs(e) > tol1) {
            // Parabola through x, v and w.
            r = (x - w) * (fx - fv);
            q = (x - v) * (fx - fw);
            p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p; else q = -q;
            r = e;
            e = d;
        }
        if (std::fabs(p) >= std::fabs(0.5 * q * r) || p <= q * (a - x) || p >= q * (b - x)) {
            // Golden-section step into the larger part.
            e = x < xm ? b - x : a - x;
            d = golden * e;
        } else {
            d = p / q;
            const double u = x + d;
            if (u - a < t2 || b - u < t2) d = x < xm ? tol1 : -tol1;
        }
        const double u = std::fabs(d) >= tol1 ? x + d : (d > 0.0 ? x + tol1 : x - tol1);
        const double fu = f(u);
        if (fu <= fx) {
            if (u < x) b = x; else a = x;
            v = w; fv = fw;
            w = x; fw = fx;
            x = u; fx = fu;
        } else {
            if (u < x) a = u; else b = u;
            if (fu <= fw || w == x) {
                v = w; fv = fw;
                w = u; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        }
    }
    fmin = fx;
    return x;
}

KernelStatus SelectImpl(KernelMethod kernel, std::span<const double> prob, double mean, double var,
                        double penalty, double& h) {
    const double upper = KernelBandwidthUpper(kernel);
    const double tol = std::sqrt(std::numeric_limits<double>::epsilon());
    auto pen1 = [&](double bw) {
        return KernelPenalty1(MakeContinuized(kernel, prob, mean, var, bw));
    };
    double value = 0.0;
    double h1 = MinimiseOnInterval(pen1, 0.0, upper, tol, value);
    if (!std::isfinite(h1) || !(h1 > 0.0) || !std::isfinite(value))
        return KernelStatus::kBandwidthFailed;
    if (penalty > 0.0 && kernel != KernelMethod::kUniform && h1 < upper) {
        auto pen = [&](double bw) {
            const Continuized c = MakeContinuized(kernel, prob, mean, var, bw);
            return KernelPenalty1(c) + penalty * KernelPenalty2(c);
        };
        h1 = MinimiseOnInterval(pen, h1, upper, tol, value);
        if (!std::isfinite(h1) || !(h1 > 0.0) || !std::isfinite(value))
            return KernelStatus::kBandwidthFailed;
    }
    h = h1;
    return KernelStatus::kOk;
}

double Norm(std::span<const double> v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

// Phi(t_j) for t_j = (shift - a j) / (a h) when the t_j lie within 1/20 of
// their middle t_c, as they do for a bandwidth of many standard deviations:
// the Taylor series of Phi about t_c, Phi^(k)(t) = (-1)^(k-1) He_(k-1)(t)
// phi(t), carried until the remainder bound phi(t_c) e^(|t_c| d)
// (|t_c| + d + sqrt(K))^K d^(K+1) / (K+1)! is below 2^-60 Phi(t_c), d the
// largest |t_j - t_c|. One erfc and one exponential for all the scores, and
// the same values as term by term to rounding. False (nothing written) when
// the spread is too wide or the series would need more than 40 terms.
bool GaussianCdfTermsBySeries(double shift, double a, double ah, std::span<double> k) {
    const std::size_t n = k.size();
    if (n < 3) return false;
    const double mid = 0.5 * static_cast<double>(n - 1);
    const double tc = (shift - a * mid) / ah;
    const double d = a * mid / ah;
    if (!std::isfinite(tc) || !(d <= 0.05)) return false;
    const double phic = KernelK(KernelMethod::kGaussian, tc);
    if (!(phic > 0x1p-900)) return false;
    const double densc = std::exp(-0.5 * tc * tc) * (0.5 * std::numbers::inv_sqrtpi * std::numbers::sqrt2);
    // c[k-1] = (-1)^(k-1) He_(k-1)(t_c) / k!, k = 1..K.
    std::array<double, 41> coef{};
    double he_prev = 0.0, he = 1.0, fact = 1.0;
    const double grow = std::exp(std::fabs(tc) * d);
    std::size_t terms = 0;
    for (std::size_t kk = 1; kk <= 40; ++kk) {
        fact *= static_cast<double>(kk);
        coef[kk - 1] = ((kk - 1) % 2 == 0 ? he : -he) / fact;
        // He_kk from He_(kk-1) and He_(kk-2).
        const double he_next = tc * he - static_cast<double>(kk - 1) * he_prev;
        he_prev = he;
        he = he_next;
        const double base = std::fabs(tc) + d + std::sqrt(static_cast<double>(kk));
        const double bound = densc * grow * std::pow(base, static_cast<double>(kk)) *
                             std::pow(d, static_cast<double>(kk + 1)) / (fact * static_cast<double>(kk + 1));
        if (bound < 0x1p-60 * phic) {
            terms = kk;
            break;
        }
    }
    if (terms == 0) return false;
    for (std::size_t j = 0; j < n; ++j) {
        const double delta = (shift - a * static_cast<double>(j)) / ah - tc;
        double poly = coef[terms - 1];
        for (std::size_t kk = terms - 1; kk-- > 0;) poly = coef[kk] + delta * poly;
        k[j] = phic + densc * delta * poly;
    }
    return true;
}

// F_h(x), with k[j] = K(R_j(x)) kept for the gradient; term by term the same
// sum, in the same order, as KernelCdf (by the series above when it applies).
double CdfWithTerms(const Continuized& c, double x, std::span<double> k) {
    const double ah = c.a * c.h;
    const double shift = x - (1.0 - c.a) * c.mean;
    if (c.kernel == KernelMethod::kGaussian && k.size() == c.prob.size() &&
        GaussianCdfTermsBySeries(shift, c.a, ah, k)) {
        double s = 0.0;
        for (std::size_t j = 0; j < c.prob.size(); ++j) s += c.prob[j] * k[j];
        return s;
    }
    double s = 0.0;
    for (std::size_t j = 0; j < c.prob.size(); ++j) {
        k[j] = KernelK(c.kernel, (shift - c.a * static_cast<double>(j)) / ah);
        s += c.prob[j] * k[j];
    }
    return s;
}

// grad[j] = dF_h(x)/dr_j = K(R_j(x)) - M_j(x) f_h(x) with
// M_j(x) = (x - mu)(1 - a^2)((x_j - mu)/sigma)^2 / 2 + (1 - a) x_j
// (h held fixed; a constant shift over j, which C' annihilates, is left out),
// from the terms k of CdfWithTerms and the density f at x.
void GradientFromTerms(const Continuized& c, double x, std::span<const double> k, double f,
                       std::span<double> grad) {
    const double lead = 0.5 * (x - c.mean) * (1.0 - c.a * c.a) / c.var;
    for (std::size_t i = 0; i < c.prob.size(); ++i) {
        const double xi = static_cast<double>(i);
        const double m = lead * (xi - c.mean) * (xi - c.mean) + (1.0 - c.a) * xi;
        grad[i] = k[i] - m * f;
    }
}

// G_h^-1(p) by plain Newton steps from start, which must be close (a
// neighbouring equivalent extrapolated): false, for the safeguarded solver to
// take over, when a step leaves the bracket the iterates have shown, the
// density vanishes or 40 steps do not settle it. On success k and density
// hold the terms and g at y (at the last iterate when that lies within
// kStepTol of y).
bool NewtonInverse(const Continuized& c, double p, double start, std::span<double> k, double& y,
                   double& density) {
    if (!(p > 0.0 && p < 1.0) || !std::isfinite(start)) return false;
    double lo = -kInf, hi = kInf, x = start;
    for (int iter = 0; iter < 40; ++iter) {
        const double fx = CdfWithTerms(c, x, k) - p;
        const double g = KernelDensity(c, x);
        if (!std::isfinite(fx) || !std::isfinite(g) || !(g > 0.0)) return false;
        const double step = fx / g;
        const double next = x - step;
        const double tol = kStepTol * std::max(1.0, std::fabs(x));
        if (std::fabs(fx) <= kCdfRounding || std::fabs(step) <= tol) {
            y = next;
            density = g;
            if (std::fabs(step) > tol) {
                // F_h is flat to rounding over more than the tolerance: take
                // the terms at y itself.
                CdfWithTerms(c, y, k);
                density = KernelDensity(c, y);
                if (!std::isfinite(density)) return false;
            }
            return true;
        }
        if (fx < 0.0) lo = x; else hi = x;
        if (!(next > lo && next < hi)) return false;
        x = next;
    }
    return false;
}

// Scratch vectors of EquatePoint, J_X or J_Y long.
struct PointWork {
    std::vector<double> kx, ky, gx, gy;
    std::vector<double> tx, ty;  // log terms of the tails
};

// --- The tails, on the log scale -------------------------------------------
//
// Far from the data F_h is below the smallest double or within rounding of 1,
// so there the equivalent is solved from T(x) = sum_j r_j K(sigma R_j(x)),
// the lower tail F_h (sigma = 1) or the upper tail 1 - F_h (sigma = -1, the
// kernels being symmetric), carried as log T.

// log K(t) and log k(t) of the kernel, finite wherever K(t) > 0.
double LogKernelK(KernelMethod kernel, double t) {
    switch (kernel) {
        case KernelMethod::kLogistic:
            return t >= 0.0 ? -std::log1p(std::exp(-t)) : t - std::log1p(std::exp(t));
        case KernelMethod::kUniform:
            if (t <= -0.5) return -kInf;
            if (t >= 0.5) return 0.0;
            return std::log(t + 0.5);
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    if (t > 5.0) return std::log1p(-0.5 * std::erfc(t / std::numbers::sqrt2));
    if (t > -30.0) return std::log(0.5 * std::erfc(-t / std::numbers::sqrt2));
    // Mills ratio: Phi(t) = phi(t)/|t| (1 - 1/t^2 + 3/t^4 - ...); at |t| >= 30
    // the ninth term is below 1e-19.
    const double z = 1.0 / (t * t);
    double series = 0.0, term = 1.0;
    for (int k = 0; k < 9; ++k) {
        series += term;
        term *= -static_cast<double>(2 * k + 1) * z;
    }
    return -0.5 * t * t - std::log(-t) - 0.5 * std::log(2.0 * std::numbers::pi) + std::log(series);
}

double LogKernelk(KernelMethod kernel, double t) {
    switch (kernel) {
        case KernelMethod::kLogistic: {
            const double at = std::fabs(t);
            return -at - 2.0 * std::log1p(std::exp(-at));
        }
        case KernelMethod::kUniform: return (t >= -0.5 && t < 0.5) ? 0.0 : -kInf;
        case KernelMethod::kGaussian:
        case KernelMethod::kNone: break;
    }
    return -0.5 * t * t - 0.5 * std::log(2.0 * std::numbers::pi);
}

// log of a sum of exponentials, added one at a time.
struct LogSum {
    double top = -kInf, scaled = 0.0;
    void Add(double v) {
        if (!(v > -kInf)) return;
        if (v > top) {
            scaled = scaled * std::exp(top - v) + 1.0;
            top = v;
        } else {
            scaled += std::exp(v - top);
        }
    }
    double Value() const { return top > -kInf ? top + std::log(scaled) : -kInf; }
};

// Terms whose kernel value is below e^-40 / J of the running sum leave it
// as it is to far below rounding.
constexpr double kTailCut = 40.0;

// log T(x) and log f_h(x) for the tail sigma. The terms are taken from the
// end of the scores where K(sigma R_j) is largest, so each later K and (past
// the peak) each later k is smaller, and both sums end once a term times J is
// below e^-40 of what they hold. lk, when given, receives log K(sigma R_j)
// (-inf for the empty scores and those beyond the end of the sum).
void TailLogs(const Continuized& c, double x, double sigma, double& log_t, double& log_f,
              std::vector<double>* lk) {
    const std::size_t n = c.prob.size();
    const double ah = c.a * c.h;
    const double shift = x - (1.0 - c.a) * c.mean;
    const double log_n = std::log(static_cast<double>(n));
    if (lk != nullptr) lk->assign(n, -kInf);
    LogSum st, sf;
    bool kdone = false, fdone = false;
    for (std::size_t idx = 0; idx < n && !(kdone && fdone); ++idx) {
        const std::size_t j = sigma > 0.0 ? idx : n - 1 - idx;
        const double r = c.prob[j];
        // An empty score adds nothing, and its row of C is zero.
        if (!(r > 0.0)) continue;
        const double u = sigma * (shift - c.a * static_cast<double>(j)) / ah;
        const double lr = std::log(r);
        if (!kdone) {
            const double lkj = LogKernelK(c.kernel, u);
            if (lk != nullptr) (*lk)[j] = lkj;
            st.Add(lr + lkj);
            if (!(lkj > -kInf) || lkj + log_n < st.Value() - kTailCut) kdone = true;
        }
        if (!fdone) {
            const double lkd = LogKernelk(c.kernel, u);
            sf.Add(lr + lkd);
            if (u <= 0.0 && (!(lkd > -kInf) || lkd + log_n < sf.Value() - kTailCut)) fdone = true;
        }
    }
    log_t = st.Value();
    log_f = sf.Value() - std::log(ah);
}

// y with log T_Y(y) = target on the tail sigma, from start: the bracket is
// widened in doubling steps, then Newton steps on log T (slope
// sigma f/T) safeguarded by bisection, to 1e-13 (relative above 1).
bool TailInverse(const Continuized& c, double sigma, double target, double start, double& y) {
    // phi(y) = sigma (log T(y) - target) increases with y.
    auto phi = [&](double at, double& slope) {
        double lt = 0.0, lf = 0.0;
        TailLogs(c, at, sigma, lt, lf, nullptr);
        slope = std::exp(lf - lt);
        return sigma * (lt - target);
    };
    double x = std::isfinite(start) ? start : c.mean;
    double slope = 0.0;
    double fx = phi(x, slope);
    if (fx == 0.0) {
        y = x;
        return true;
    }
    if (std::isnan(fx)) return false;
    // Walk away from start, downhill or uphill, until the sign changes.
    const double dir = fx < 0.0 ? 1.0 : -1.0;
    double near = x, far = x, ffar = fx;
    double width = std::max(1.0, c.a * c.h);
    for (int k = 0; k < 200 && (ffar < 0.0) == (fx < 0.0) && std::isfinite(far); ++k, width *= 2.0) {
        near = far;
        far += dir * width;
        double s = 0.0;
        ffar = phi(far, s);
    }
    if ((ffar < 0.0) == (fx < 0.0) || !std::isfinite(far) || std::isnan(ffar)) return false;
    double lo = dir > 0.0 ? near : far, hi = dir > 0.0 ? far : near;
    if (near != x) {
        x = 0.5 * (lo + hi);
        fx = phi(x, slope);
    }
    for (int iter = 0; iter < 400; ++iter) {
        if (fx == 0.0) break;
        if (fx < 0.0) lo = x; else hi = x;
        double next = slope > 0.0 && std::isfinite(slope) ? x - fx / slope : kNaN;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const double step = next - x;
        x = next;
        if (std::fabs(step) <= kInverseTol * std::max(1.0, std::fabs(x)) ||
            hi - lo <= kInverseTol * std::max(1.0, std::fabs(x)))
            break;
        fx = phi(x, slope);
    }
    y = x;
    return std::isfinite(y);
}

// The end of the support of the uniform kernel's G_h on the tail sigma: its
// lowest point (sigma = 1) or its highest.
double UniformSupportEnd(const Continuized& c, double sigma) {
    const double half = 0.5 * c.a * c.h;
    double end = kNaN;
    for (std::size_t k = 0; k < c.prob.size(); ++k) {
        if (!(c.prob[k] > 0.0)) continue;
        const double centre = c.a * static_cast<double>(k) + (1.0 - c.a) * c.mean;
        const double e = centre - sigma * half;
        if (!std::isfinite(end) || sigma * e < sigma * end) end = e;
    }
    return end;
}

// dT/dr_j / T on the tail sigma at x, given log T, log f and the terms lk of
// TailLogs: K(sigma R_j)/T - sigma M_j f/T (constants over j left out). Zero
// where r_j = 0, whose row of C is zero. Without a term (log_t = -inf: the
// uniform kernel beyond its support) only -sigma M_j remains, the rate at
// which the end of the support moves.
void TailGradient(const Continuized& c, double x, double sigma, double log_t, double log_f,
                  std::span<const double> lk, std::span<double> grad) {
    const bool outside = !(log_t > -kInf);
    const double ratio = outside ? 1.0 : std::exp(log_f - log_t);
    const double lead = 0.5 * (x - c.mean) * (1.0 - c.a * c.a) / c.var;
    for (std::size_t i = 0; i < c.prob.size(); ++i) {
        if (!(c.prob[i] > 0.0)) {
            grad[i] = 0.0;
            continue;
        }
        const double xi = static_cast<double>(i);
        const double m = lead * (xi - c.mean) * (xi - c.mean) + (1.0 - c.a) * xi;
        const double k = outside ? 0.0 : std::exp(lk[i] - log_t);
        grad[i] = k - sigma * m * ratio;
    }
}

// True when the rounding of F_h and G_h (a few ulps of 1) moves the solution
// of G_h(e) = F_h(x) by less than 1e-11 (relative above 1) at density g(e):
// then the equivalent needs no solving on the log scale.
bool Resolved(double density, double e) {
    return kCdfRounding <= kResolvedTol * std::max(1.0, std::fabs(e)) * density;
}

// One equating function at x: the equivalent e and the vector
// (dF'C_r, -dG'C_s) / g(e), whose norm is the SEE; slope receives f(x)/g(e).
// The equivalent is solved from start (the safeguarded solver from guess as
// fallback); where that is not resolved to rounding (F_h is 0 or 1 to
// rounding, or g(e) is too small), it is solved again on the log scale of
// the tail F_h(x) or 1 - F_h(x) is in, and the vector is worked out there,
// scaled by that tail. With the uniform kernel a score outside the support
// of F_h gets the end of the support of G_h on that side. False when G^-1
// cannot be solved.
bool EquatePoint(const Continuized& cx, const Continuized& cy, const KernelPresmoothed& fx,
                 const KernelPresmoothed& fy, double x, double start, double guess, PointWork& w,
                 std::vector<double>& v, double& e, double& slope, bool tails_only = false) {
    const double p = CdfWithTerms(cx, x, w.kx);
    const double fdensity = KernelDensity(cx, x);
    double density = 0.0;
    bool solved = !tails_only && p > 0.0 && p < 1.0;
    if (solved && !NewtonInverse(cy, p, start, w.ky, e, density)) {
        solved = KernelInverseCdf(cy, p, e, guess) == KernelStatus::kOk;
        if (solved) {
            CdfWithTerms(cy, e, w.ky);
            density = KernelDensity(cy, e);
        }
    }
    const std::size_t nx = fx.projected_size();
    const std::size_t ny = fy.projected_size();
    v.assign(nx + ny, 0.0);
    std::span<double> vs(v);
    if (solved && Resolved(density, e)) {
        GradientFromTerms(cx, x, w.kx, fdensity, w.gx);
        GradientFromTerms(cy, e, w.ky, density, w.gy);
        ProjectGradient(fx, w.gx, vs.first(nx));
        ProjectGradient(fy, w.gy, vs.subspan(nx));
        for (std::size_t i = 0; i < nx; ++i) v[i] /= density;
        for (std::size_t i = nx; i < nx + ny; ++i) v[i] = -v[i] / density;
        slope = fdensity / density;
        return true;
    }

    const double sigma = p < 0.5 ? 1.0 : -1.0;
    double ltx = 0.0, lfx = 0.0, lty = 0.0, lfy = 0.0;
    TailLogs(cx, x, sigma, ltx, lfx, &w.tx);
    double scale = 1.0;
    if (!(ltx > -kInf)) {
        // Only the uniform kernel's F_h is exactly 0 or 1: x lies beyond the
        // support of F_h, and e is the end of the support of G_h.
        if (cx.kernel != KernelMethod::kUniform) return false;
        e = UniformSupportEnd(cy, sigma);
        if (!std::isfinite(e)) return false;
        std::fill(w.gx.begin(), w.gx.end(), 0.0);
        TailGradient(cy, e, sigma, -kInf, 0.0, w.ty, w.gy);
        slope = 0.0;
    } else {
        // An unresolved solution of the first solver may lie anywhere on the
        // flat part of G_h: start from the linear equivalent.
        if (!TailInverse(cy, sigma, ltx, guess, e)) return false;
        TailLogs(cy, e, sigma, lty, lfy, &w.ty);
        TailGradient(cx, x, sigma, ltx, lfx, w.tx, w.gx);
        TailGradient(cy, e, sigma, lty, lfy, w.ty, w.gy);
        // dF = sigma T u_X and dG = sigma T u_Y with T = T_X(x) = T_Y(e).
        scale = std::exp(lty - lfy);
        slope = std::exp(lfx - lfy);
    }
    ProjectGradient(fx, w.gx, vs.first(nx));
    ProjectGradient(fy, w.gy, vs.subspan(nx));
    for (std::size_t i = 0; i < nx; ++i) v[i] *= sigma * scale;
    for (std::size_t i = nx; i < nx + ny; ++i) v[i] *= -sigma * scale;
    return true;
}

// The vector of EquatePoint at x for an equivalent e already solved and
// resolved, with f(x) and g(e) known, term by term.
void VectorAt(const Continuized& cx, const Continuized& cy, const KernelPresmoothed& fx,
              const KernelPresmoothed& fy, double x, double e, double fdensity, double density,
              PointWork& w, std::vector<double>& v) {
    CdfWithTerms(cx, x, w.kx);
    CdfWithTerms(cy, e, w.ky);
    GradientFromTerms(cx, x, w.kx, fdensity, w.gx);
    GradientFromTerms(cy, e, w.ky, density, w.gy);
    const std::size_t nx = fx.projected_size();
    const std::size_t ny = fy.projected_size();
    v.assign(nx + ny, 0.0);
    std::span<double> vs(v);
    ProjectGradient(fx, w.gx, vs.first(nx));
    ProjectGradient(fy, w.gy, vs.subspan(nx));
    for (std::size_t i = 0; i < nx; ++i) v[i] /= density;
    for (std::size_t i = nx; i < nx + ny; ++i) v[i] = -v[i] / density;
}

// Starting point for the equivalent at score i from those before it: the
// last one plus its slope f(x)/g(e), with the change of slope added from the
// third score on.
struct StartTracker {
    double e1 = kNaN, d1 = kNaN, d2 = kNaN;
    double Next(double fallback) const {
        if (!std::isfinite(e1) || !std::isfinite(d1)) return fallback;
        if (!std::isfinite(d2)) return e1 + d1;
        return e1 + d1 + 0.5 * (d1 - d2);
    }
    void Push(double e, double slope) {
        e1 = e;
        d2 = d1;
        d1 = slope;
    }
};

// --- Large forms -------------------------------------------------------------
//
// Above kDirectPoints score points a term-by-term sum over every score at
// every evaluation makes one equating O(J^2). There the sums are carried in
// O(window) or O(series terms) per evaluation:
// - F_h of the kernel: prefix sums of r for the scores where K(R_j) is 1 to
//   far below rounding, and the terms of the window around x where it is
//   not (K below 1e-20 beyond it);
// - the linear kernel (h = 1000 sigma), where every score has a term: the
//   Taylor series of Phi and phi about the middle score, summed against the
//   moments sum_j r_j d_j^k, d_j = -(j - mid)/h, once per form;
// - the delta-method vectors: with presmoothing, prefix (suffix) sums of the
//   rows of C and C'd^k; without, the variances and covariances under r
//   that ||C'a||^2 = (sum r a^2 - (sum r a)^2)/N needs, from prefix (suffix)
//   moments of d, in the upper half of F_h on the complement 1 - K so that
//   nothing cancels.
// Points that need the log scale of the tails take the term-by-term path.

constexpr std::size_t kDirectPoints = 1000;
constexpr double kWindowCut = 1e-20;
constexpr std::size_t kMaxSeries = 48;

// Taylor coefficients of the Gaussian kernel about tc:
// Phi(tc + d) = phic + densc sum_{k>=1} cdf[k] d^k and
// phi(tc + d) = densc sum_{k>=0} dens[k] d^k, for |d| <= dmax.
struct GaussianSeries {
    double tc = 0.0, phic = 0.0, densc = 0.0;
    std::array<double, kMaxSeries + 1> cdf{}, dens{};
    std::size_t ncdf = 0, ndens = 0;  // the highest powers kept
};

bool MakeGaussianSeries(double tc, double dmax, GaussianSeries& s) {
    if (!std::isfinite(tc) || !(dmax <= 0.05)) return false;
    s.tc = tc;
    s.phic = KernelK(KernelMethod::kGaussian, tc);
    if (!(s.phic > 0x1p-900)) return false;
    s.densc = std::exp(-0.5 * tc * tc) * (0.5 * std::numbers::inv_sqrtpi * std::numbers::sqrt2);
    const double grow = std::exp(std::fabs(tc) * dmax);
    // he = He_k(tc); the remainder after the power k of either series is at
    // most densc e^(|tc| d) (|tc| + d + sqrt(k+1))^(k+1) d^(k+1) / (k+1)!.
    double he_prev = 0.0, he = 1.0, fact = 1.0;
    s.ncdf = s.ndens = 0;
    s.dens[0] = 1.0;
    for (std::size_t k = 1; k <= kMaxSeries; ++k) {
        fact *= static_cast<double>(k);
        // He_k from He_(k-1), He_(k-2); cdf[k] = (-1)^(k-1) He_(k-1) / k!.
        s.cdf[k] = ((k - 1) % 2 == 0 ? he : -he) / fact;
        const double he_next = tc * he - static_cast<double>(k - 1) * he_prev;
        he_prev = he;
        he = he_next;
        s.dens[k] = (k % 2 == 0 ? he : -he) / fact;
        const double base = std::fabs(tc) + dmax + std::sqrt(static_cast<double>(k + 1));
        const double bound = s.densc * grow * std::pow(base * dmax, static_cast<double>(k + 1)) /
                             (fact * static_cast<double>(k + 1));
        if (s.ncdf == 0 && bound < 0x1p-60 * s.phic) s.ncdf = k;
        if (s.ndens == 0 && bound < 0x1p-60 * s.densc / grow) s.ndens = k;
        if (s.ncdf != 0 && s.ndens != 0) return true;
    }
    return false;
}

// sum_k p[k] m[k] for the first n + 1 entries.
double Dot(std::span<const double> p, std::span<const double> m, std::size_t n) {
    double s = 0.0;
    for (std::size_t k = 0; k <= n && k < p.size() && k < m.size(); ++k) s += p[k] * m[k];
    return s;
}

// The product of two polynomials (coefficients by power).
std::vector<double> Times(std::span<const double> a, std::span<const double> b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < b.size(); ++k) c[i + k] += a[i] * b[k];
    return c;
}

// One form's sums for the large-form evaluation: its kernel and linear
// continuizations, the grid d_j of the linear one, and the prefix and suffix
// sums of the delta method.
struct LargeForm {
    const Continuized* c = nullptr;    // the kernel
    const Continuized* lin = nullptr;  // the linear kernel
    const KernelPresmoothed* f = nullptr;
    std::size_t n = 0, t = 0;  // scores; columns of C (0: unsmoothed)
    double mid = 0.0, dmax = 0.0;
    std::vector<double> d;                 // d_j
    std::vector<double> pmass, smass;      // sum_{i<j} r_i and sum_{i>=j} r_i
    std::vector<double> moments;           // sum_j r_j d_j^k
    std::size_t degree = 0;                // powers of the prefix sums built
    std::vector<double> pre, suf;          // unsmoothed: (k, j) -> sum_{i<j} (i>=j) r_i d_i^k
    std::vector<double> prec, sufc;        // smoothed: (j, col) -> sum_{i<j} (i>=j) C_i,col
    std::vector<double> cd;                // smoothed: (k, col) -> sum_j d_j^k C_j,col
    std::vector<double> cq1, cq2;          // smoothed: C'j and C'(j - mu)^2

    double Pre(std::size_t k, std::size_t j) const { return pre[k * (n + 1) + j]; }
    double Suf(std::size_t k, std::size_t j) const { return suf[k * (n + 1) + j]; }

    void Build(const Continuized& kernel, const Continuized& linear, const KernelPresmoothed& form) {
        c = &kernel;
        lin = &linear;
        f = &form;
        n = form.prob.size();
        t = form.smoothed() ? static_cast<std::size_t>(form.columns) : 0;
        mid = 0.5 * static_cast<double>(n - 1);
        dmax = mid / linear.h;
        d.resize(n);
        for (std::size_t j = 0; j < n; ++j) d[j] = -(static_cast<double>(j) - mid) / linear.h;
        const std::vector<double>& r = form.prob;
        pmass.assign(n + 1, 0.0);
        smass.assign(n + 1, 0.0);
        for (std::size_t j = 0; j < n; ++j) pmass[j + 1] = pmass[j] + r[j];
        for (std::size_t j = n; j-- > 0;) smass[j] = smass[j + 1] + r[j];
        if (t > 0) {
            prec.assign((n + 1) * t, 0.0);
            sufc.assign((n + 1) * t, 0.0);
            cq1.assign(t, 0.0);
            cq2.assign(t, 0.0);
            for (std::size_t j = 0; j < n; ++j) {
                const double xj = static_cast<double>(j);
                for (std::size_t k = 0; k < t; ++k) {
                    const double cj = form.c[j * t + k];
                    prec[(j + 1) * t + k] = prec[j * t + k] + cj;
                    cq1[k] += xj * cj;
                    cq2[k] += (xj - kernel.mean) * (xj - kernel.mean) * cj;
                }
            }
            for (std::size_t j = n; j-- > 0;)
                for (std::size_t k = 0; k < t; ++k) sufc[j * t + k] = sufc[(j + 1) * t + k] + form.c[j * t + k];
        }
        degree = 0;
        Extend(8);
    }

    // Moments up to 2 (degree + 2) and prefix sums (or C'd^k) up to degree + 2.
    void Extend(std::size_t want) {
        if (want <= degree) return;
        degree = want;
        const std::size_t top = degree + 2;
        const std::vector<double>& r = f->prob;
        moments.assign(2 * top + 1, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            double p = r[j];
            for (std::size_t k = 0; k <= 2 * top; ++k, p *= d[j]) moments[k] += p;
        }
        if (t == 0) {
            pre.assign((top + 1) * (n + 1), 0.0);
            suf.assign((top + 1) * (n + 1), 0.0);
            for (std::size_t k = 0; k <= top; ++k) {
                double* pk = pre.data() + k * (n + 1);
                double* sk = suf.data() + k * (n + 1);
                for (std::size_t j = 0; j < n; ++j) pk[j + 1] = pk[j] + r[j] * std::pow(d[j], static_cast<double>(k));
                for (std::size_t j = n; j-- > 0;) sk[j] = sk[j + 1] + r[j] * std::pow(d[j], static_cast<double>(k));
            }
        } else {
            cd.assign((top + 1) * t, 0.0);
            for (std::size_t j = 0; j < n; ++j) {
                double p = 1.0;
                for (std::size_t k = 0; k <= top; ++k, p *= d[j])
                    for (std::size_t col = 0; col < t; ++col) cd[k * t + col] += p * f->c[j * t + col];
            }
        }
    }

    // The series of the linear kernel at x (false: not available there).
    bool Series(double x, GaussianSeries& s) const {
        const double ah = lin->a * lin->h;
        const double tc = (x - (1.0 - lin->a) * lin->mean - lin->a * mid) / ah;
        return MakeGaussianSeries(tc, dmax, s);
    }

    // F and f of the linear kernel at x.
    void LinearCdf(double x, double& cdf, double& dens) {
        GaussianSeries s;
        if (!Series(x, s)) {
            cdf = KernelCdf(*lin, x);
            dens = KernelDensity(*lin, x);
            return;
        }
        Extend(std::max(s.ncdf, s.ndens));
        double poly = 0.0;
        for (std::size_t k = s.ncdf; k >= 1; --k) poly += s.cdf[k] * moments[k];
        cdf = s.phic * moments[0] + s.densc * poly;
        double dp = 0.0;
        for (std::size_t k = s.ndens + 1; k-- > 0;) dp += s.dens[k] * moments[k];
        dens = s.densc * dp / (lin->a * lin->h);
    }

    // The window [lo, hi) of the kernel's scores around x outside which
    // K(R_j) is within cut of 1 (below) or of 0 (above).
    void Window(double x, double cut, std::size_t& lo, std::size_t& hi) const {
        const double ah = c->a * c->h;
        const double shift = x - (1.0 - c->a) * c->mean;
        auto tj = [&](std::size_t j) { return (shift - c->a * static_cast<double>(j)) / ah; };
        const double top = static_cast<double>(n - 1);
        const double guess = std::clamp(std::round(shift / c->a), 0.0, top);
        const auto j0 = static_cast<std::size_t>(guess);
        lo = j0;
        while (lo > 0 && KernelK(c->kernel, -tj(lo - 1)) >= cut) --lo;
        hi = j0 + 1;
        while (hi < n && KernelK(c->kernel, tj(hi)) >= cut) ++hi;
    }

    // F_h of the kernel at x.
    double KernelCdfAt(double x) const {
        std::size_t lo = 0, hi = 0;
        Window(x, kWindowCut, lo, hi);
        const double ah = c->a * c->h;
        const double shift = x - (1.0 - c->a) * c->mean;
        double s = 0.0;
        for (std::size_t j = lo; j < hi; ++j)
            s += c->prob[j] * KernelK(c->kernel, (shift - c->a * static_cast<double>(j)) / ah);
        return s + pmass[lo];
    }
};

// Squared norms of one form's part of the three delta-method vectors at a
// point: the kernel's (at xk, where this form's F_h is p, its density fk,
// divided by gk = g(e)) and the linear kernel's (at xl, density fl, divided
// by gl). False when the linear kernel's series is not available there.
struct Norms {
    double see = 0.0, see_linear = 0.0, seed = 0.0;
};

bool FormNorms(LargeForm& F, double xk, double p, double fk, double gk, double xl, double fl, double gl,
               Norms& out) {
    GaussianSeries s;
    if (!F.Series(xl, s)) return false;
    F.Extend(std::max<std::size_t>(s.ncdf, 2));
    const Continuized& c = *F.c;
    const Continuized& lin = *F.lin;
    const std::vector<double>& r = F.f->prob;
    const double hl = lin.h;
    const double dm = F.mid - c.mean;
    // The kernel's gradient K_j - M_j fk, in the upper half of F_h as
    // -(1 - K_j) - M_j fk (constants over j change nothing).
    const bool upper = p >= 0.5;
    std::size_t lo = 0, hi = 0;
    F.Window(xk, kWindowCut * std::max(std::min(p, 1.0 - p), 0x1p-1000), lo, hi);
    const double ah = c.a * c.h;
    const double shift = xk - (1.0 - c.a) * c.mean;
    auto kb = [&](std::size_t j) {
        const double tj = (shift - c.a * static_cast<double>(j)) / ah;
        return upper ? -KernelK(c.kernel, -tj) : KernelK(c.kernel, tj);
    };
    const double lead = 0.5 * (xk - c.mean) * (1.0 - c.a * c.a) / c.var;
    // The linear kernel's gradient, a polynomial in d: densc sum cdf[k] d^k
    // - fl M^lin(d), with j = mid - h d.
    const double leadl = 0.5 * (xl - lin.mean) * (1.0 - lin.a * lin.a) / lin.var;
    std::vector<double> bc(s.ncdf + 1 > 3 ? s.ncdf + 1 : 3, 0.0);
    for (std::size_t k = 1; k <= s.ncdf; ++k) bc[k] = s.densc * s.cdf[k];
    bc[1] -= fl * (-2.0 * leadl * dm * hl - (1.0 - lin.a) * hl);
    bc[2] -= fl * (leadl * hl * hl);
    if (F.t > 0) {
        const std::size_t t = F.t;
        double see = 0.0, seel = 0.0, seed = 0.0;
        for (std::size_t col = 0; col < t; ++col) {
            double a = upper ? -F.sufc[hi * t + col] : F.prec[lo * t + col];
            for (std::size_t j = lo; j < hi; ++j) a += kb(j) * F.f->c[j * t + col];
            a -= fk * (lead * F.cq2[col] + (1.0 - c.a) * F.cq1[col]);
            a /= gk;
            double b = 0.0;
            for (std::size_t k = 1; k < bc.size(); ++k) b += bc[k] * F.cd[k * t + col];
            b /= gl;
            see += a * a;
            seel += b * b;
            seed += (a - b) * (a - b);
        }
        out = {see, seel, seed};
        return true;
    }
    // Without presmoothing: (sum r a^2 - (sum r a)^2) / N and the like. The
    // kernel's M_j as a polynomial in d (its constant left out).
    const std::array<double, 3> mc{0.0, -2.0 * lead * dm * hl - (1.0 - c.a) * hl, lead * hl * hl};
    const std::vector<double>& mom = F.moments;
    auto poly = [](std::span<const double> q, double x) {
        double v = 0.0;
        for (std::size_t k = q.size(); k-- > 0;) v = v * x + q[k];
        return v;
    };
    auto edge = [&](std::span<const double> q) {
        double v = 0.0;
        for (std::size_t k = 0; k < q.size(); ++k) v += q[k] * (upper ? -F.Suf(k, hi) : F.Pre(k, lo));
        return v;
    };
    double sk = upper ? -F.smass[hi] : F.pmass[lo];
    double skk = upper ? F.smass[hi] : F.pmass[lo];
    double skm = edge(mc), skb = edge(bc);
    for (std::size_t j = lo; j < hi; ++j) {
        const double k = kb(j);
        const double rk = r[j] * k;
        sk += rk;
        skk += rk * k;
        skm += rk * poly(mc, F.d[j]);
        skb += rk * poly(bc, F.d[j]);
    }
    const std::vector<double> mm = Times(mc, mc), mb = Times(mc, bc), bb = Times(bc, bc);
    const double m1 = Dot(mc, mom, mc.size() - 1);
    const double sa = sk - fk * m1;
    const double saa = skk - 2.0 * fk * skm + fk * fk * Dot(mm, mom, mm.size() - 1);
    const double sb = Dot(bc, mom, bc.size() - 1);
    const double sbb = Dot(bb, mom, bb.size() - 1);
    const double sab = skb - fk * Dot(mb, mom, mb.size() - 1);
    const double va = std::max(0.0, saa - sa * sa) / (gk * gk);
    const double vb = std::max(0.0, sbb - sb * sb) / (gl * gl);
    const double cab = (sab - sa * sb) / (gk * gl);
    const double n = F.f->n;
    out = {va / n, vb / n, std::max(0.0, va + vb - 2.0 * cab) / n};
    return true;
}

// y with cdf(y) = p, 0 < p < 1, from start: the bracket grows from start
// -/+ 1/2, then Newton steps safeguarded by bisection, as KernelInverseCdf.
template <class Cdf, class Dens>
bool InverseWith(const Cdf& cdf, const Dens& dens, double p, double start, double& y) {
    if (!(p > 0.0 && p < 1.0) || !std::isfinite(start)) return false;
    double lo = start - 0.5, hi = start + 0.5, width = 1.0;
    double flo = cdf(lo) - p;
    for (int k = 0; k < 64 && flo >= 0.0; ++k, width *= 2.0) flo = cdf(lo -= width) - p;
    width = 1.0;
    double fhi = cdf(hi) - p;
    for (int k = 0; k < 64 && fhi <= 0.0; ++k, width *= 2.0) fhi = cdf(hi += width) - p;
    if (!(flo < 0.0 && fhi > 0.0) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
    double x = start, dx = hi - lo, dxold = dx;
    for (int iter = 0; iter < 400; ++iter) {
        const double fx = cdf(x) - p;
        if (std::fabs(fx) <= kCdfRounding) {
            y = x;
            return true;
        }
        if (fx < 0.0) lo = x; else hi = x;
        const double g = dens(x);
        bool newton = g > 0.0 && std::fabs(2.0 * fx) <= std::fabs(dxold * g);
        const double next = newton ? x - fx / g : x;
        if (newton && !(next > lo && next < hi)) newton = false;
        dxold = dx;
        if (newton) {
            dx = x - next;
            x = next;
        } else {
            dx = 0.5 * (hi - lo);
            x = lo + dx;
        }
        if (std::fabs(dx) <= kInverseTol * std::max(1.0, std::fabs(x))) {
            y = x;
            return true;
        }
    }
    return false;
}

KernelStatus EquateImpl(const KernelForm& x, const KernelForm& y, const KernelOptions& options,
                        KernelResult& out, const KernelProgress& progress) {
    if (options.kernel == KernelMethod::kNone) return KernelStatus::kInvalidInput;
    if (!std::isfinite(options.penalty) || options.penalty < 0.0) return KernelStatus::kInvalidInput;
    KernelPresmoothed fx, fy;
    if (const KernelStatus s = PresmoothForKernel(x.prob, x.n, x.degree, fx); s != KernelStatus::kOk)
        return s;
    if (const KernelStatus s = PresmoothForKernel(y.prob, y.n, y.degree, fy); s != KernelStatus::kOk)
        return s;
    double mx = 0.0, vx = 0.0, my = 0.0, vy = 0.0;
    ComputeKernelScoreMoments(fx.prob, fx.n, mx, vx);
    ComputeKernelScoreMoments(fy.prob, fy.n, my, vy);
    if (!(vx > 0.0) || !(vy > 0.0) || !std::isfinite(vx) || !std::isfinite(vy))
        return KernelStatus::kInvalidInput;

    const KernelMethod kernel = options.kernel;
    if (const KernelStatus s = SelectImpl(kernel, fx.prob, mx, vx, options.penalty, out.h_x);
        s != KernelStatus::kOk)
        return s;
    if (const KernelStatus s = SelectImpl(kernel, fy.prob, my, vy, options.penalty, out.h_y);
        s != KernelStatus::kOk)
        return s;
    out.h_x_linear = kLinearFactor * std::sqrt(vx);
    out.h_y_linear = kLinearFactor * std::sqrt(vy);

    const Continuized cx = MakeContinuized(kernel, fx.prob, mx, vx, out.h_x);
    const Continuized cy = MakeContinuized(kernel, fy.prob, my, vy, out.h_y);
    const Continuized lx = MakeContinuized(KernelMethod::kGaussian, fx.prob, mx, vx, out.h_x_linear);
    const Continuized ly = MakeContinuized(KernelMethod::kGaussian, fy.prob, my, vy, out.h_y_linear);

    const std::size_t jx = fx.prob.size();
    out.equivalent.assign(jx, 0.0);
    out.see.assign(jx, 0.0);
    out.linear_equivalent.assign(jx, 0.0);
    out.see_linear.assign(jx, 0.0);
    out.seed.assign(jx, 0.0);
    PointWork work;
    work.kx.assign(jx, 0.0);
    work.gx.assign(jx, 0.0);
    work.ky.assign(fy.prob.size(), 0.0);
    work.gy.assign(fy.prob.size(), 0.0);
    std::vector<double> v, vlin;
    // The fallback solver starts from the linear equivalent: close to the
    // kernel one, and exactly known.
    const double slope = std::sqrt(vy / vx);
    StartTracker track, track_lin;
    // Large forms whose linear kernel has its series (a spread of the
    // scores within 1/20 of h = 1000 sigma) take the sums of LargeForm.
    const bool large = std::max(jx, fy.prob.size()) > kDirectPoints &&
                       0.5 * static_cast<double>(jx - 1) / lx.h <= 0.05 &&
                       0.5 * static_cast<double>(fy.prob.size() - 1) / ly.h <= 0.05;
    LargeForm sx, sy;
    if (large) {
        sx.Build(cx, lx, fx);
        sy.Build(cy, ly, fy);
    }
    for (std::size_t i = 0; i < jx; ++i) {
        if (progress) progress(i, jx);
        const double score = static_cast<double>(i);
        const double guess = my + slope * (score - mx);
        double e = 0.0, el = 0.0, step = 0.0, step_lin = 0.0;
        if (large) {
            const double p = sx.KernelCdfAt(score);
            const double fk = KernelDensity(cx, score);
            double pl = 0.0, fl = 0.0, gl = 0.0, unused = 0.0;
            sx.LinearCdf(score, pl, fl);
            const bool solved =
                InverseWith([&](double at) { return sy.KernelCdfAt(at); },
                            [&](double at) { return KernelDensity(cy, at); }, p, track.Next(guess), e) &&
                InverseWith(
                    [&](double at) {
                        double cdf = 0.0, dens = 0.0;
                        sy.LinearCdf(at, cdf, dens);
                        return cdf;
                    },
                    [&](double at) {
                        double cdf = 0.0, dens = 0.0;
                        sy.LinearCdf(at, cdf, dens);
                        return dens;
                    },
                    pl, track_lin.Next(guess), el);
            const bool kernel_ok = solved && Resolved(KernelDensity(cy, e), e);
            if (solved) sy.LinearCdf(el, unused, gl);
            const bool linear_ok = solved && Resolved(gl, el);
            const double g = kernel_ok ? KernelDensity(cy, e) : 0.0;
            Norms nx, ny;
            if (kernel_ok && linear_ok && FormNorms(sx, score, p, fk, g, score, fl, gl, nx) &&
                FormNorms(sy, e, p, g, g, el, gl, gl, ny)) {
                track.Push(e, fk / g);
                track_lin.Push(el, fl / gl);
                out.equivalent[i] = e;
                out.linear_equivalent[i] = el;
                out.see[i] = std::sqrt(nx.see + ny.see);
                out.see_linear[i] = std::sqrt(nx.see_linear + ny.see_linear);
                out.seed[i] = std::sqrt(nx.seed + ny.seed);
                continue;
            }
            if (linear_ok && !kernel_ok) {
                // A score in the kernel's tails: the kernel equivalent on the
                // log scale, the linear one as solved, both vectors term by
                // term.
                if (!EquatePoint(cx, cy, fx, fy, score, track.Next(guess), guess, work, v, e, step, true))
                    return KernelStatus::kInverseFailed;
                VectorAt(lx, ly, fx, fy, score, el, fl, gl, work, vlin);
                track.Push(e, step);
                track_lin.Push(el, fl / gl);
                out.equivalent[i] = e;
                out.linear_equivalent[i] = el;
                out.see[i] = Norm(v);
                out.see_linear[i] = Norm(vlin);
                for (std::size_t k = 0; k < v.size(); ++k) v[k] -= vlin[k];
                out.seed[i] = Norm(v);
                continue;
            }
        }
        if (!EquatePoint(cx, cy, fx, fy, score, track.Next(guess), guess, work, v, e, step) ||
            !EquatePoint(lx, ly, fx, fy, score, track_lin.Next(guess), guess, work, vlin, el, step_lin))
            return KernelStatus::kInverseFailed;
        track.Push(e, step);
        track_lin.Push(el, step_lin);
        out.equivalent[i] = e;
        out.linear_equivalent[i] = el;
        out.see[i] = Norm(v);
        out.see_linear[i] = Norm(vlin);
        for (std::size_t k = 0; k < v.size(); ++k) v[k] -= vlin[k];
        out.seed[i] = Norm(v);
    }

    if (progress) progress(jx, jx);
    for (int p = 1; p <= 10; ++p) {
        double ex = 0.0, ey = 0.0;
        for (std::size_t i = 0; i < jx; ++i) ex += std::pow(out.equivalent[i], p) * fx.prob[i];
        for (std::size_t k = 0; k < fy.prob.size(); ++k)
            ey += std::pow(static_cast<double>(k), p) * fy.prob[k];
        out.pre[static_cast<std::size_t>(p - 1)] = ey != 0.0 ? 100.0 * (ex - ey) / ey : kNaN;
    }
    out.prob_x = std::move(fx.prob);
    out.prob_y = std::move(fy.prob);
    return KernelStatus::kOk;
}

}  // namespace

const char* Describe(KernelStatus status) {
    switch (status) {
        case KernelStatus::kOk: return "ok";
        case KernelStatus::kInvalidInput: return "unusable input for kernel equating";
        case KernelStatus::kLogLinearFailed: return "the log-linear presmoothing fit did not converge";
        case KernelStatus::kBandwidthFailed: return "the bandwidth search found no finite minimum";
        case KernelStatus::kInverseFailed: return "the inverse of the continuized Form Y distribution failed";
        case KernelStatus::kNoMemory: return "memory for kernel equating could not be obtained";
    }
    return "unknown status";
}

void ComputeKernelScoreMoments(std::span<const double> prob, double n, double& mean, double& var) {
    double m = 0.0;
    for (std::size_t j = 0; j < prob.size(); ++j) m += static_cast<double>(j) * prob[j];
    double ss = 0.0;
    for (std::size_t j = 0; j < prob.size(); ++j) {
        const double d = static_cast<double>(j) - m;
        ss += d * d * prob[j];
    }
    mean = m;
    var = n / (n - 1.0) * ss;
}

Continuized Continuize(KernelMethod kernel, std::span<const double> prob, double n, double h) {
    double mean = 0.0, var = 0.0;
    ComputeKernelScoreMoments(prob, n, mean, var);
    return MakeContinuized(kernel, prob, mean, var, h);
}

double KernelCdf(const Continuized& c, double x) {
    const double ah = c.a * c.h;
    const double shift = x - (1.0 - c.a) * c.mean;
    double s = 0.0;
    for (std::size_t j = 0; j < c.prob.size(); ++j)
        s += c.prob[j] * KernelK(c.kernel, (shift - c.a * static_cast<double>(j)) / ah);
    return s;
}

double KernelDensity(const Continuized& c, double x) {
    double sk = 0.0, skp = 0.0;
    DensitySumsT<false>(c, x, sk, skp);
    return sk / (c.a * c.h);
}

double KernelDensityDerivative(const Continuized& c, double x) {
    double sk = 0.0, skp = 0.0;
    DensitySumsT<true>(c, x, sk, skp);
    const double ah = c.a * c.h;
    return skp / (ah * ah);
}

double KernelPenalty1(const Continuized& c) {
    const DensityConstants constants = MakeDensityConstants(c);
    double s = 0.0;
    for (std::size_t j = 0; j < c.prob.size(); ++j) {
        double sk = 0.0, skp = 0.0;
        DensitySumsT<false>(c, static_cast<double>(j), sk, skp, &constants);
        const double d = c.prob[j] - sk / (c.a * c.h);
        s += d * d;
    }
    return s;
}

double KernelPenalty2(const Continuized& c) {
    double s = 0.0;
    for (std::size_t j = 0; j < c.prob.size(); ++j) {
        const double x = static_cast<double>(j);
        const bool falls_before = KernelDensityDerivative(c, x - 0.25) < 0.0;
        const bool falls_after = KernelDensityDerivative(c, x + 0.25) < 0.0;
        if (falls_before && !falls_after) s += 1.0;
    }
    return s;
}

double KernelBandwidthUpper(KernelMethod kernel) {
    // For the uniform kernel the interval puts the first golden-section point
    // at h = 1.
    return kernel == KernelMethod::kUniform ? 1.0 / (2.0 * 0.5 * (1.0 - 0.61803)) : 4.0;
}

KernelStatus SelectBandwidth(KernelMethod kernel, std::span<const double> prob, double n,
                             double penalty, double& h) {
    if (!UsableProb(prob) || !std::isfinite(n) || !(n > 1.0) || !std::isfinite(penalty) ||
        penalty < 0.0)
        return KernelStatus::kInvalidInput;
    double mean = 0.0, var = 0.0;
    ComputeKernelScoreMoments(prob, n, mean, var);
    if (!(var > 0.0) || !std::isfinite(var)) return KernelStatus::kInvalidInput;
    return SelectImpl(kernel, prob, mean, var, penalty, h);
}

KernelStatus KernelInverseCdf(const Continuized& c, double p, double& y) {
    return KernelInverseCdf(c, p, y, kNaN);
}

KernelStatus KernelInverseCdf(const Continuized& c, double p, double& y, double start) {
    if (!(p >= 0.0 && p <= 1.0) || c.prob.empty() || !(c.a > 0.0) || !(c.h > 0.0))
        return KernelStatus::kInverseFailed;
    if (p == 0.0 || p == 1.0) {
        // Only the uniform kernel has a bounded support: G^-1(0) and G^-1(1)
        // are its ends.
        if (c.kernel != KernelMethod::kUniform) return KernelStatus::kInverseFailed;
        const double half = 0.5 * c.a * c.h;
        bool found = false;
        for (std::size_t k = 0; k < c.prob.size(); ++k) {
            if (!(c.prob[k] > 0.0)) continue;
            const double centre = c.a * static_cast<double>(k) + (1.0 - c.a) * c.mean;
            const double end = p == 0.0 ? centre - half : centre + half;
            if (!found || (p == 0.0 ? end < y : end > y)) y = end;
            found = true;
        }
        return found ? KernelStatus::kOk : KernelStatus::kInverseFailed;
    }
    // Bracket: widen both ends until F(lo) < p < F(hi).
    const double top = static_cast<double>(c.prob.size() - 1);
    const bool guided = std::isfinite(start);
    double lo = guided ? start - 0.5 : -1.0, hi = guided ? start + 0.5 : top + 1.0;
    double width = 1.0;
    double flo = KernelCdf(c, lo) - p;
    for (int k = 0; k < 64 && flo >= 0.0; ++k, width *= 2.0) {
        lo -= width;
        flo = KernelCdf(c, lo) - p;
    }
    width = 1.0;
    double fhi = KernelCdf(c, hi) - p;
    for (int k = 0; k < 64 && fhi <= 0.0; ++k, width *= 2.0) {
        hi += width;
        fhi = KernelCdf(c, hi) - p;
    }
    if (!(flo < 0.0 && fhi > 0.0) || !std::isfinite(lo) || !std::isfinite(hi))
        return KernelStatus::kInverseFailed;

    double x = guided ? start : lo - flo * (hi - lo) / (fhi - flo);
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
    // Newton steps, replaced by bisection when a step would leave the
    // bracket or would not halve the step before last (which stops cycles
    // across the kinks of a piecewise-linear F_h).
    double dx = hi - lo, dxold = dx;
    for (int iter = 0; iter < 400; ++iter) {
        const double fx = KernelCdf(c, x) - p;
        if (std::fabs(fx) <= kCdfRounding) {
            y = x;
            return KernelStatus::kOk;
        }
        if (fx < 0.0) lo = x; else hi = x;
        const double g = KernelDensity(c, x);
        bool newton = g > 0.0 && std::fabs(2.0 * fx) <= std::fabs(dxold * g);
        const double next = newton ? x - fx / g : x;
        if (newton && !(next > lo && next < hi) && next != x) newton = false;
        dxold = dx;
        if (newton) {
            dx = x - next;
            x = next;
        } else {
            dx = 0.5 * (hi - lo);
            x = lo + dx;
        }
        if (std::fabs(dx) <= kInverseTol * std::max(1.0, std::fabs(x))) {
            y = x;
            return KernelStatus::kOk;
        }
    }
    return KernelStatus::kInverseFailed;
}

KernelStatus KernelEquate(const KernelForm& x, const KernelForm& y, const KernelOptions& options,
                          KernelResult& out, const KernelProgress& progress) {
    try {
        return EquateImpl(x, y, options, out, progress);
    } catch (const std::bad_alloc&) {
        return KernelStatus::kNoMemory;
    } catch (const std::length_error&) {
        return KernelStatus::kNoMemory;
    }
}

}  // namespace moldanix
