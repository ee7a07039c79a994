// Score probabilities for kernel equating and the C-matrix that carries the
// sampling variability of the probabilities into the delta method:
// Cov(r) = C C' to first order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "equating/kernel/KernelStatus.h"

namespace moldanix {

struct KernelPresmoothed {
    std::vector<double> prob;  // J probabilities: fitted, or observed when unsmoothed
    double n = 0.0;            // sample size
    // Log-linear fit of degree d: columns = d and c holds the J x d matrix
    // N^-1/2 D_r^1/2 Q row-major, Q the orthonormal factor of the QR
    // decomposition of (D_r^1/2 - sqrt(r) r') B, B the J x d design of the
    // powers 1..d. Unsmoothed: columns = 0, c is empty, and C stands for the
    // J x J matrix N^-1/2 (D_r^1/2 - r sqrt(r)'), which is never formed.
    int columns = 0;
    std::vector<double> c;

    bool smoothed() const { return columns > 0; }
    // Length of g' C for a gradient g: d, or J when unsmoothed.
    std::size_t projected_size() const {
        return smoothed() ? static_cast<std::size_t>(columns) : prob.size();
    }
};

// Maximum-likelihood Poisson log-linear fit of degree `degree` (orthonormal
// polynomial design over the scores 0..J-1) to counts[0..J-1], by Newton
// (iteratively reweighted least squares) steps carried on until the deviance
// changes by less than 1e-10 of itself (1e-10 absolutely below a deviance of
// 1), at most 200 steps. Writes the fitted counts. iterations, when given,
// receives the number of steps taken. Needs 1 <= degree < J - 1.
KernelStatus FitLogLinearConverged(std::span<const double> counts, int degree,
                                   std::vector<double>& fitted, int* iterations = nullptr);

// Builds the probabilities and the C-matrix of one form from its observed
// probabilities (normalised here to sum 1) and sample size n (> 1). degree 0
// means no presmoothing; a degree of J - 1 or more is the saturated model and
// is treated as no presmoothing too (same probabilities, same C C' when every
// probability is positive). The fit is to the counts n * prob.
KernelStatus PresmoothForKernel(std::span<const double> prob, double n, int degree,
                                KernelPresmoothed& out);

// out[0..projected_size()-1] = grad' C for a gradient over the J probabilities.
// O(J d), or O(J) unsmoothed. Does nothing when the sizes do not fit.
void ProjectGradient(const KernelPresmoothed& form, std::span<const double> grad,
                     std::span<double> out);

}  // namespace moldanix
