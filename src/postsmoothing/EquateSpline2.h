// Spline postsmoothing of the equipercentile equating function.
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

// Added by the run to the user's percentile-rank limit before it reaches
// EquateSpline2, so that a percentile rank equal to the limit up to rounding
// error counts as outside the limit (1e-09, far below any rank difference of
// a real sample: 1 / N for N examinees).
inline constexpr double kLimitOffset = 1e-09;

enum class [[nodiscard]] SplineStatus {
    kOk,
    kInvalidArguments,  // bounds other than 0..n2 with n2 >= 1, or arrays shorter than they say
};

// A short English description of the status, for messages.
const char* Describe(SplineStatus status);

// Postsmoothed Form Y equivalents of Form X scores n1x..n2x (n1x = n1y = 0 in
// every use) for each of the kn smoothing parameters s[k], into eqvY[k], and
// the standard errors of the unsmoothed equivalents into SE[n1x..n2x].
// nsamp1/nsamp2 are the sample sizes, propX/propY the proportions, slim the
// percentile-rank limit. kn = 0 computes the standard errors only. Nothing is
// written on kInvalidArguments (an assertion in a debug build); a work vector
// that cannot be had throws std::bad_alloc.
[[nodiscard]] SplineStatus EquateSpline2(int n1x, int n2x, int n1y, int n2y, double nsamp1,
                                         double nsamp2, std::span<const double> propX,
                                         std::span<const double> propY,
                                         std::span<const std::span<double>> eqvY,
                                         std::span<const double> s, int kn, double slim,
                                         std::span<double> SE);

// The standard errors of the unsmoothed equipercentile equivalents of Form X
// scores 0..n2x into SE, whatever smoothing follows: EquateSpline2 with no
// smoothing parameter.
[[nodiscard]] SplineStatus ComputeUnsmoothedStandardErrors(int n2x, int n2y, double nsamp1, double nsamp2,
                                                           std::span<const double> propX,
                                                           std::span<const double> propY, double slim,
                                                           std::span<double> SE);

}  // namespace moldanix
