// Polynomial log-linear presmoothing of one score distribution.
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

// Maximum-likelihood fit of a degree-`degree` polynomial log-linear model
// (orthonormal polynomial design over `scores`) to rawcounts[0..ncat-1].
// Writes the fitted counts, the deviance and para[0..degree]. Returns the
// iteration count of the fit (negative when it did not converge or failed),
// or 0 when saturated (degree >= ncat - 1: fitcounts = rawcounts, deviance 0)
// or when the polynomial table cannot be built. A fit that fails before its
// first prediction leaves NaN in fitcounts and in the deviance, and so do a
// table that cannot be built and unusable arguments (degree < 1, ncat < 1,
// arrays shorter than ncat, para shorter than degree + 1 when not saturated).
int16_t UnivPolyLL(long ncat, int16_t degree, std::span<const double> scores,
                   std::span<const double> rawcounts, std::span<double> fitcounts,
                   double* deviance, std::span<double> para);

}  // namespace moldanix
