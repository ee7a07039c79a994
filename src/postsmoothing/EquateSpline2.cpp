/*
 * Guards and prepares the call to the postsmoothing driver. Bounds and array sizes are checked
 * first, then proportions become frequencies in temporary vectors, and the standard errors that
 * driver leaves in a third one are copied to the caller. The eqvY rows go to driver directly, with
 * no copy between.
 */
#include "postsmoothing/EquateSpline2.h"

#include <cassert>
#include <cstddef>
#include <limits>

#include "numeric/nrutil.h"
#include "postsmoothing/eqsmooth.h"

namespace moldanix {

namespace {

// Indices 0..n2 are valid for an array of this size.
bool holds(std::size_t size, int n2) { return n2 >= 0 && size > static_cast<std::size_t>(n2); }

}  // namespace

SplineStatus EquateSpline2(int n1x, int n2x, int n1y, int n2y, double nsamp1, double nsamp2,
                           std::span<const double> propX, std::span<const double> propY,
                           std::span<const std::span<double>> eqvY, std::span<const double> s,
                           int kn, double slim, std::span<double> SE) {
    // Scores start at 0, each form has at least two, and every array holds
    // what is read or written; anything else cannot be served.
    constexpr int kTop = std::numeric_limits<int>::max() - 1;
    // Upper bounds stay below the largest int so that the loops up to and including n2x or n2y can
    // step past them without overflow.
    bool usable = n1x == 0 && n1y == 0 && n2x >= 1 && n2y >= 1 && n2x < kTop && n2y < kTop &&
                  kn >= 0 && static_cast<std::size_t>(kn) <= s.size() &&
                  static_cast<std::size_t>(kn) <= eqvY.size() && holds(propX.size(), n2x) &&
                  holds(propY.size(), n2y) && holds(SE.size(), n2x);
    // `usable` is tested first, so eqvY is indexed only once kn is known not to exceed its size.
    for (int k = 0; usable && k < kn; ++k) {
        usable = holds(eqvY[static_cast<std::size_t>(k)].size(), n2x);
    }
    assert(usable && "EquateSpline2: bounds or array sizes that do not fit");
    if (!usable) return SplineStatus::kInvalidArguments;

    DVector fX = dvector(n1x, n2x);
    DVector fY = dvector(n1y, n2y);
    DVector seX = dvector(n1x, n2x);
    // A proportion of 0.05 in a sample of 1000 becomes a frequency of 50.
    for (int i = n1x; i <= n2x; ++i) fX[i] = nsamp1 * propX[static_cast<std::size_t>(i)];
    for (int j = n1y; j <= n2y; ++j) fY[j] = nsamp2 * propY[static_cast<std::size_t>(j)];

    driver(n1x, n1y, n2x, n2y, {fX.base(), fX.size()}, {fY.base(), fY.size()}, eqvY,
           {seX.base(), seX.size()}, s, kn, slim);

    for (int i = n1x; i <= n2x; ++i) SE[static_cast<std::size_t>(i)] = seX[i];

    free_dvector(seX, n1x, n2x);
    free_dvector(fY, n1y, n2y);
    free_dvector(fX, n1x, n2x);
    return SplineStatus::kOk;
}

// With kn = 0 the empty spans pass the size checks, so no smoothing value or eqvY row is needed.
SplineStatus ComputeUnsmoothedStandardErrors(int n2x, int n2y, double nsamp1, double nsamp2,
                                             std::span<const double> propX, std::span<const double> propY,
                                             double slim, std::span<double> SE) {
    return EquateSpline2(0, n2x, 0, n2y, nsamp1, nsamp2, propX, propY, {}, {}, 0, slim, SE);
}

const char* Describe(SplineStatus status) {
    switch (status) {
        case SplineStatus::kOk: return "ok";
        case SplineStatus::kInvalidArguments: return "score bounds or arrays the postsmoothing cannot use";
    }
    // Reached only by a value that is not one of the enumerators.
    return "unknown status";
}

}  // namespace moldanix
