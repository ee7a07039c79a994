// Cubic smoothing spline and the postsmoothing of the equating function.
#pragma once

#include <span>

#include "numeric/nrutil.h"

namespace moldanix {

// Cap on the passes of spline's iteration, far above what convergence needs.
inline constexpr int kSplineMaxPasses = 1000;

// Reinsch's natural cubic smoothing spline through (x[i], y[i]), i = n1..n2,
// with standard errors dy[i], under the residual bound s * (n2 - n1). The
// arrays are indexed absolutely (indices n1..n2 must be valid). Writes a, c
// over n1..n2 and b, d over n1..n2-1. Returns the number of passes made; the
// iteration also stops at kSplineMaxPasses or when the residual sum or the
// multiplier is not finite.
int spline(int n1, int n2, std::span<const double> x, std::span<const double> y,
           std::span<const double> dy, double s, std::span<double> a, std::span<double> b,
           std::span<double> c, std::span<double> d);

// Lord's standard error of an equipercentile equivalent (independent groups):
// P the percentile rank, g and G the relative and cumulative relative
// frequency of the Form Y score found, tnX and tnY the sample sizes.
void stdErr(double prX, double rfY, double rcfY, double tnX, double tnY, double* se);

// Newton's method on a + b t + c t^2 + d t^3 = y from t = x; at most 22 steps.
double solver(double a, double b, double c, double d, double y, double x);
double fx(double a, double b, double c, double d, double y, double x);
double dfx(double a, double b, double c, double d, double y, double x);

}  // namespace moldanix
