// Observed-score distribution of the four-parameter beta compound binomial.
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

// Expected frequencies scounts[0..n-1] (n = N + 1 score categories, adding to
// nsamp) of the compound binomial: the score is binomial (N, tau) given the
// true proportion tau, and tau follows the beta with shapes beta[0], beta[1]
// stretched to [beta[2], beta[3]].
//
// The probability of each score is the beta integral of a polynomial of
// degree N in tau, which the Gauss rule of the beta with N/2 + 1 nodes
// integrates exactly; the binomial terms are formed by ratios from each
// node's mode, so nothing underflows at any N. Time O(N^2), memory O(N).
//
// Returns
//    0  on success (scounts[0..n-1] written, every entry finite);
//   -1  when scounts holds fewer than n entries;
//   -2  when there is no such distribution to form: n < 1, a shape that is
//       not finite and positive, limits outside 0 <= lower < upper <= 1, a
//       total that is not finite, or (not expected for such arguments) a
//       quadrature rule that does not settle or a non-finite result.
// scounts is written only on status 0. Throws std::bad_alloc when the
// O(N) working memory cannot be had.
int16_t ObsDensity(long n, double nsamp, std::span<const double, 4> beta,
                   std::span<double> scounts);

// Lord's two-term correction with constant k, in place, on the densities
// scounts[0..n] of an n-item test. It moves no mass and may make small
// entries negative. Left unchanged when n < 2, k is not finite, or scounts
// is too short.
void ObsDenK(long n, double k, std::span<double> scounts);

}  // namespace moldanix
