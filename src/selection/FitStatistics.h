// Goodness-of-fit and information statistics of a fitted score distribution,
// and the likelihood-ratio test between nested fits.
//
// Notation: n_j observed and m_j fitted counts over the J score points (the
// two with the same total), N the rounded sample size, p the number of
// parameters counted with the total.
//
//   G^2  = 2 sum [n_j ln(n_j / m_j) - (n_j - m_j)]  likelihood-ratio chi-square
//   df   = J - p
//   X^2  = sum (n_j - m_j)^2 / m_j                  Pearson
//   r_j  = sqrt(n_j) + sqrt(n_j + 1) - sqrt(4 m_j + 1)   Freeman-Tukey residual
//   FT   = sum r_j^2                                Freeman-Tukey
//   CR   = (2 / (l (l + 1))) sum n_j ((n_j / m_j)^l - 1),  l = 2/3   Cressie-Read
//   AIC  = G^2 + 2 p
//   BIC  = G^2 + ln(N) p
//   CAIC = G^2 + (ln(N) + 1) p
//
// The information criteria are on the deviance scale: they differ from those
// of a Poisson log-likelihood by a constant that depends only on the observed
// counts, so they rank models fitted to the same counts alike.
//
// With equal totals the term 2 sum (m_j - n_j) in G^2 is zero and G^2 is
// 2 sum n_j ln(n_j / m_j). Keeping it makes G^2 the deviance the log-linear
// fit minimises and reports, also when the fit stopped with totals that
// differ in the last digits, and keeps every term non-negative.
//
// Score points with m_j = 0: n_j = 0 contributes 0 to every sum (0 ln 0 = 0,
// 0/0 taken as 0); n_j > 0 makes G^2, X^2, CR and the criteria +infinity.
// A score point with n_j = 0 and m_j > 0 contributes 2 m_j to G^2 (through
// the total term), 0 to CR and m_j to X^2. The Freeman-Tukey residual is
// finite for every pair of counts.
#pragma once

#include <span>
#include <vector>

#include "selection/Status.h"

namespace moldanix {

struct InformationCriteria {
    double aic = 0.0;
    double bic = 0.0;
    double caic = 0.0;
};

// AIC, BIC and CAIC of a fit with likelihood-ratio chi-square g2 and
// `parameters` parameters on a sample of `sample_size` (at least 1; not
// checked here).
InformationCriteria ComputeInformationCriteria(double g2, int parameters, long sample_size);

struct FitStatistics {
    int parameters = 0;        // p, counted with the total
    long df = 0;               // J - p
    double g2 = 0.0;           // likelihood-ratio chi-square
    double pearson = 0.0;      // X^2
    double freeman_tukey = 0.0;
    double cressie_read = 0.0;  // lambda = 2/3
    InformationCriteria criteria;
    std::vector<double> ft_residual;  // r_j, one per score point
    double max_ft_residual = 0.0;     // largest |r_j|
};

// The statistics of `fitted` against `observed` (the same length J >= 1).
// Fails (out reset to its defaults) with kEmpty when J = 0, kSizeMismatch when
// the lengths differ, kNotFinite for a count that is NaN or infinite,
// kInvalidCount for a negative count, kInvalidParameters unless
// 1 <= parameters <= J, kInvalidSampleSize when sample_size < 1, kNoMemory
// when the residuals cannot be stored.
[[nodiscard]] SelectionStatus ComputeFitStatistics(std::span<const double> observed,
                                                   std::span<const double> fitted,
                                                   long sample_size, int parameters,
                                                   FitStatistics& out);

// Parameters of a log-linear fit of degree d (>= 1) to J score points: d + 1,
// or J when d >= J - 1 (such a fit reproduces the counts: it is saturated).
// 0 when degree < 1 or score_points < 1.
int LogLinearParameters(int degree, long score_points);

// Parameters of a Beta4 fit by its fit code: 5 for codes 4 (method of
// moments) and 3 (limits found by the least-squares search): two shapes, two
// limits and the total; 3 for code 2 (two shapes on [0, 1] and the total);
// 2 for code 1 (beta from the mean with alpha = 1, and the total); 1 for
// code 0 (the uniform distribution: only the total). Lord's k is given, not
// fitted, and is not counted. 0 for any other code.
int Beta4Parameters(int fit_code);

// Upper tail P(X > x) of the chi-square distribution with 1 degree of
// freedom: erfc(sqrt(x / 2)), accurate in relative terms far into the tail
// (down to about 1e-300, x near 1380; 0 beyond). 1 for x <= 0, 0 for
// +infinity, NaN for NaN.
double ChiSquareUpperTail1(double x);

struct NestedTest {
    double delta = 0.0;    // G^2(smaller model) - G^2(larger model)
    double p_value = 1.0;  // ChiSquareUpperTail1(delta)
};

// Likelihood-ratio test of a model against the model with one more parameter
// fitted to the same counts (degree d - 1 against d). delta is reported as
// computed: a small negative value from an imperfectly converged fit gives
// p = 1; +infinity minus a finite G^2 gives p = 0; infinity minus infinity
// gives NaN for both.
NestedTest TestNested(double g2_smaller, double g2_larger);

}  // namespace moldanix
