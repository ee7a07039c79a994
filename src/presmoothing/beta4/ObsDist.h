// Observed-score distribution of the four-parameter beta compound binomial.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace moldanix {

// Expected frequencies scounts[0..n-1] (n = N + 1 score categories, adding to
// nsamp) of the compound binomial whose true proportion follows the beta with
// shapes beta[0], beta[1] on [beta[2], beta[3]], by an exact finite series.
// Returns 0; -1 when memory cannot be had or scounts has fewer than n entries;
// -2 when the series cannot be formed finitely (n < 1, upper - lower not
// positive, (upper - lower)^N underflowing, an overflowing coefficient, or a
// non-finite result). scounts is written only on status 0.
int16_t ObsDensity(long n, double nsamp, std::span<const double, 4> beta,
                   std::span<double> scounts);

// Lord's two-term correction with constant k, in place, on the densities
// scounts[0..n] of an n-item test. It moves no mass and may make small
// entries negative. Left unchanged when n < 2, k is not finite, or scounts
// is too short.
void ObsDenK(long n, double k, std::span<double> scounts);

// m[j] = (p)_{n-1-j} / (n-1-j)!, so m[n-1] = 1 (rising factorials).
// Nothing is written when n < 1 or m is shorter than n.
void CalcM15(long n, double para, std::span<double> m);

// m[i] = C(n-1, i) * q^i, so m[0] = 1. Returns 0, or -2 as soon as an entry
// is not finite (later entries unwritten) or when m is shorter than n.
int16_t CalcM24(long n, double para, std::span<double> m);

// Fills the triangular table m3 (reshaped to nitems rows, row r holding
// nitems - r entries) for categories nitems = N + 1 and shapes beta[0..1]:
// m3[r][0] = (N - r)! / (a + b)_{N-r} and along a row
// m3[r][j] = m3[r][j-1] * (a + b + N - r - j) / (nitems - j).
void CalcM3(long nitems, std::span<const double, 4> beta, std::vector<std::vector<double>>& m3);

// Sum of v1[i] * v2[i] over i < n (and within both vectors), from 0.0.
double dotprod(long n, std::span<const double> v1, std::span<const double> v2);

}  // namespace moldanix
