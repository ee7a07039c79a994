// Spline postsmoothing of the equipercentile equating function.
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

// Postsmoothed Form Y equivalents of Form X scores n1x..n2x (n1x = n1y = 0 in
// every use) for each of the kn smoothing parameters s[k], into eqvY[k], and
// the standard errors of the unsmoothed equivalents into SE[n1x..n2x].
// nsamp1/nsamp2 are the sample sizes, propX/propY the proportions, slim the
// percentile-rank limit. Returns 0 on success, 1 when a work allocation fails.
int16_t EquateSpline2(int n1x, int n2x, int n1y, int n2y, double nsamp1, double nsamp2,
                      std::span<const double> propX, std::span<const double> propY,
                      std::span<const std::span<double>> eqvY, std::span<const double> s, int kn,
                      double slim, std::span<double> SE);

}  // namespace moldanix
