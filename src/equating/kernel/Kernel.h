// Kernel equating of Form X to Form Y for equivalent groups: continuization
// of the two discrete score distributions, bandwidth selection, the equating function,
// linear kernel equating, and the delta-method standard errors (SEE, SEED)
// through the presmoothing model.
//
// Scores are 0, 1, ..., J-1 on each form; the forms may have different J.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "control/KernelMethod.h"
#include "equating/kernel/KernelPresmoothing.h"
#include "equating/kernel/KernelStatus.h"

namespace moldanix {

// One continuized distribution: F_h(x) = sum_j r_j K(R_j(x)), with
// R_j(x) = (x - a x_j - (1 - a) mu) / (a h) and a = sqrt(var / (var + k2 h^2)),
// k2 the variance of the kernel (1, pi^2/3, 1/12). mean and var are the score
// mean and the N/(N-1) variance. The record borrows prob from its caller.
struct Continuized {
    KernelMethod kernel = KernelMethod::kGaussian;
    std::span<const double> prob;
    double mean = 0.0;
    double var = 0.0;
    double h = 1.0;
    double a = 1.0;
    double rmax = -1.0;  // the largest probability; below 0: not yet known
};

// Mean and N/(N-1) variance of the probabilities over the scores 0..J-1.
void ComputeKernelScoreMoments(std::span<const double> prob, double n, double& mean, double& var);

// The continuized distribution of prob (sample size n) with bandwidth h > 0.
Continuized Continuize(KernelMethod kernel, std::span<const double> prob, double n, double h);

double KernelCdf(const Continuized& c, double x);                // F_h(x)
double KernelDensity(const Continuized& c, double x);            // f_h(x)
double KernelDensityDerivative(const Continuized& c, double x);  // f'_h(x); 0 for uniform

// PEN1 = sum_j (r_j - f_h(x_j))^2 and PEN2 = sum_j A_j (1 - B_j), A_j = 1 when
// f'_h(x_j - 1/4) < 0 and B_j = 1 when f'_h(x_j + 1/4) < 0.
double KernelPenalty1(const Continuized& c);
double KernelPenalty2(const Continuized& c);

// Upper end of the bandwidth interval (0, upper]: 4, or 1/(1 - 0.61803) for
// the uniform kernel.
double KernelBandwidthUpper(KernelMethod kernel);

// The bandwidth minimising PEN1 over (0, upper]; with penalty K > 0 (not for
// the uniform kernel) then the minimiser of PEN1 + K PEN2 over [h1, upper],
// h1 the first-stage minimiser. O(J^2) per evaluation.
KernelStatus SelectBandwidth(KernelMethod kernel, std::span<const double> prob, double n,
                             double penalty, double& h);

// y with F_h(y) = p, 0 < p < 1, by Newton steps safeguarded by bisection:
// done when a Newton step or the bracket is below 1e-13 (relative above 1)
// or F_h(y) - p is at rounding level. For the uniform kernel p = 0 and p = 1
// give the ends of the support; for the others they fail.
KernelStatus KernelInverseCdf(const Continuized& c, double p, double& y);
// The same from a starting guess (the bracket grows from start -/+ 1/2).
KernelStatus KernelInverseCdf(const Continuized& c, double p, double& y, double start);

// One form as the equating sees it.
struct KernelForm {
    std::span<const double> prob;  // observed probabilities over the scores 0..J-1
    double n = 0.0;                // rounded sample size (> 1)
    int degree = 0;                // log-linear degree; 0: no presmoothing
};

struct KernelOptions {
    KernelMethod kernel = KernelMethod::kGaussian;  // kNone is refused (InvalidInput)
    double penalty = 0.0;  // K >= 0, the weight of PEN2
};

// Called with (scores done, scores) before each Form X score and at the end.
using KernelProgress = std::function<void(std::size_t, std::size_t)>;

struct KernelResult {
    double h_x = 0.0, h_y = 0.0;
    double h_x_linear = 0.0, h_y_linear = 0.0;   // 1000 sigma, Gaussian kernel
    std::vector<double> equivalent;              // e_Y(x), x = 0..J_X-1
    std::vector<double> see;
    std::vector<double> linear_equivalent;       // linear kernel equating
    std::vector<double> see_linear;
    std::vector<double> seed;                    // SE of equivalent - linear_equivalent
    std::array<double, 10> pre{};                // PRE of moments 1..10, in percent
    std::vector<double> prob_x, prob_y;          // the probabilities equated (fitted or observed)
};

// Kernel equating of Form X to Form Y. SEE(x) = ||(dF'C_r, -dG'C_s)|| / g(e(x)).
// Far in the tails (F_h(x) 0 or 1 in double, or g(e) too small for the
// equivalent to be resolved) e and its SEE are solved on the log scale of the
// tail; with the uniform kernel a score beyond the support of F_h gets the
// end of the support of G_h on that side.
// PRE(p) = 100 (sum_j e(x_j)^p r_j - sum_k y_k^p s_k) / sum_k y_k^p s_k (NaN
// when Form Y's moment is 0). On a status other than Ok the result is
// unspecified.
[[nodiscard]] KernelStatus KernelEquate(const KernelForm& x, const KernelForm& y,
                                        const KernelOptions& options, KernelResult& out,
                                        const KernelProgress& progress = {});

}  // namespace moldanix
