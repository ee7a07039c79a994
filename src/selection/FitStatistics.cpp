/*
 * Computes fit statistics from observed and fitted counts, the parameter counts they need, and the
 * nested-model test. ComputeFitStatistics checks its input, accumulates the sums in one pass over
 * the score points, and passes the finished G^2 to ComputeInformationCriteria. TestNested turns a
 * difference of two G^2 values into a p-value through ChiSquareUpperTail1. The functions share no
 * mutable state.
 */
#include "selection/FitStatistics.h"

#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace moldanix {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLambda = 2.0 / 3.0;

}  // namespace

InformationCriteria ComputeInformationCriteria(double g2, int parameters, long sample_size) {
    const double p = static_cast<double>(parameters);
    const double logn = std::log(static_cast<double>(sample_size));
    // With g2 = 10, p = 3 and N = 100 this gives about 16, 23.8 and 26.8.
    return {g2 + 2.0 * p, g2 + logn * p, g2 + (logn + 1.0) * p};
}

SelectionStatus ComputeFitStatistics(std::span<const double> observed,
                                     std::span<const double> fitted, long sample_size,
                                     int parameters, FitStatistics& out) {
    out = FitStatistics{};
    const std::size_t j = observed.size();
    if (j == 0) return SelectionStatus::kEmpty;
    if (fitted.size() != j) return SelectionStatus::kSizeMismatch;
    for (std::size_t i = 0; i < j; ++i) {
        if (!std::isfinite(observed[i]) || !std::isfinite(fitted[i]))
            return SelectionStatus::kNotFinite;
        if (observed[i] < 0.0 || fitted[i] < 0.0) return SelectionStatus::kInvalidCount;
    }
    if (parameters < 1 || static_cast<std::size_t>(parameters) > j)
        return SelectionStatus::kInvalidParameters;
    if (sample_size < 1) return SelectionStatus::kInvalidSampleSize;

    // Filled apart from `out`, which therefore keeps its defaults if the allocation fails.
    FitStatistics s;
    try {
        s.ft_residual.assign(j, 0.0);
    } catch (const std::bad_alloc&) {
        return SelectionStatus::kNoMemory;
    }
    s.parameters = parameters;
    s.df = static_cast<long>(j) - parameters;
    double g2 = 0.0, excess = 0.0, pearson = 0.0, ft = 0.0, cr = 0.0, maxres = 0.0;
    for (std::size_t i = 0; i < j; ++i) {
        const double n = observed[i];
        const double m = fitted[i];
        // Computed before the zero test on m because it needs no division; n = m = 0 gives 0 + 1 -
        // 1 = 0.
        const double r = std::sqrt(n) + std::sqrt(n + 1.0) - std::sqrt(4.0 * m + 1.0);
        s.ft_residual[i] = r;
        ft += r * r;
        if (std::fabs(r) > maxres) maxres = std::fabs(r);
        if (m == 0.0) {
            if (n > 0.0) {
                g2 = kInf;
                pearson = kInf;
                cr = kInf;
            }
            // The terms below divide by m, so an empty fitted cell must not reach them.
            continue;
        }
        const double d = n - m;
        pearson += d * d / m;
        // Summed for n = 0 as well, where the logarithmic term is skipped; this is how such a cell
        // still adds 2 m to G^2.
        excess += m - n;
        if (n > 0.0) {
            const double lr = std::log(n / m);
            g2 += n * lr;
            // expm1(l ln(n / m)) equals (n / m)^l - 1 and stays accurate when n is close to m. For
            // n = 8, m = 1 it is 3, so the cell adds 24.
            cr += n * std::expm1(kLambda * lr);
        }
    }
    s.g2 = 2.0 * (g2 + excess);
    s.pearson = pearson;
    s.freeman_tukey = ft;
    // The leading factor is 2 / (2/3 * 5/3) = 1.8.
    s.cressie_read = 2.0 / (kLambda * (kLambda + 1.0)) * cr;
    s.max_ft_residual = maxres;
    s.criteria = ComputeInformationCriteria(s.g2, parameters, sample_size);
    out = std::move(s);
    return SelectionStatus::kOk;
}

int LogLinearParameters(int degree, long score_points) {
    if (degree < 1 || score_points < 1) return 0;
    // For 5 score points, degree 3 gives 4 parameters, while degree 4 and above give 5. A
    // saturated count that does not fit an int gives 0.
    if (static_cast<long>(degree) >= score_points - 1)
        return score_points > std::numeric_limits<int>::max()
                   ? 0
                   : static_cast<int>(score_points);
    return degree + 1;
}

int Beta4Parameters(int fit_code) {
    switch (fit_code) {
        case 4:
        case 3: return 5;
        case 2: return 3;
        case 1: return 2;
        case 0: return 1;
        default: return 0;
    }
}

double ChiSquareUpperTail1(double x) {
    if (std::isnan(x)) return x;
    if (x <= 0.0) return 1.0;
    // Calling erfc directly, not 1 - erf, keeps small tails from cancelling to 0; x = 3.84 gives
    // about 0.05.
    return std::erfc(std::sqrt(0.5 * x));
}

NestedTest TestNested(double g2_smaller, double g2_larger) {
    NestedTest t;
    t.delta = g2_smaller - g2_larger;
    t.p_value = ChiSquareUpperTail1(t.delta);
    return t;
}

}  // namespace moldanix
