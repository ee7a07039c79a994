// The log-linear degree chosen for one form by information criteria and by
// stepwise likelihood-ratio tests.
#pragma once

#include <optional>
#include <span>

#include "selection/Status.h"

namespace moldanix {

// Level of the stepwise likelihood-ratio test.
inline constexpr double kNestedTestAlpha = 0.05;

// 1 - 0.95^(1/(M - 1)): the level of each of the M - 1 tests between M
// degrees that keeps the chance of any false rejection at 0.05. NaN for
// M < 2.
double AdjustedAlpha(int degrees);

struct DegreeChoices {
    int aic = 0;   // degree with the smallest AIC
    int bic = 0;   // ... BIC
    int caic = 0;  // ... CAIC
    int stepwise = 0;                    // stepwise test at kNestedTestAlpha
    std::optional<int> stepwise_adjusted;  // at AdjustedAlpha(M); only when M >= 2
    double adjusted_alpha = 0.0;           // AdjustedAlpha(M) (NaN when M < 2)
    std::optional<bool> beta4_beats_aic;   // only when a Beta4 AIC was given
};

// The choices among degrees 1..M from g2[d - 1] = G^2 of degree d, with the
// parameters of LogLinearParameters(d, score_points) and the sample size N.
//   AIC, BIC, CAIC: the degree with the smallest criterion; a tie goes to
//   the smaller degree.
//   Stepwise: start at degree 1 and move from d to d + 1 while the test of d
//   against d + 1 (TestNested(g2[d - 1], g2[d])) has p < alpha; stop at the
//   first test that does not reject, or at M.
//   Beta4: true when beta4_aic is smaller than the AIC of the AIC choice.
// A G^2 of +infinity (a fitted count of 0 where a count was observed) is
// accepted: it loses every comparison with a finite one.
// Fails (out reset) with kEmpty when M = 0, kNotFinite when a G^2 is NaN or
// -infinity or beta4_aic is NaN, kInvalidParameters when score_points < 1,
// kInvalidSampleSize when sample_size < 1.
[[nodiscard]] SelectionStatus ChooseDegrees(std::span<const double> g2, long score_points,
                                            long sample_size, std::optional<double> beta4_aic,
                                            DegreeChoices& out);

}  // namespace moldanix
