// Maximum-likelihood fit of a Poisson log-linear model by iteratively
// reweighted least squares, with the Cholesky kernels it solves with.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace moldanix {

// The fit's constants.
// Only an exponent above -700 is exponentiated; anything else, a
// not-a-number exponent included, is taken as 0.0 rather than a value that
// underflows into the subnormal range (exp(-700) is about 1e-304).
inline constexpr double kLogLinExpFloor = -700.0;
// At most 30 iterations; a fit that needs them all counts as not converged.
inline constexpr int kLogLinMaxIterations = 30;
// The fit stops when the deviance moved by less than 0.001 between two
// iterations. The step is absolute, on the scale of the counts passed in, so
// the iterations a fit needs depend on that scale (the run passes counts
// that add up to the sample size).
inline constexpr double kLogLinDevianceStep = 0.001;
// ...or when every parameter moved by less than 1e-06 of its previous value
// (absolutely, for a parameter near zero).
inline constexpr double kLogLinParameterStep = 1e-06;
// A deviance below 0 by at most this many units in the last place of the
// magnitudes summed (sum over i of |raw_i ln(raw_i / fit_i)| + raw_i + fit_i)
// is round-off of an exact fit and is taken as 0; a deviance further below 0
// is a fit that broke down.
inline constexpr double kLogLinDevianceRoundoff = 256.0;

// The model being fitted: log(fit_i) = para[0] + sum_j para[j] * design[j-1][i].
// The record owns nothing; every span borrows from its caller.
struct LogLinModel {
    int ncat = 0;                                   // score categories
    double nsamp = 0.0;                             // total of the raw counts (set by RemoveZero)
    int npara = 0;                                  // degree + 1
    std::span<double> para;                         // npara parameters, written by every step
    double deviance = 0.0;                          // deviance of the current fit
    std::span<const std::span<const double>> design;  // npara - 1 non-constant columns
    std::span<const double> rawcounts;              // ncat observed counts
    std::span<double> fitcounts;                    // ncat fitted counts, written by LLPred
};

// A symmetric positive definite matrix of order n kept as its lower triangle,
// row-major and packed: row j holds elements 0 to j. Row j, element k is what
// a column-oriented upper-triangle layout keeps at (k, j); the Cholesky factor
// R (A = R'R) overwrites it in place.
struct LowerTriMatrix {
    int n = 0;
    std::vector<double> block;

    LowerTriMatrix() = default;
    explicit LowerTriMatrix(int order)
        : n(order < 0 ? 0 : order),
          block(static_cast<std::size_t>(n) * (static_cast<std::size_t>(n) + 1) / 2, 0.0) {}

    std::span<double> row(int j) {
        return std::span<double>(block).subspan(start(j), static_cast<std::size_t>(j) + 1);
    }
    std::span<const double> row(int j) const {
        return std::span<const double>(block).subspan(start(j), static_cast<std::size_t>(j) + 1);
    }

private:
    static std::size_t start(int j) {
        const auto u = static_cast<std::size_t>(j);
        return u * (u + 1) / 2;
    }
};

// Fits the model. Inputs: ncat, npara, para (storage), design, rawcounts,
// fitcounts (storage). Returns k in 1..29 when the stop rule was met after k
// iterations with a non-negative deviance; -k when 30 iterations ran out or
// the deviance is negative; -1 when a cross-product matrix is not positive
// definite or the record's sizes are inconsistent. Memory that cannot be
// obtained throws std::bad_alloc (or std::length_error).
// Until the first prediction the deviance and every fitted count are NaN, so
// a fit that fails that early reports no stale numbers.
int MLLogLin(LogLinModel& model);

// The same fit with an iteration limit of maxiter instead of 30 (at least 1):
// -maxiter when the limit is reached, even if the rule is met on that
// iteration.
int MLLogLin(LogLinModel& model, int maxiter);

// Weighted least squares: para = (X'WX)^-1 X'Wy for the n observations y with
// weights w and the p columns x. Returns 1 on success, 0 when the matrix is
// not positive definite or the sizes do not fit (memory that cannot be
// obtained throws std::bad_alloc or std::length_error);
// after a matrix that is not positive definite para holds X'Wy.
int WLSEstim(int n, int p, std::span<const std::span<const double>> x, std::span<const double> y,
             std::span<const double> w, std::span<double> para);

// Linear predictor (into logcount), fitted counts and deviance of the current
// para. design holds all npara columns, the constant one first (not read).
// Does nothing when the arrays are shorter than the record says.
void LLPred(LogLinModel& model, std::span<const std::span<const double>> design,
            std::span<double> logcount);

// The stop rule: 1 when the deviance moved by less than kLogLinDevianceStep
// (nothing is updated then), or when every parameter moved by less than
// kLogLinParameterStep of its previous value (absolutely near zero); 0 to go on. Updates the
// previous deviance and parameters when it gets past the deviance test.
int StopCrit(LogLinModel& model, double& pdeviance, std::span<double> ppara);

// Starting log counts: ln(raw), with ln(0.5) for a zero count; sets nsamp to
// the total of the raw counts.
void RemoveZero(LogLinModel& model, std::span<double> rzdist);

// Cholesky factorisation A = R'R of the leading order-n part of a, in place.
// Returns 0, or the 1-based order of the leading minor that is not positive
// definite; -1 when n exceeds the matrix order.
int dpofa(LowerTriMatrix& a, int n);

// Solves A x = b with the factor left by dpofa; b is overwritten by x.
// Does nothing when n exceeds the matrix order or the length of b.
void dposl(const LowerTriMatrix& a, int n, std::span<double> b);

// sy[i] += sa * sx[i] for i < n (n capped at the shorter span).
void daxpy(int n, double sa, std::span<const double> sx, std::span<double> sy);

// Sum of x[i] * y[i] for i < n (n capped at the shorter span), from 0.0.
double ddot(int n, std::span<const double> x, std::span<const double> y);

}  // namespace moldanix
