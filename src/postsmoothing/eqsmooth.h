// Cubic smoothing spline and the postsmoothing of the equating function.
#pragma once

#include <span>
#include <vector>

#include "numeric/nrutil.h"

namespace moldanix {

// Cap on the passes of spline's iteration, far above what convergence needs.
inline constexpr int kSplineMaxPasses = 1000;

// Why spline's iteration ended.
enum class SplineStop {
    kTrivial,            // fewer than two points, or index bounds the arrays cannot serve
    kBound,              // the residual sum reached the bound
    kNoIncrease,         // the residual sum did not increase over the previous pass
    kNewtonDenominator,  // the Newton step's denominator e - p*f was not positive
    kNonFinite,          // the residual sum or the next multiplier was not finite
    kPassCap,            // kSplineMaxPasses passes were made
};

// A short English description of the status, for messages.
const char* Describe(SplineStop status);

// What spline's iteration did, for callers that want to examine the fit.
struct SplineTrace {
    double bound = 0.0;            // the bound S actually used, s * (n2 - n1)
    double multiplier = 0.0;       // the smoothing multiplier p of the returned fit
    std::vector<double> residual;  // the weighted residual sum f2 after each pass
    SplineStop stop = SplineStop::kTrivial;
};

// Reinsch's natural cubic smoothing spline through (x[i], y[i]), i = n1..n2,
// with standard errors dy[i], under the residual bound s * (n2 - n1). The
// arrays are indexed absolutely (indices n1..n2 must be valid). Writes a, c
// over n1..n2 and b, d over n1..n2-1. Returns the number of passes made; the
// iteration also stops at kSplineMaxPasses or when the residual sum or the
// multiplier is not finite (the fit of the last finite multiplier is kept).
// A single point (n1 == n2) gives a[n1] = y[n1], c[n1] = 0 and 0 passes;
// bounds the arrays do not cover (n1 < 0, n2 < n1, n2 >= size) write nothing.
int spline(int n1, int n2, std::span<const double> x, std::span<const double> y,
           std::span<const double> dy, double s, std::span<double> a, std::span<double> b,
           std::span<double> c, std::span<double> d);
int spline(int n1, int n2, std::span<const double> x, std::span<const double> y,
           std::span<const double> dy, double s, std::span<double> a, std::span<double> b,
           std::span<double> c, std::span<double> d, SplineTrace* trace);

// Adds 1e-09 to every frequency f[n1..n2] in place, stores their total
// through tn, and writes the relative frequencies rf, cumulative relative
// frequencies rcf and percentile ranks pr (as proportions).
void freq(std::span<double> f, std::span<double> rf, std::span<double> rcf, std::span<double> pr,
          double* tn, int n1, int n2);

// Unsmoothed equipercentile equivalents Xprime[nx1..nx] on the target form
// (score values Y, relative and cumulative relative frequencies rfY, rcfY
// over ny1..ny) of the source percentile ranks prX, with their standard
// errors SE. low receives the first source index whose percentile rank
// exceeds slim (nx + 1 if none), high the number of top source scores whose
// percentile rank is at least 1 - slim.
void equiv(std::span<const double> prX, std::span<const double> Y, std::span<const double> rfY,
           std::span<const double> rcfY, double tnx, double tny, int nx1, int ny1, int nx, int ny,
           std::span<double> Xprime, std::span<double> SE, double slim, int* low, int* high);

// Lord's standard error of an equipercentile equivalent (independent groups):
// P the percentile rank, g and G the relative and cumulative relative
// frequency of the Form Y score found, tnX and tnY the sample sizes.
void stdErr(double prX, double rfY, double rcfY, double tnX, double tnY, double* se);

// One direction of the postsmoothed function over scores 0..n2 (index i has
// the score value x[i] = i): the smoothing spline through prime[jlow..n2-jhigh]
// weighted by se, joined by straight lines to (-0.5, -0.5) below and to
// (n2 + 0.5, topOther + 0.5) above. With one score inside, the two lines meet
// at its unsmoothed value; with none, a holds the single line between the two
// end points. a receives the function at every score; b, c, d the spline's
// coefficients over the fitted range (left untouched elsewhere).
void splineWithEnds(int n2, double topOther, std::span<const double> x,
                    std::span<const double> prime, std::span<const double> se, double s, int jlow,
                    int jhigh, std::span<double> a, std::span<double> b, std::span<double> c,
                    std::span<double> d);

// Postsmoothed Form Y equivalents eqvY[n1x..n2x] for one smoothing parameter
// s: the mean of the Form X to Form Y function and the inverse of the Form Y
// to Form X function. Lower bounds other than 0 are not supported (nothing is
// written).
void smooth(int n1x, int n1y, int n2x, int n2y, std::span<const double> x,
            std::span<const double> Xprime, std::span<const double> seX, std::span<const double> y,
            std::span<const double> Yprime, std::span<const double> seY, std::span<double> eqvY,
            double s, int jlowX, int jhighX, int jlowY, int jhighY);

// The postsmoothing of both frequency distributions fX, fY (raised by 1e-09
// in place) for the kn smoothing parameters s, into eqvY[0..kn-1], with the
// standard errors of the unsmoothed Form X equivalents in seX. Lower bounds
// other than 0 are not supported (nothing is written).
void driver(int n1x, int n1y, int n2x, int n2y, std::span<double> fX, std::span<double> fY,
            std::span<const std::span<double>> eqvY, std::span<double> seX,
            std::span<const double> s, int kn, double slim);

// Newton's method on a + b t + c t^2 + d t^3 = y from t = x; at most 22 steps.
double solver(double a, double b, double c, double d, double y, double x);
double fx(double a, double b, double c, double d, double y, double x);
double dfx(double a, double b, double c, double d, double y, double x);

}  // namespace moldanix
